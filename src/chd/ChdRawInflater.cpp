/*
 * Inflates one raw deflate stream per call, resetting a single zlib state between calls instead of
 * setting it up anew.
 */
#include "chd/ChdRawInflater.h"

#include <zlib.h>


namespace kestrum::chd {

struct RawInflater::State {
  z_stream stream{};
  bool ready = false;
};

RawInflater::RawInflater() : state_(new State) {
  // Negative window bits mean bare deflate data, without zlib's header or checksum.
  state_->ready = inflateInit2(&state_->stream, -MAX_WBITS) == Z_OK;
}

RawInflater::~RawInflater() {
  if (state_->ready) inflateEnd(&state_->stream);
}

bool RawInflater::inflate(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) {
  z_stream& z = state_->stream;
  if (!state_->ready || inflateReset(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = size;
  z.next_out = dest;
  z.avail_out = destSize;
  const int result = ::inflate(&z, Z_FINISH);
  // A stream that has not reached its end still passes, provided the output was filled exactly.
  return (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR) && z.total_out == destSize;
}

}  // namespace kestrum::chd
