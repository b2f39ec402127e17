// A compressed track, data file and index, through the compressed track source. The source and
// codecs are the plug-in's, but blocks hold 3 sectors rather than 50 to 200 (a row of the table
// of formats with its block size changed), so that a run restores a whole track of three blocks
// (8 sectors) in well under a millisecond. Each format has such a track made once; an input
// either patches its data and index bytes or gives both outright. Every read must end in the
// source's Exception or serve sectors; an input that changes nothing must read back the track
// exactly.
// Input: byte 0 bits 0-2 pick the format (a row of the table), bit 7 the mode. Patch mode:
// groups of 4 bytes (bit 0 of the first: index or data; then a 15-bit position, a byte to XOR,
// and a byte whose bit 0 cuts the file there). Raw mode: byte 1 gives the number of index
// entries (0 to 4), then the entries, then the data file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzFolder.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "formats/CompressedTrackSource.h"

namespace {

using namespace kestrum;

constexpr uint32_t kSectorsPerBlock = 3;
constexpr uint32_t kTrackSectors = 8;

// The rows of the table with blocks of kSectorsPerBlock sectors, in the table's order, which
// the seeds' first byte follows (make_corpus.py).
const std::vector<CompressedFormat>& smallBlockFormats() {
  static const std::vector<CompressedFormat> rows = [] {
    std::vector<CompressedFormat> made;
    for (size_t i = 0; i < kCompressedFormatCount; ++i) {
      made.push_back(kCompressedFormats[i]);
      made.back().blockSectors = kSectorsPerBlock;
    }
    return made;
  }();
  return rows;
}

struct MadeTrack {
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

void put32(std::vector<uint8_t>& bytes, uint32_t v) {
  for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

MadeTrack makeTrack(const CompressedFormat& format) {
  MadeTrack track;
  const uint32_t s = kSectorsPerBlock;
  track.raw = rawTrack(kTrackSectors);
  std::vector<uint8_t> stored((s + 1) * kSectorSize);
  for (size_t at = 0; at < track.raw.size(); at += size_t{s} * kSectorSize) {
    const auto rawSize = static_cast<uint32_t>(std::min(track.raw.size() - at, size_t{s} * kSectorSize));
    uint32_t storedSize = static_cast<uint32_t>(stored.size());
    format.codec->compress(track.raw.data() + at, stored.data(), rawSize, storedSize);
    put32(track.index, static_cast<uint32_t>(track.data.size()));
    track.data.insert(track.data.end(), stored.begin(), stored.begin() + storedSize);
  }
  put32(track.index, static_cast<uint32_t>(track.data.size()));
  return track;
}

const std::vector<MadeTrack>& tracks() {
  static const std::vector<MadeTrack> all = [] {
    std::vector<MadeTrack> made;
    for (const auto& format : smallBlockFormats()) made.push_back(makeTrack(format));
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
  const unsigned format = (input[0] & 7) % kCompressedFormatCount;
  const CompressedFormat& row = smallBlockFormats()[format];
  const MadeTrack& track = tracks()[format];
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

  const std::string name = kestrum::fuzz::file(std::string("t.bin") + row.extension());
  kestrum::fuzz::writeBytes(name, data.data(), data.size());
  kestrum::fuzz::writeBytes(kestrum::fuzz::file("t.bin.track"), index.data(), index.size());
  std::unique_ptr<CompressedTrackSource> source;
  try {
    source = std::make_unique<CompressedTrackSource>(name, row);
  } catch (const Exception&) {
    if (unchanged) __builtin_trap();  // the track as written must open
    return 0;
  }
  const uint32_t sectors = source->sectorCount();
  if (unchanged && sectors != track.raw.size() / kSectorSize) __builtin_trap();
  std::vector<uint8_t> out(size_t{sectors + 2} * kSectorSize);
  // One sector at a time forwards, then backwards (every block read again), then the whole
  // track in one read, then sectors outside the track.
  struct Read {
    uint32_t first, count;
  };
  std::vector<Read> reads;
  for (uint32_t s = 0; s < sectors && s < 400; ++s) reads.push_back({s, 1});
  for (uint32_t s = sectors; s-- > 0 && s + 400 > sectors;) reads.push_back({s, 1});
  reads.push_back({0, sectors});
  for (uint32_t s : {sectors, sectors + 1, 0xFFFFFFu}) reads.push_back({s, 1});
  for (const Read& r : reads) {
    const bool inside = r.first <= sectors && r.count <= sectors - r.first;
    try {
      source->read(r.first, r.count, out.data());
      if (!inside) __builtin_trap();  // served sectors outside the track
      if (unchanged && std::memcmp(out.data(), track.raw.data() + size_t{r.first} * kSectorSize,
                                   size_t{r.count} * kSectorSize) != 0)
        __builtin_trap();
    } catch (const Exception&) {
      if (unchanged && inside) __builtin_trap();
    }
  }
  return 0;
}
