#include "chd/ChdHunkCompressor.h"

#include <FLAC/stream_encoder.h>
#include <zlib.h>
#if KESTRUM_ZSTD_ENCODER
#include <zstd.h>
#endif

#include <cstring>

#include "chd/ChdCdSector.h"
#include "chd/ChdHunkCodec.h"
#include "codec/LzmaLib.h"

namespace kestrum::chd {

namespace {

constexpr uint32_t kFrame = kFrameBytes, kSector = kSectorBytes, kSub = kSubchannelBytes;
// chdman's settings: LZMA level 8 with a dictionary sized to the hunk, FLAC level 8 in blocks
// of flacBlockSamples, deflate level 9; zstd at 19, where its decoder is as fast as at any level.
constexpr int kLzmaLevel = 8;
constexpr int kFlacLevel = 8;
constexpr int kZstdLevel = 19;
// Where a codec is left out because it does not win there (measured against chdman, which
// tries every codec on every hunk, on made-up discs of data, streams and music): FLAC's result
// between an eighth and three fifths of the hunk is sound, which the other codecs do not
// compress as well; deflate's at 99.5 % of the sector data or more is data that LZMA and zstd
// do not compress better either.
constexpr uint32_t kSoundNumerator = 3, kSoundDenominator = 5, kIncompressiblePerMille = 995;

// The dictionary the LZMA SDK settles on for a source of this size (chdman's: the hunk's
// sector bytes): the smallest 2 << i or 3 << i (i from 11 on) that holds it.
uint32_t lzmaDictionary(uint32_t bytes) {
  for (unsigned i = 11; i <= 30; ++i) {
    if (bytes <= (2u << i)) return 2u << i;
    if (bytes <= (3u << i)) return 3u << i;
  }
  return 1u << 26;
}

// The samples of a FLAC block of a hunk of sectorBytes of sound, as chdman's cdfl codec sets
// it and every reader of that codec expects it (their stream header gives that block size):
// a quarter of the bytes, halved until it is at most 2352 (2352 for hunks of 8 frames).
uint32_t flacBlockSamples(uint32_t sectorBytes) {
  uint32_t samples = sectorBytes / 4;
  while (samples > kSector) samples /= 2;
  return samples;
}

}  // namespace

bool canWrite(CdCodec codec) { return codec != CdCodec::cdzs || KESTRUM_ZSTD_ENCODER; }

struct HunkCompressor::State {
  std::vector<CdCodec> codecs;
  uint32_t hunkBytes = 0, frames = 0;
  std::vector<uint8_t> sectors, subchannel, ecc;
  std::vector<std::vector<uint8_t>> candidates;  // per codec
  std::vector<uint32_t> lengths;
  uint32_t lastBaseLength = 0;  // the sector data's part of the last CD-framed result
  std::vector<FLAC__int32> samples;
  uint32_t eccBytes = 0, lengthBytes = 0;
  z_stream deflater{};
  bool deflaterReady = false;
  FLAC__StreamEncoder* flac = nullptr;
  uint8_t* flacOut = nullptr;
  uint32_t flacRoom = 0, flacSize = 0;
  bool flacOverflow = false;
#if KESTRUM_ZSTD_ENCODER
  ZSTD_CCtx* zstd = nullptr;
#endif

  State(std::vector<CdCodec> list, uint32_t bytes)
      : codecs(std::move(list)), hunkBytes(bytes), frames(bytes / kFrame), sectors(size_t{frames} * kSector),
        subchannel(size_t{frames} * kSub), candidates(codecs.size(), std::vector<uint8_t>(bytes)),
        samples(size_t{frames} * kSector / 2) {
    eccBytes = cdEccBytes(frames);
    lengthBytes = cdLengthBytes(hunkBytes);
    ecc.resize(eccBytes);
    deflaterReady = deflateInit2(&deflater, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    flac = FLAC__stream_encoder_new();
#if KESTRUM_ZSTD_ENCODER
    zstd = ZSTD_createCCtx();
#endif
  }
  ~State() {
    if (deflaterReady) deflateEnd(&deflater);
    if (flac) FLAC__stream_encoder_delete(flac);
#if KESTRUM_ZSTD_ENCODER
    ZSTD_freeCCtx(zstd);
#endif
  }

  // Raw deflate of size bytes into at most room bytes; 0 when it does not fit.
  uint32_t deflate(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room) {
    if (!deflaterReady || room == 0 || deflateReset(&deflater) != Z_OK) return 0;
    deflater.next_in = const_cast<Bytef*>(src);
    deflater.avail_in = size;
    deflater.next_out = dest;
    deflater.avail_out = room;
    if (::deflate(&deflater, Z_FINISH) != Z_STREAM_END) return 0;
    return static_cast<uint32_t>(deflater.total_out);
  }

  uint32_t lzma(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room) {
    size_t length = room;
    uint8_t props[kLzmaPropsSize];
    if (lzmaCompress(dest, &length, src, size, props, kLzmaLevel, lzmaDictionary(frames * kSector), 3, 0, 2, -1, 1) != 0) {
      return 0;
    }
    return static_cast<uint32_t>(length);
  }

  uint32_t zstdCompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t room) {
#if KESTRUM_ZSTD_ENCODER
    if (!zstd || room == 0) return 0;
    const size_t n = ZSTD_compressCCtx(zstd, dest, room, src, size, kZstdLevel);
    return ZSTD_isError(n) ? 0 : static_cast<uint32_t>(n);
#else
    (void)src, (void)size, (void)dest, (void)room;
    return 0;
#endif
  }

  static FLAC__StreamEncoderWriteStatus flacWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                  uint32_t samples, uint32_t, void* self) {
    auto* s = static_cast<State*>(self);
    // The stream header and its metadata blocks come with no samples: only frames are kept.
    if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    if (bytes > s->flacRoom - s->flacSize) {
      s->flacOverflow = true;
      return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    std::memcpy(s->flacOut + s->flacSize, buffer, bytes);
    s->flacSize += static_cast<uint32_t>(bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }

  // The hunk's sectors as FLAC frames (samples big-endian, as the CHD stores CD audio), then
  // its subchannel deflated; 0 when that is not smaller than the hunk.
  uint32_t cdfl(const uint8_t* hunk, uint8_t* dest) {
    if (!flac) return 0;
    for (uint32_t f = 0; f < frames; ++f) {
      const uint8_t* sector = hunk + size_t{f} * kFrame;
      FLAC__int32* out = samples.data() + size_t{f} * (kSector / 2);
      for (uint32_t b = 0; b < kSector; b += 2) *out++ = static_cast<int16_t>((sector[b] << 8) | sector[b + 1]);
    }
    flacOut = dest;
    flacRoom = hunkBytes;
    flacSize = 0;
    flacOverflow = false;
    FLAC__stream_encoder_set_verify(flac, false);
    FLAC__stream_encoder_set_channels(flac, 2);
    FLAC__stream_encoder_set_bits_per_sample(flac, 16);
    FLAC__stream_encoder_set_sample_rate(flac, 44100);
    FLAC__stream_encoder_set_compression_level(flac, kFlacLevel);
    FLAC__stream_encoder_set_blocksize(flac, flacBlockSamples(frames * kSector));
    if (FLAC__stream_encoder_init_stream(flac, flacWrite, nullptr, nullptr, nullptr, this) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
      return 0;
    }
    const bool encoded = FLAC__stream_encoder_process_interleaved(flac, samples.data(), frames * (kSector / 4)) != 0;
    const bool finished = FLAC__stream_encoder_finish(flac) != 0;
    if (!encoded || !finished || flacOverflow || flacSize >= hunkBytes) return 0;
    const uint32_t sub = deflate(subchannel.data(), frames * kSub, dest + flacSize, hunkBytes - flacSize);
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
        baseLength = lzma(sectors.data(), sectorBytes, base, room);
        if (baseLength > 0 && baseLength < room) subLength = deflate(subchannel.data(), subBytes, base + baseLength, room - baseLength);
        break;
      case CdCodec::cdzl:
        baseLength = deflate(sectors.data(), sectorBytes, base, room);
        if (baseLength > 0 && baseLength < room) subLength = deflate(subchannel.data(), subBytes, base + baseLength, room - baseLength);
        break;
      default:
        baseLength = zstdCompress(sectors.data(), sectorBytes, base, room);
        if (baseLength > 0 && baseLength < room) subLength = zstdCompress(subchannel.data(), subBytes, base + baseLength, room - baseLength);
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
