/*
 * Makes raw tracks, compresses them through the tool's own compressTrack, and reads or writes the
 * index files that go with them. Both compress helpers pass through one function and differ only
 * in the index name they hand it. Index entries are 32-bit little-endian numbers, and readIndex
 * and writeIndex are inverses, so a test can load an index, alter entries and store it again.
 */
#include "support/ContainerFixtures.h"

#include <algorithm>
#include <filesystem>

#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace kestrum::test {

std::vector<FormatCase> formatCases() {
  std::vector<FormatCase> cases;
  for (const CompressedFormat& row : compressedFormats()) cases.push_back({row.extension(), row.sectorsPerBlock()});
  return cases;
}

FormatCase formatCase(const std::string& extension) {
  // The extension must belong to a row of the table, since the lookup's result is dereferenced
  // directly.
  const CompressedFormat& row = *findCompressedFormat(extension);
  return {row.extension(), row.sectorsPerBlock()};
}

std::vector<uint8_t> mixedTrack(uint32_t count) {
  std::vector<uint8_t> track;
  track.reserve(size_t{count} * 2352);
  for (uint32_t i = 0; i < count; ++i) {
    // Runs are 7 sectors long and every third one is audio: sectors 0 to 13 are patterns, 14 to 20
    // audio, 21 to 34 patterns again.
    const auto sector = (i / 7) % 3 == 2 ? audioSector(static_cast<int16_t>(i * 31)) : patternSector(i);
    track.insert(track.end(), sector.begin(), sector.end());
  }
  return track;
}

namespace {

TrackToolResult compressInto(const std::string& name, const std::string& extension, const std::string& index,
                             unsigned threads) {
  return compressTrack(std::make_unique<RawFileSource>(name), *findCompressedFormat(extension), name + extension, index, threads);
}

}  // namespace

std::string indexFileOf(const std::string& name, const std::string& extension) { return name + extension + ".index"; }

TrackToolResult compressFile(const std::string& name, const std::string& extension, unsigned threads) {
  return compressInto(name, extension, indexFileOf(name, extension), threads);
}

TrackToolResult compressFileWithTrackIndex(const std::string& name, const std::string& extension) {
  return compressInto(name, extension, name + ".track", 1);
}

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // directory_iterator promises no order, so sorting is what lets tests compare the list with a
  // fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint32_t> readIndex(const std::string& name) {
  const auto bytes = readFile(name);
  std::vector<uint32_t> entries;
  // Adding 4 to i, rather than subtracting it from the size, keeps an empty file from wrapping
  // around. One to three leftover bytes are ignored: 10 bytes give 2 entries.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    entries.push_back(uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
                      uint32_t{bytes[i + 3]} << 24);
  }
  return entries;
}

void writeIndex(const std::string& name, const std::vector<uint32_t>& entries) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : entries) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  writeFile(name, bytes);
}

}  // namespace kestrum::test
