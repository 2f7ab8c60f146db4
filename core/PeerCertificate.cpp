// Trusting a server's certificate by its chain or by the key the user pinned,
// and showing the certificate when neither holds.
#include "PeerCertificate.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

#include "Url.h"

namespace CalDAV {

namespace {

struct TX509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using TX509 = std::unique_ptr<X509, TX509Deleter>;

struct TBioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// d2i_X509 yields null when the bytes are no certificate, so callers get an empty TX509 and must
// check it before use.
TX509 Parsed(const std::string& der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  return TX509(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
}

std::string Der(X509* certificate) {
  unsigned char* bytes = nullptr;
  // With a null buffer pointer i2d_X509 allocates the DER itself; it is copied out and released
  // with OPENSSL_free, and an empty string means encoding failed.
  const int length = i2d_X509(certificate, &bytes);
  if (length <= 0) return {};
  std::string der(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

// OpenSSL verifies the chain as it would have; the leaf is kept on the way.
int VerifyAndKeep(X509_STORE_CTX* store, void* peer) {
  // The leaf is copied into the peer record before the chain is checked, so it is there to
  // describe even when verification fails; peer is the pointer given as CURLOPT_SSL_CTX_DATA.
  if (X509* leaf = X509_STORE_CTX_get0_cert(store))
    static_cast<TPeerCertificate*>(peer)->Der = Der(leaf);
  return X509_verify_cert(store);
}

CURLcode OnSslContext(CURL*, void* context, void* peer) {
  // The callback is set on the whole SSL context that libcurl builds for the connection, and peer
  // is handed to it as its argument.
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), &VerifyAndKeep, peer);
  return CURLE_OK;
}

// "AB:CD:...": how fingerprints are read aloud and compared by eye.
std::string Hex(const unsigned char* bytes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    char pair[4];
    // A colon follows every byte but the last, so {0xAB, 0xCD} gives "AB:CD"; pair fits two
    // digits, the colon and the terminator.
    std::snprintf(pair, sizeof pair, i + 1 < length ? "%02X:" : "%02X", bytes[i]);
    text += pair;
  }
  return text;
}

std::string PublicKeyDigest(X509* certificate) {
  unsigned char* key = nullptr;
  // The hash is over the DER SubjectPublicKeyInfo, the form that libcurl's sha256// pins digest.
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &key);
  if (length <= 0) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(key, static_cast<size_t>(length), digest);
  OPENSSL_free(key);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string Base64(const std::string& bytes) {
  // Four characters per started group of three bytes, plus the terminator EVP_EncodeBlock writes:
  // a 32-byte digest gets 4 * 11 + 1 = 45, encodes to 44 characters, and resize drops the
  // terminator.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// A name or a time as OpenSSL prints it.
template <class TPrint>
std::string Printed(TPrint print) {
  const std::unique_ptr<BIO, TBioDeleter> bio(BIO_new(BIO_s_mem()));
  // "?" when no memory BIO could be made or the print call reports zero or fewer bytes.
  if (!bio || print(bio.get()) <= 0) return "?";
  char* data = nullptr;
  // The data points into the BIO's own unterminated buffer, so it is copied by length before the
  // BIO is freed.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

std::string NameText(const X509_NAME* name) {
  return Printed([name](BIO* bio) {
    // RFC 2253 form with ESC_MSB cleared, so bytes above 0x7F in a name are printed as they are
    // instead of escaped.
    return X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  });
}

std::string TimeText(const ASN1_TIME* time) {
  return Printed([time](BIO* bio) { return ASN1_TIME_print(bio, time); });
}

}  // namespace

std::string PinFor(const THttpSettings& settings, const std::string& url) {
  const TOrigin origin = OriginOf(url);
  // Only https origins carry a pin; the empty result means none applies.
  if (origin.Scheme != "https") return {};
  // The keys are origins as the user's settings hold them; each is compared
  // as an origin, so that "https://host" and "https://host:443" are one.
  for (const auto& [pinned, pin] : settings.PinnedKeys)
    if (OriginOf(pinned) == origin) return pin;
  return {};
}

void SetTrust(void* handle, const THttpSettings& settings, const std::string& url,
              TPeerCertificate* peer) {
  CURL* curl = handle;
  const std::string pin = PinFor(settings, url);
  // A pinned key is the whole of the trust for its origin: the certificate
  // the user saw is typically self-signed and names whatever host it likes,
  // and libcurl checks the key before any byte of the request goes out.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, pin.empty() ? 1L : 0L);
  // 2 is libcurl's full host-name check and 0 turns it off; both checks follow the same pin test
  // as VERIFYPEER.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, pin.empty() ? 2L : 0L);
  // A null pointer turns pinning off, so a handle that had a pin set earlier does not keep it.
  curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, pin.empty() ? nullptr : pin.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
  // The same peer record receives the leaf's DER on each handshake, so it has to live as long as
  // the transfer.
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, peer);
}

std::string PublicKeyPin(const std::string& der) {
  const TX509 certificate = Parsed(der);
  // Empty when der is not a certificate or its key cannot be encoded, so the caller gets no pin.
  if (!certificate) return {};
  const std::string digest = PublicKeyDigest(certificate.get());
  return digest.empty() ? std::string() : "sha256//" + Base64(digest);
}

std::string CertificateDescription(const std::string& der) {
  const TX509 certificate = Parsed(der);
  if (!certificate) return "The server's certificate could not be read.";
  X509* x = certificate.get();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string fingerprint =
      X509_digest(x, EVP_sha256(), digest, &length) ? Hex(digest, length) : "?";
  const std::string key = PublicKeyDigest(x);
  return "Subject: " + NameText(X509_get_subject_name(x)) +
         "\nIssuer: " + NameText(X509_get_issuer_name(x)) +
         "\nValid from: " + TimeText(X509_get0_notBefore(x)) +
         "\nValid until: " + TimeText(X509_get0_notAfter(x)) +
         "\nSHA-256 fingerprint: " + fingerprint + "\nPublic key SHA-256: " +
         Hex(reinterpret_cast<const unsigned char*>(key.data()), key.size()) +
         "\nPublic key pin: " + PublicKeyPin(der);
}

ECalDAVUntrustedCertificate UntrustedCertificate(const std::string& url,
                                                 const std::string& pinInForce,
                                                 const std::string& der,
                                                 const std::string& libraryText) {
  const std::string pin = PublicKeyPin(der);
  const TOrigin parts = OriginOf(url);
  const std::string origin = parts.Scheme + "://" + parts.Host + ":" + parts.Port;
  std::string description = CertificateDescription(der);
  // A pin already in force means the presented key did not match it, so the message names both
  // keys.
  if (!pinInForce.empty())
    return ECalDAVUntrustedCertificate(
        "The server's certificate changed since you chose to trust it, so nothing was sent to "
        "it. Someone may be posing as the server: trust the new certificate only when the "
        "server's owner confirms that it changed.\r\nTrusted key: " +
            pinInForce + "\r\nPresented key: " + pin + "\r\n" + description,
        pin, "Trusted key pin: " + pinInForce + "\n" + description, origin);
  return ECalDAVUntrustedCertificate(
      "The server's certificate is not trusted, so nothing was sent to it. Compare its "
      "fingerprint with the one the server's owner gives before you trust it.\r\n" +
          libraryText + "\r\n" + description,
      pin, description, origin);
}

}  // namespace CalDAV
