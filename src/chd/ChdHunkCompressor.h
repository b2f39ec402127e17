#pragma once
// Compresses one hunk of a CD CHD as chdman does: each codec of the file is tried and the
// smallest result kept, and a hunk that none makes smaller than itself is stored as it is.
// cdlz (LZMA), cdzl (deflate) and cdzs (zstd) store the sectors of the hunk's frames, each
// without its sync field and P/Q parity where the parity is right (a bit per frame says so),
// then the frames' subchannel; cdfl stores the sectors as FLAC (CD audio) and deflates the
// subchannel. One object per thread: it keeps the codecs' state between hunks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chd/ChdCodecTags.h"

namespace kestrum::chd {

// Whether this build can write the codec (the Windows build's zstd has no encoder).
bool canWrite(CdCodec codec);

// What a hunk holds: frames that may be sound (CD audio, or bytes of a data track that are
// not a sector), frames of data sectors, or both.
struct HunkContent {
  bool audio = false;
  bool data = false;
};

class HunkCompressor {
 public:
  HunkCompressor(std::vector<CdCodec> codecs, uint32_t hunkBytes);
  ~HunkCompressor();
  HunkCompressor(const HunkCompressor&) = delete;
  HunkCompressor& operator=(const HunkCompressor&) = delete;

  // Compresses hunk (hunkBytes of whole 2448-byte frames) into out (room for hunkBytes);
  // returns the index in the codec list of the codec whose result is smallest (the first of
  // equals), with its size in size, or -1 when none is smaller than the hunk. A codec that
  // cannot win on such content is not tried: FLAC on a hunk without audio frames.
  int compress(const uint8_t* hunk, HunkContent content, uint8_t* out, uint32_t& size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum::chd
