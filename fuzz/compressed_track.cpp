// A compressed track, data file and index, through the compressed reader. The reader and
// codecs are the plug-in's, but blocks hold 3 sectors rather than 50 to 200, so that a run
// restores a whole track of three blocks (8 sectors) in well under a millisecond. Each
// format has such a track made once; an input either patches its data and index bytes or
// gives both outright. Every read must end in the reader's Exception
// or serve a sector; an input that changes nothing must read back the track exactly.
// Input: byte 0 bits 0-2 pick the format, bit 6 the sector cache, bit 7 the mode. Patch
// mode: groups of 4 bytes (bit 0 of the first: index or data; then a 15-bit position, a
// byte to XOR, and a byte whose bit 0 cuts the file there). Raw mode: byte 1 gives the
// number of index entries (0 to 4), then the entries, then the data file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzFolder.h"
#include "codec/BlockCodec.h"
#include "base/Exception.h"
#include "image/CompressedFileInterface.h"
#include "platform/Settings.h"

namespace {

using namespace kestrum;

const BlockFormat kFormats[] = {BlockFormat::ez, BlockFormat::ebz, BlockFormat::elzma, BlockFormat::secm,
                               BlockFormat::elzo};
constexpr uint32_t kSectorsPerBlock = 3;
constexpr uint32_t kTrackSectors = 8;

// A format's reader with small blocks.
class SmallBlockReader : public CompressedFileInterface {
 public:
  explicit SmallBlockReader(BlockFormat format)
      : CompressedFileInterface(kSectorsPerBlock), format_(format), codec_(blockCodec(format)) {}
  void openFile(const std::string& name) override {
    openCompressed(name, std::char_traits<char>::length(codec_.extension), site::ezIndex, format_);
  }
  void compressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) override {
    codec_.compressBlock(raw, packed, rawSize, packedSize);
  }
  void decompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) override {
    const uint32_t capacity = rawSize;
    codec_.decompressBlock(raw, packed, packedSize, rawSize);
    if (rawSize > capacity) __builtin_trap();  // wrote past the capacity given
  }
  std::vector<uint8_t> buildIndex(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) override {
    return indexBytes(offsets, sizes);
  }

 private:
  BlockFormat format_;
  const BlockCodec& codec_;
};

struct StoredTrack {
  std::vector<uint8_t> raw;
  std::vector<uint8_t> data;
  std::vector<uint8_t> index;
};

// Pattern sectors and a run of CD audio, so that both kinds of ECM record occur.
std::vector<uint8_t> rawTrack(uint32_t sectors) {
  std::vector<uint8_t> raw(size_t{sectors} * kSectorSize);
  for (size_t i = 0; i < raw.size(); ++i) {
    const size_t sector = i / kSectorSize;
    raw[i] = sector % 3 == 2 ? static_cast<uint8_t>((i * 31) >> 3) : static_cast<uint8_t>(sector * 7 + i % 11);
  }
  return raw;
}

StoredTrack makeTrack(BlockFormat format) {
  StoredTrack track;
  auto codec = std::make_unique<SmallBlockReader>(format);
  const uint32_t s = kSectorsPerBlock;
  track.raw = rawTrack(kTrackSectors);
  std::vector<uint32_t> offsets, sizes;
  std::vector<uint8_t> stored((s + 1) * kSectorSize);
  for (size_t at = 0; at < track.raw.size(); at += size_t{s} * kSectorSize) {
    const auto rawSize = static_cast<uint32_t>(std::min(track.raw.size() - at, size_t{s} * kSectorSize));
    uint32_t storedSize = static_cast<uint32_t>(stored.size());
    codec->compressBlock(track.raw.data() + at, stored.data(), rawSize, storedSize);
    offsets.push_back(static_cast<uint32_t>(track.data.size()));
    sizes.push_back(storedSize);
    track.data.insert(track.data.end(), stored.begin(), stored.begin() + storedSize);
  }
  track.index = codec->buildIndex(offsets, sizes);
  return track;
}

const std::vector<StoredTrack>& tracks() {
  static const std::vector<StoredTrack> all = [] {
    std::vector<StoredTrack> made;
    for (BlockFormat format : kFormats) made.push_back(makeTrack(format));
    return made;
  }();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kestrum::fuzz::quietDialogs();
  tracks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  kestrum::fuzz::quietDialogs();
  const unsigned format = (input[0] & 7) % 5;
  const StoredTrack& track = tracks()[format];
  std::vector<uint8_t> data = track.data;
  std::vector<uint8_t> index = track.index;
  if (input[0] & 0x80) {
    const size_t entries = size > 1 ? input[1] % 5 : 0;
    const size_t indexBytes = std::min(entries * 4, size > 2 ? size - 2 : 0);
    index.assign(input + std::min<size_t>(2, size), input + std::min<size_t>(2, size) + indexBytes);
    data.assign(input + std::min<size_t>(2, size) + indexBytes, input + size);
  } else {
    for (size_t at = 1; at + 4 <= size; at += 4) {
      std::vector<uint8_t>& target = (input[at] & 1) ? index : data;
      if (target.empty()) continue;
      const size_t position = ((size_t{input[at]} >> 1) | size_t{input[at + 1]} << 7) % target.size();
      target[position] ^= input[at + 2];
      if (input[at + 3] & 1) target.resize(position);
    }
  }
  const bool unchanged = data == track.data && index == track.index;

  Settings::values["cachemode"] = (input[0] & 0x40) ? "new" : "old";
  Settings::values["cachesize"] = "3";
  const std::string name = kestrum::fuzz::file(std::string("t.bin") + formatExtension(kFormats[format]));
  kestrum::fuzz::writeBytes(name, data.data(), data.size());
  kestrum::fuzz::writeBytes(kestrum::fuzz::file("t.bin.track"), index.data(), index.size());
  std::unique_ptr<FileInterface> reader;
  try {
    reader = std::make_unique<SmallBlockReader>(kFormats[format]);
    reader->openFile(name);
  } catch (const Exception&) {
    if (unchanged) __builtin_trap();  // the track as written must open
    return 0;
  }
  const uint32_t end = reader->length.getAbsoluteFrame();
  if (unchanged && end != kLeadInFrames + track.raw.size() / kSectorSize) __builtin_trap();
  // Forwards, then backwards (every block read again), then times outside the track.
  std::vector<uint32_t> frames;
  for (uint32_t f = kLeadInFrames; f < end && f < kLeadInFrames + 400; ++f) frames.push_back(f);
  for (uint32_t f = end; f-- > kLeadInFrames && f + 400 > end;) frames.push_back(f);
  for (uint32_t f : {0u, 149u, end, end + 1, 0xFFFFFFu}) frames.push_back(f);
  for (uint32_t f : frames) {
    try {
      reader->seek(CDTime::fromFrames(f));
      const uint8_t* sector = reader->getBuffer();
      if (unchanged) {
        if (f < kLeadInFrames || f >= end) __builtin_trap();  // served a time outside the track
        if (std::memcmp(sector, track.raw.data() + size_t{f - kLeadInFrames} * kSectorSize, kSectorSize) != 0)
          __builtin_trap();
      }
    } catch (const Exception&) {
      if (unchanged && f >= kLeadInFrames && f < end) __builtin_trap();
    }
  }
  return 0;
}
