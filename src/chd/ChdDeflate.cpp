/*
 * Packs and unpacks raw deflate data with two zlib streams kept for the object's life. Each call
 * resets its stream and hands over the whole input and output at once, so no result depends on an
 * earlier call.
 */
#include "chd/ChdDeflate.h"

#include <zlib.h>

namespace kestrum::chd {

struct Deflate::State {
  z_stream inflater{};
  bool inflaterReady = false;
  z_stream deflater{};
  bool deflaterMade = false, deflaterReady = false;
};

Deflate::Deflate() : state_(new State) {
  state_->inflaterReady = inflateInit2(&state_->inflater, -MAX_WBITS) == Z_OK;
}

Deflate::~Deflate() {
  if (state_->inflaterReady) inflateEnd(&state_->inflater);
  if (state_->deflaterReady) deflateEnd(&state_->deflater);
}

uint32_t Deflate::compress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room) {
  State& s = *state_;
  if (!s.deflaterMade) {
    // Set before the attempt, so a failed deflateInit2 is not tried again and every later call
    // returns 0.
    s.deflaterMade = true;
    s.deflaterReady = deflateInit2(&s.deflater, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  z_stream& z = s.deflater;
  if (!s.deflaterReady || room == 0 || deflateReset(&z) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = size;
  z.next_out = dest;
  z.avail_out = room;
  if (::deflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
  return static_cast<uint32_t>(z.total_out);
}

bool Deflate::decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) {
  z_stream& z = state_->inflater;
  if (!state_->inflaterReady || inflateReset(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = size;
  z.next_out = dest;
  z.avail_out = destSize;
  const int result = ::inflate(&z, Z_FINISH);
  // inflate can fill dest before it meets the end marker and then reports Z_BUF_ERROR, so the byte
  // count decides.
  return (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR) && z.total_out == destSize;
}

}  // namespace kestrum::chd
