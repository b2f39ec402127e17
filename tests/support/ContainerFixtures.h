#pragma once
// Compressed tracks made at test time.
#include <cstdint>
#include <string>
#include <vector>

#include "tool/TrackTool.h"

namespace kestrum::test {

struct FormatCase {
  const char* extension;
  uint32_t sectorsPerBlock;
};
// Every format of the table (codec/CompressedFormats.h), in its order: the program's five
// and any row a test added.
std::vector<FormatCase> formatCases();
// The format of that extension (".ez").
FormatCase formatCase(const std::string& extension);

// count sectors: runs of pattern sectors (distinct data) and CD audio, so every block mixes both.
std::vector<uint8_t> mixedTrack(uint32_t count);
// The index the tool writes beside a compressed track today: name + extension + ".index".
std::string indexFileOf(const std::string& name, const std::string& extension);
// Compresses the raw track `name` into name + extension and its index with the tool's driver.
TrackToolResult compressFile(const std::string& name, const std::string& extension, unsigned threads = 1);
// The same with the older index name, name + ".track", that readers still find.
TrackToolResult compressFileWithTrackIndex(const std::string& name, const std::string& extension);
// The names in a folder, sorted.
std::vector<std::string> listFolder(const std::string& folder);
// The index entries of an index file.
std::vector<uint32_t> readIndex(const std::string& name);
void writeIndex(const std::string& name, const std::vector<uint32_t>& entries);

}  // namespace kestrum::test
