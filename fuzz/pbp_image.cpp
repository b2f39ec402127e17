// PBP files of any bytes: an Exception naming the file, or discs that serve sectors (or an
// Exception) for every sector asked, never a crash, a hang or a read outside a buffer.
// A disc's data lies 1 MB past its header, mostly zeros in between: the input is the file with
// those stretches taken out. Byte 0 says how many (at most 5), then for each 4 bytes where it
// was in what follows and 4 how long it was (below 2 MB), little-endian; the file is the rest
// with that many zeros put back at each place.
// Seeds: make_corpus.py writes PBPs of one disc and of two with tests/support/make_pbp.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "base/Exception.h"
#include "formats/ImageDiscs.h"
#include "formats/PbpDiscSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrum::fuzz::quietDialogs();
  kestrum::fuzz::clearFolder();
  if (size < 1) return 0;
  const auto le32 = [&](size_t at) {
    return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
  };
  const size_t gaps = std::min<size_t>(data[0] % 6, (size - 1) / 8);
  const uint8_t* rest = data + 1 + 8 * gaps;
  const size_t restSize = size - 1 - 8 * gaps;
  std::vector<uint8_t> bytes;
  size_t copied = 0;
  for (size_t g = 0; g < gaps; ++g) {
    const size_t at = std::clamp<size_t>(le32(1 + 8 * g), copied, restSize);
    bytes.insert(bytes.end(), rest + copied, rest + at);
    bytes.resize(bytes.size() + le32(5 + 8 * g) % (2u << 20), 0);
    copied = at;
  }
  bytes.insert(bytes.end(), rest + copied, rest + restSize);
  const std::string path = kestrum::fuzz::file("game.pbp");
  kestrum::fuzz::writeBytes(path, bytes.data(), bytes.size());
  try {
    kestrum::discLabels(path);
  } catch (const kestrum::Exception&) {
  }
  for (std::size_t disc = 0; disc < kestrum::pbp::kMaxDiscs; ++disc) {
    std::unique_ptr<kestrum::PbpDiscSource> opened;
    try {
      opened = std::make_unique<kestrum::PbpDiscSource>(path, disc);
    } catch (const kestrum::Exception&) {
      return 0;
    }
    kestrum::PbpDiscSource& reader = *opened;
    reader.storedTracks();
    const uint32_t end = reader.sectorCount();
    std::vector<uint8_t> run(size_t{reader.runLength()} * 2352);
    // The first blocks whole and across a block's edge, then blocks further and further apart.
    for (uint32_t s = 0; s < end; s = s < 40 ? s + 7 : s * 2) {
      try {
        reader.read(s, std::min<uint32_t>(reader.runLength(), end - s), run.data());
      } catch (const kestrum::Exception&) {
      }
    }
    try {
      if (end > 0) reader.read(end - 1, 1, run.data());
    } catch (const kestrum::Exception&) {
    }
    if (reader.disc() + 1 >= reader.discCount()) break;
  }
  return 0;
}
