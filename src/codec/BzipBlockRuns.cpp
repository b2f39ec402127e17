#include "codec/BzipBlockRuns.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

namespace kestrum {

namespace {

constexpr uint64_t kBlockMarker = 0x314159265359;
constexpr uint64_t kEndMarker = 0x177245385090;
constexpr uint32_t kHeaderBytes = 4;         // "BZh" and the block size digit
constexpr uint32_t kFirstBlockBit = kHeaderBytes * 8;
constexpr uint64_t kEndBits = 48 + 32;        // end marker and combined CRC

// For each byte value: which markers may start in the byte before it, and at which bit of that
// byte. A marker starting at bit s of byte i fills byte i + 1 with its bits 8 - s to 15 - s.
// Bit s: the block marker; bit 8 + s: the end marker.
struct MarkerBytes {
  std::array<uint16_t, 256> candidates{};
  MarkerBytes() {
    for (unsigned s = 0; s < 8; ++s) {
      candidates[(kBlockMarker >> (32 + s)) & 0xFF] |= static_cast<uint16_t>(1u << s);
      candidates[(kEndMarker >> (32 + s)) & 0xFF] |= static_cast<uint16_t>(1u << (8 + s));
    }
  }
};

uint32_t combine(uint32_t combined, uint32_t blockCrc) { return ((combined << 1) | (combined >> 31)) ^ blockCrc; }

}  // namespace

uint64_t BzipBlockRuns::bits(uint64_t position, unsigned count) const {
  uint64_t window = 0;
  const uint64_t first = position >> 3;
  for (uint64_t i = first; i < first + 8; ++i) window = window << 8 | (i < size_ ? stream_[i] : 0);
  return (window << (position & 7)) >> (64 - count);
}

bool BzipBlockRuns::find(const uint8_t* stream, uint32_t size) {
  static const MarkerBytes markers;
  stream_ = stream;
  size_ = size;
  blocks_ = 0;
  if (size < kHeaderBytes + 6 + kEndBits / 8 || std::memcmp(stream, "BZh", 3) != 0 || stream[3] < '1' ||
      stream[3] > '9' || bits(kFirstBlockBit, 48) != kBlockMarker)
    return false;
  uint64_t end = 0;
  uint64_t next = kFirstBlockBit;  // no marker starts before this bit
  const uint64_t lastStart = uint64_t{size} * 8 - 48;
  for (uint64_t i = kHeaderBytes; i + 1 < size && end == 0; ++i) {
    const unsigned candidates = markers.candidates[stream[i + 1]];
    if (candidates == 0) continue;
    for (unsigned s = 0; s < 8; ++s) {
      const uint64_t position = i * 8 + s;
      if (position < next || position > lastStart) continue;
      if ((candidates >> s & 1) && bits(position, 48) == kBlockMarker) {
        if (blocks_ == kMaxBlocks) return false;
        starts_[blocks_] = position;
        crcs_[blocks_] = static_cast<uint32_t>(bits(position + 48, 32));
        ++blocks_;
        next = position + 48 + 32;
      } else if ((candidates >> (8 + s) & 1) && bits(position, 48) == kEndMarker) {
        end = position;
        break;
      }
    }
  }
  // The stream ends with the end marker, its combined CRC and at most seven bits of padding.
  if (end == 0 || blocks_ < 2 || (end + kEndBits + 7) / 8 != size) return false;
  starts_[blocks_] = end;
  uint32_t combined = 0;
  for (uint32_t b = 0; b < blocks_; ++b) combined = combine(combined, crcs_[b]);
  return combined == bits(end + 48, 32);
}

uint32_t BzipBlockRuns::middle() const {
  uint32_t best = 1;
  uint64_t bestLonger = UINT64_MAX;
  for (uint32_t m = 1; m < blocks_; ++m) {
    const uint64_t longer = std::max(starts_[m] - starts_[0], starts_[blocks_] - starts_[m]);
    if (longer < bestLonger) {
      bestLonger = longer;
      best = m;
    }
  }
  return best;
}

uint32_t BzipBlockRuns::build(uint32_t first, uint32_t last, std::vector<uint8_t>& out) const {
  const uint64_t start = starts_[first];
  const uint64_t length = starts_[last] - start;
  const uint64_t whole = length / 8;
  const auto size = static_cast<uint32_t>(kHeaderBytes + whole + (length % 8 + kEndBits + 7) / 8);
  if (out.size() < size) out.resize(size);
  std::memcpy(out.data(), stream_, kHeaderBytes);
  uint8_t* o = out.data() + kHeaderBytes;
  const uint8_t* from = stream_ + (start >> 3);
  const unsigned shift = start & 7;
  if (shift == 0) {
    std::memcpy(o, from, whole);
  } else {
    for (uint64_t j = 0; j < whole; ++j)
      o[j] = static_cast<uint8_t>(from[j] << shift | from[j + 1] >> (8 - shift));
  }
  // The run's last bits, then its end: written a bit at a time, zeros padding the last byte.
  uint8_t* tail = o + whole;
  unsigned used = 0;
  auto put = [&](uint64_t value, unsigned count) {
    for (unsigned b = count; b-- > 0;) {
      if (used % 8 == 0) tail[used / 8] = 0;
      if (value >> b & 1) tail[used / 8] |= static_cast<uint8_t>(0x80 >> (used % 8));
      ++used;
    }
  };
  const auto rest = static_cast<unsigned>(length % 8);
  if (rest != 0) put(bits(start + whole * 8, rest), rest);
  put(kEndMarker, 48);
  uint32_t combined = 0;
  for (uint32_t b = first; b < last; ++b) combined = combine(combined, crcs_[b]);
  put(combined, 32);
  return size;
}

bool restoreBzipStream(const uint8_t* stream, uint32_t size, uint8_t* out, uint32_t capacity, uint32_t& produced,
                       blockcodec::Arena& arena) {
  arena.reset();
  bz_stream bz{};
  bz.bzalloc = blockcodec::Arena::bzipTake;
  bz.bzfree = blockcodec::Arena::bzipGive;
  bz.opaque = &arena;
  produced = 0;
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream));  // not written through
  bz.avail_in = size;
  bz.next_out = reinterpret_cast<char*>(out);
  bz.avail_out = capacity;
  int result = BZ_OK;
  while (result == BZ_OK && bz.avail_in != 0 && bz.avail_out != 0) result = BZ2_bzDecompress(&bz);
  produced = capacity - bz.avail_out;
  BZ2_bzDecompressEnd(&bz);
  arena.reset();  // grows to what this stream took, so that the next one is served from it alone
  return result == BZ_STREAM_END && bz.avail_in == 0;
}

}  // namespace kestrum
