// The hash of a text in lower-case hexadecimal, as HTTP Digest login writes it.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace CalDAVTest {

inline std::string HexDigest(const std::string& text, const EVP_MD* algorithm) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, algorithm, nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += "0123456789abcdef"[digest[i] >> 4];
    hex += "0123456789abcdef"[digest[i] & 15];
  }
  return hex;
}

}  // namespace CalDAVTest
