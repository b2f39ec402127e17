/*
 * Restores compressed hunks, with one class for the four CD codecs and one for plain zstd. A CD
 * hunk is first unpacked into a buffer as all sectors followed by all subchannel data, then
 * interleaved into frames in dest, and parity is rebuilt last for the frames marked in the hunk's
 * leading bitmap. The buffer and base decoders are reused from hunk to hunk, so a codec object
 * handles one hunk at a time. Damage found on the way is thrown as FormatError, at which point
 * dest may not have been filled.
 */
#include "chd/ChdHunkCodec.h"

#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "chd/ChdCdSector.h"
#include "chd/ChdCodecTags.h"
#include "chd/ChdDeflate.h"
#include "chd/ChdFlac.h"
#include "chd/ChdFormatError.h"
#include "chd/ChdLzma.h"
#include "chd/ChdZstd.h"

namespace kestrum::chd {

namespace {

enum class Base { lzma, deflate, flac, zstd };

class CdHunkCodec : public HunkCodec {
 public:
  CdHunkCodec(Base base, uint32_t hunkBytes) : base_(base), buffer_(hunkBytes) {
    // Only the LZMA decoder needs the hunk size, and only cdlz has one; lzma_ stays null for the
    // other bases.
    if (base == Base::lzma) lzma_ = std::make_unique<Lzma>(hunkBytes);
  }

  void decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) override {
    const uint32_t frames = destSize / kFrameBytes;
    // The buffer was sized for hunkBytes, so a larger destSize would overrun it. The test of
    // frames also refuses a destSize of 0, which the remainder lets through.
    if (frames == 0 || destSize % kFrameBytes != 0 || destSize > buffer_.size()) throw FormatError("CHD hunk size is not whole CD frames");
    uint8_t* sectors = buffer_.data();
    // For 8 frames the sectors take 18816 bytes and the subchannel the next 768, together the
    // hunk's 19584.
    uint8_t* subchannel = sectors + size_t{frames} * kSectorBytes;
    const uint32_t sectorBytes = frames * kSectorBytes, subBytes = frames * kSubchannelBytes;
    uint32_t eccBytes = 0;
    // A FLAC hunk has no bitmap and no length field: its data starts at src, and only the decoder
    // can tell where the subchannel begins.
    if (base_ == Base::flac) {
      uint32_t consumed = 0;
      if (!flac_.decompress(src, size, sectors, sectorBytes, consumed)) throw FormatError("CHD hunk is damaged (FLAC data)");
      if (!decodeSubchannel(src + consumed, size - consumed, subchannel, subBytes)) {
        throw FormatError("CHD hunk is damaged (subchannel data)");
      }
    } else {
      // Layout here: parity bitmap, big-endian length of the sector data in two or three bytes,
      // sector data, then subchannel data to the end.
      eccBytes = cdEccBytes(frames);
      const uint32_t lengthBytes = cdLengthBytes(destSize);
      const uint32_t headerBytes = eccBytes + lengthBytes;
      if (size < headerBytes) throw FormatError("CHD hunk is damaged (too short)");
      uint32_t baseLength = be16(src + eccBytes);
      // Bytes 01 23 45 give 0x0123 first, then 0x012345.
      if (lengthBytes > 2) baseLength = (baseLength << 8) | src[eccBytes + 2];
      // The size test above keeps this subtraction from wrapping, and this test does the same for
      // the subchannel size passed below.
      if (baseLength > size - headerBytes) throw FormatError("CHD hunk is damaged (sector data length)");
      const uint8_t* baseData = src + headerBytes;
      if (!decodeSectors(baseData, baseLength, sectors, sectorBytes)) throw FormatError(sectorDamage());
      if (!decodeSubchannel(baseData + baseLength, size - headerBytes - baseLength, subchannel, subBytes)) {
        throw FormatError("CHD hunk is damaged (subchannel data)");
      }
    }
    for (uint32_t f = 0; f < frames; ++f) {
      uint8_t* frame = dest + size_t{f} * kFrameBytes;
      std::memcpy(frame, sectors + size_t{f} * kSectorBytes, kSectorBytes);
      std::memcpy(frame + kSectorBytes, subchannel + size_t{f} * kSubchannelBytes, kSubchannelBytes);
      // Frame 10 is bit 2 of byte 1. The bit is tested only when there is a bitmap, as a FLAC
      // hunk's first bytes are audio data. restoreParity works on the frame in dest, so the sector
      // must be copied there first.
      if (eccBytes != 0 && (src[f / 8] & (1u << (f % 8))) != 0) restoreParity(frame);
    }
  }

 private:
  bool decodeSectors(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) {
    switch (base_) {
      case Base::lzma: return lzma_->decompress(src, size, dest, destSize);
      case Base::zstd: return zstd_.decompress(src, size, dest, destSize);
      // Only deflate arrives here, since decompress handles FLAC before calling this.
      default: return deflate_.decompress(src, size, dest, destSize);
    }
  }
  bool decodeSubchannel(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) {
    return base_ == Base::zstd ? zstd_.decompress(src, size, dest, destSize) : deflate_.decompress(src, size, dest, destSize);
  }
  const char* sectorDamage() const {
    switch (base_) {
      case Base::lzma: return "CHD hunk is damaged (LZMA data)";
      case Base::zstd: return "CHD hunk is damaged (zstd data)";
      default: return "CHD hunk is damaged (deflate data)";
    }
  }

  Base base_;
  std::vector<uint8_t> buffer_;
  std::unique_ptr<Lzma> lzma_;  // made once, kept for every hunk
  Deflate deflate_;
  Flac flac_;
  Zstd zstd_;
};

// A hunk compressed whole, frames as they are.
class PlainZstdCodec : public HunkCodec {
 public:
  // Decodes straight into dest without a buffer, so the hunk need not be whole CD frames.
  void decompress(const uint8_t* src, uint32_t size, uint8_t* dest, uint32_t destSize) override {
    if (!zstd_.decompress(src, size, dest, destSize)) throw FormatError("CHD hunk is damaged (zstd data)");
  }

 private:
  Zstd zstd_;
};

}  // namespace

// Callers must test for null before use. Plain zstd ignores hunkBytes, as it keeps no buffer of
// its own.
std::unique_ptr<HunkCodec> makeHunkCodec(uint32_t tag, uint32_t hunkBytes) {
  switch (tag) {
    case kCodecTagCdlz: return std::make_unique<CdHunkCodec>(Base::lzma, hunkBytes);
    case kCodecTagCdzl: return std::make_unique<CdHunkCodec>(Base::deflate, hunkBytes);
    case kCodecTagCdfl: return std::make_unique<CdHunkCodec>(Base::flac, hunkBytes);
    case kCodecTagCdzs: return std::make_unique<CdHunkCodec>(Base::zstd, hunkBytes);
    case kCodecTagZstd: return std::make_unique<PlainZstdCodec>();
    default: return nullptr;
  }
}

}  // namespace kestrum::chd
