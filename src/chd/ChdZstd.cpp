#include "chd/ChdZstd.h"

#include <zstd.h>

namespace kestrum::chd {

namespace {
constexpr int kLevel = 19;
}  // namespace

struct Zstd::State {
  ZSTD_DCtx* context = nullptr;
#if KESTRUM_ZSTD_ENCODER
  ZSTD_CCtx* encoder = nullptr;
  bool encoderMade = false;
#endif
};

Zstd::Zstd() : state_(new State) { state_->context = ZSTD_createDCtx(); }

Zstd::~Zstd() {
  ZSTD_freeDCtx(state_->context);
#if KESTRUM_ZSTD_ENCODER
  ZSTD_freeCCtx(state_->encoder);
#endif
}

bool Zstd::canCompress() { return KESTRUM_ZSTD_ENCODER; }

uint32_t Zstd::compress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room) {
#if KESTRUM_ZSTD_ENCODER
  State& s = *state_;
  if (!s.encoderMade) {
    s.encoderMade = true;
    s.encoder = ZSTD_createCCtx();
  }
  if (!s.encoder || room == 0) return 0;
  const size_t n = ZSTD_compressCCtx(s.encoder, dest, room, src, size, kLevel);
  return ZSTD_isError(n) ? 0 : static_cast<uint32_t>(n);
#else
  (void)src, (void)size, (void)dest, (void)room;
  return 0;
#endif
}

bool Zstd::decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) {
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
