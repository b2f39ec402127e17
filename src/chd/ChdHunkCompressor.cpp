#include "chd/ChdHunkCompressor.h"

#include <cstring>

#include "chd/ChdCdSector.h"
#include "chd/ChdDeflate.h"
#include "chd/ChdFlac.h"
#include "chd/ChdHunkCodec.h"
#include "chd/ChdLzma.h"
#include "chd/ChdZstd.h"

namespace kestrum::chd {

namespace {

constexpr uint32_t kFrame = kFrameBytes, kSector = kSectorBytes, kSub = kSubchannelBytes;
// Where a codec is left out because it does not win there (measured against chdman, which
// tries every codec on every hunk, on made-up discs of data, streams and music): FLAC's result
// between an eighth and three fifths of the hunk is sound, which the other codecs do not
// compress as well; deflate's at 99.5 % of the sector data or more is data that LZMA and zstd
// do not compress better either.
constexpr uint32_t kSoundNumerator = 3, kSoundDenominator = 5, kIncompressiblePerMille = 995;

}  // namespace

bool canWrite(CdCodec codec) { return codec != CdCodec::cdzs || Zstd::canCompress(); }

struct HunkCompressor::State {
  std::vector<CdCodec> codecs;
  uint32_t hunkBytes = 0, frames = 0;
  std::vector<uint8_t> sectors, subchannel, ecc;
  std::vector<std::vector<uint8_t>> candidates;  // per codec
  std::vector<uint32_t> lengths;
  uint32_t lastBaseLength = 0;  // the sector data's part of the last CD-framed result
  uint32_t eccBytes = 0, lengthBytes = 0;
  Deflate deflate;
  Lzma lzma;
  Flac flac;
  Zstd zstd;

  State(std::vector<CdCodec> list, uint32_t bytes)
      : codecs(std::move(list)), hunkBytes(bytes), frames(bytes / kFrame), sectors(size_t{frames} * kSector),
        subchannel(size_t{frames} * kSub), candidates(codecs.size(), std::vector<uint8_t>(bytes)), lzma(bytes) {
    eccBytes = cdEccBytes(frames);
    lengthBytes = cdLengthBytes(hunkBytes);
    ecc.resize(eccBytes);
  }

  // The hunk's sectors as FLAC frames (samples big-endian, as the CHD stores CD audio), then
  // its subchannel deflated; 0 when that is not smaller than the hunk.
  uint32_t cdfl(const uint8_t* hunk, uint8_t* dest) {
    const uint32_t flacSize = flac.compress(hunk, frames, dest, hunkBytes);
    if (flacSize == 0) return 0;
    const uint32_t sub = deflate.compress(subchannel.data(), frames * kSub, dest + flacSize, hunkBytes - flacSize);
    if (sub == 0 || flacSize + sub >= hunkBytes) return 0;
    return flacSize + sub;
  }

  // The CD frame of cdlz, cdzl and cdzs around the base codec's data.
  uint32_t cdFramed(CdCodec codec, uint8_t* dest) {
    const uint32_t header = eccBytes + lengthBytes;
    if (header >= hunkBytes) return 0;
    std::memcpy(dest, ecc.data(), eccBytes);
    const uint32_t sectorBytes = frames * kSector, subBytes = frames * kSub;
    uint8_t* base = dest + header;
    const uint32_t room = hunkBytes - header;
    uint32_t baseLength = 0, subLength = 0;
    switch (codec) {
      case CdCodec::cdlz:
        baseLength = lzma.compress(sectors.data(), sectorBytes, base, room);
        if (baseLength > 0 && baseLength < room) subLength = deflate.compress(subchannel.data(), subBytes, base + baseLength, room - baseLength);
        break;
      case CdCodec::cdzl:
        baseLength = deflate.compress(sectors.data(), sectorBytes, base, room);
        if (baseLength > 0 && baseLength < room) subLength = deflate.compress(subchannel.data(), subBytes, base + baseLength, room - baseLength);
        break;
      default:
        baseLength = zstd.compress(sectors.data(), sectorBytes, base, room);
        if (baseLength > 0 && baseLength < room) subLength = zstd.compress(subchannel.data(), subBytes, base + baseLength, room - baseLength);
        break;
    }
    lastBaseLength = baseLength == 0 ? room : baseLength;
    if (baseLength == 0 || subLength == 0) return 0;
    const uint32_t total = header + baseLength + subLength;
    if (total >= hunkBytes || baseLength >= (1u << (8 * lengthBytes))) return 0;
    for (uint32_t i = 0; i < lengthBytes; ++i) dest[eccBytes + i] = static_cast<uint8_t>(baseLength >> (8 * (lengthBytes - 1 - i)));
    return total;
  }
};

HunkCompressor::HunkCompressor(std::vector<CdCodec> codecs, uint32_t hunkBytes)
    : state_(std::make_unique<State>(std::move(codecs), hunkBytes)) {}

HunkCompressor::~HunkCompressor() = default;

int HunkCompressor::compress(const uint8_t* hunk, HunkContent content, uint8_t* out, uint32_t& size) {
  State& s = *state_;
  // The sectors (parity left out where the reader can restore it) and the subchannel, apart.
  uint8_t* ecc = s.ecc.data();
  std::memset(ecc, 0, s.ecc.size());
  for (uint32_t f = 0; f < s.frames; ++f) {
    const uint8_t* frame = hunk + size_t{f} * kFrame;
    uint8_t* sector = s.sectors.data() + size_t{f} * kSector;
    std::memcpy(sector, frame, kSector);
    std::memcpy(s.subchannel.data() + size_t{f} * kSub, frame + kSector, kSub);
    if (parityRestorable(sector)) {
      ecc[f / 8] |= static_cast<uint8_t>(1u << (f % 8));
      std::memset(sector, 0, 12);  // the sync field
      std::memset(sector + kParityOffset, 0, kSector - kParityOffset);
    }
  }
  // Each codec is tried unless it would not win: FLAC on a hunk without anything that may be
  // sound; LZMA, deflate and zstd on a hunk of sound that FLAC compresses well (but not to
  // near-silence, where they may come out a few bytes ahead); LZMA and zstd on sectors that
  // deflate can hardly shrink (compressed video, XA audio, packed graphics).
  const size_t count = s.codecs.size();
  std::vector<uint32_t>& lengths = s.lengths;
  lengths.assign(count, 0);
  std::vector<bool> tried(count, false);
  const auto attempt = [&](size_t k) {
    tried[k] = true;
    lengths[k] = s.codecs[k] == CdCodec::cdfl ? s.cdfl(hunk, s.candidates[k].data()) : s.cdFramed(s.codecs[k], s.candidates[k].data());
  };
  // With FLAC the only codec, it is tried on data too, as chdman does: it shrinks sectors a
  // little, where the hunk would else be stored as it is.
  const bool flacAlone = count == 1 && s.codecs[0] == CdCodec::cdfl;
  bool sound = false, incompressible = false;
  for (size_t k = 0; k < count; ++k) {
    if (s.codecs[k] == CdCodec::cdfl && (content.audio || flacAlone)) {
      attempt(k);
      sound = !content.data && lengths[k] >= s.hunkBytes / 8 && lengths[k] * kSoundDenominator <= s.hunkBytes * kSoundNumerator;
    }
  }
  for (size_t k = 0; k < count && !sound; ++k) {
    if (s.codecs[k] == CdCodec::cdzl) {
      attempt(k);
      incompressible = lengths[k] == 0 || uint64_t{s.lastBaseLength} * 1000 >= uint64_t{s.frames} * kSector * kIncompressiblePerMille;
    }
  }
  for (size_t k = 0; k < count && !sound; ++k) {
    const CdCodec codec = s.codecs[k];
    if (tried[k] || codec == CdCodec::cdfl || (incompressible && codec != CdCodec::cdzl)) continue;
    attempt(k);
  }
  int best = -1;
  size = s.hunkBytes;
  for (size_t k = 0; k < count; ++k) {
    if (lengths[k] > 0 && lengths[k] < size) {
      best = static_cast<int>(k);
      size = lengths[k];
    }
  }
  if (best >= 0) std::memcpy(out, s.candidates[static_cast<size_t>(best)].data(), size);
  return best;
}

}  // namespace kestrum::chd
