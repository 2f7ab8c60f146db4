/*
 * Compresses a whole string into the gzip format in a single deflate call with zlib's default
 * level, throwing when zlib fails.
 */
#include "Gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace CalDAVTest {

std::string Gzipped(const std::string& data) {
  z_stream stream{};
  // 16 added to the window bits makes deflate write the gzip header and trailer.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("gzip: deflateInit2 failed");
  // deflateBound sizes the output so that one Z_FINISH call has room to write the whole stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // total_out trims the unused room, and the zlib state is freed before any throw.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("gzip: deflate did not finish");
  return out;
}

}  // namespace CalDAVTest
