/*
 * Lists a source's data file and, for a compressed track, its index, unless that is a .track index
 * another compressed copy may still need.
 */
#include "tool/SourceFiles.h"

#include "codec/CompressedFormats.h"
#include "formats/CompressedTrackSource.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
  // The size test comes first, since the subtraction would wrap for a text shorter than tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether another format's data file of the raw track `raw` is there, which may read the
// shared index.
bool otherCopyBeside(const std::string& raw, const std::string& dataName) {
  for (const CompressedFormat* row : compressedCopyOrder()) {
    const std::string other = raw + row->extension();
    if (other != dataName && pathExists(other)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> filesOfSource(const SectorSource& source) {
  std::vector<std::string> files{source.fileName()};
  const auto* track = dynamic_cast<const CompressedTrackSource*>(&source);
  if (!track) return files;
  const std::string& index = track->indexFileName();
  if (endsWith(index, ".track")) {
    // Drops the six characters of ".track": game.bin.track gives game.bin, to which each format's
    // extension is then added.
    const std::string raw = index.substr(0, index.size() - 6);
    if (otherCopyBeside(raw, source.fileName())) return files;
  }
  files.push_back(index);
  return files;
}

}  // namespace kestrum
