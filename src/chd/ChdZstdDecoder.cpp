#include "chd/ChdZstdDecoder.h"

#include <zstd.h>


namespace kestrum::chd {

struct ZstdDecoder::State {
  ZSTD_DCtx* context = nullptr;
};

ZstdDecoder::ZstdDecoder() : state_(new State) { state_->context = ZSTD_createDCtx(); }

ZstdDecoder::~ZstdDecoder() { ZSTD_freeDCtx(state_->context); }

bool ZstdDecoder::decode(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) {
  ZSTD_DCtx* context = state_->context;
  if (context == nullptr || ZSTD_isError(ZSTD_DCtx_reset(context, ZSTD_reset_session_only))) return false;
  // chdman's frames need no window larger than a hunk; a damaged header that asks for more
  // is refused instead of being given the memory.
  if (ZSTD_isError(ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, 25))) return false;
  ZSTD_inBuffer input{src, size, 0};
  ZSTD_outBuffer output{dest, destSize, 0};
  // Stream decoding, as chdman's frames do not always record their content size; the data
  // may end without closing its frame once the hunk is full.
  while (input.pos < input.size && output.pos < output.size) {
    const size_t result = ZSTD_decompressStream(context, &output, &input);
    if (ZSTD_isError(result)) return false;
  }
  return output.pos == output.size;
}

}  // namespace kestrum::chd
