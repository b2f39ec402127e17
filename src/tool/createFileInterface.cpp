#include "tool/createFileInterface.h"

#include <memory>
#include <utility>
#include <vector>

#include "codec/CompressedFormats.h"
#include "disc/makeTrackParser.h"
#include "image/ChdFileInterface.h"
#include "formats/DiscFiles.h"
#include "image/EcmFileInterface.h"
#include "image/FormatFileInterface.h"
#include "image/MultiFileInterface.h"
#include "image/UncompressedFileInterface.h"
#include "platform/Dialogs.h"
#include "tool/TrackTool.h"

namespace kestrum {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The position of the last "." of the file name itself (not of a folder), or npos.
size_t lastDotOfFileName(const std::string& name, size_t before = std::string::npos) {
  const size_t dot = name.rfind('.', before);
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

// From the last "." of the file name to the end; empty when the file name has none, so
// that the base name is the whole name ("game" still finds game.cue).
std::string tailFromLastDot(const std::string& name) {
  const size_t dot = lastDotOfFileName(name);
  return dot == std::string::npos ? "" : name.substr(dot);
}

std::unique_ptr<FileInterface> openPlain(const std::vector<std::string>& names) {
  auto reader = std::make_unique<UncompressedFileInterface>();
  reader->openFiles(names);
  return reader;
}

// A new, opened reader of one data file: a compressed track reader when the name ends with a
// format extension, else a plain reader.
std::unique_ptr<FileInterface> openTrackFile(const std::string& name) {
  if (const CompressedFormat* row = compressedFormatOf(name)) {
    std::unique_ptr<FileInterface> reader = makeCompressedReader(*row);
    reader->openFile(name);
    return reader;
  }
  auto reader = std::make_unique<UncompressedFileInterface>();
  reader->openFile(name);
  return reader;
}

std::unique_ptr<FileInterface> openEcm(const std::string& name) {
  auto reader = std::make_unique<EcmFileInterface>();
  reader->openFile(name);
  return reader;
}

// The files of a sheet, each raw or compressed: an all-raw disc is read as one run of bytes,
// a disc with a compressed file file by file.
std::unique_ptr<FileInterface> openSheetImage(const std::string& sheetName) {
  const std::vector<discfiles::DiscFile> files = discfiles::listDiscFiles(sheetName, true);
  // A one-file cue sheet whose data file was shrunk whole by the ECM tool.
  if (files.size() == 1 && files.front().format == ".ecm") return openEcm(files.front().path);
  bool compressed = false;
  std::vector<std::string> paths;
  for (const auto& f : files) {
    compressed = compressed || !f.format.empty();
    paths.push_back(f.path);
  }
  if (!compressed) return openPlain(paths);
  std::vector<std::unique_ptr<FileInterface>> readers;
  for (const auto& path : paths) {
    readers.push_back(openTrackFile(path));
    readers.back()->rest();  // one file's worker at a time, even while they open
  }
  auto disc = std::make_unique<MultiFileInterface>();
  disc->openReaders(std::move(readers));
  return disc;
}

// From the "." before the format extension (game.bin.ebz: .bin.ebz); a name with no such
// "." (track.ebz) gives the format extension alone.
std::string compressedTail(const std::string& name, const std::string& formatExtension) {
  const size_t at = name.size() - formatExtension.size();
  const size_t dot = at == 0 ? std::string::npos : lastDotOfFileName(name, at - 1);
  return name.substr(dot == std::string::npos ? at : dot);
}

}  // namespace

std::unique_ptr<TrackParser> makeTrackParserFor(const std::string& baseName, const FileInterface& reader,
                                                const std::string& openedName) {
  std::vector<Track> stored = reader.imageTracks();
  if (!stored.empty()) return std::make_unique<StoredTrackParser>(reader.getFileName(), std::move(stored));
  return makeTrackParser(baseName, reader.getFileName(), openedName, reader.fileSizes());
}

bool endsWithNoCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  const size_t offset = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (lowerAscii(name[offset + i]) != lowerAscii(suffix[i])) return false;
  }
  return true;
}

std::unique_ptr<FileInterface> createFileInterface(const std::string& name, std::string& extension) {
  // Compressed tracks are tested here first, in the order of their table.
  for (const auto& row : kCompressedFormats) {
    if (!endsWithNoCase(name, row.extension())) continue;
    // From the "." before the format extension (game.bin.ebz: .bin.ebz); a name with no
    // such "." (track.ebz) gives the format extension alone.
    const size_t at = name.size() - std::string(row.extension()).size();
    const size_t dot = at == 0 ? std::string::npos : lastDotOfFileName(name, at - 1);
    extension = name.substr(dot == std::string::npos ? at : dot);
    std::unique_ptr<CompressedFileInterface> reader = makeCompressedReader(row);
    reader->openFile(name);
    return reader;
  }
  // Whole images shrunk by the ECM tool (game.bin.ecm: extension .bin.ecm).
  if (endsWithNoCase(name, ".ecm")) {
    extension = compressedTail(name, ".ecm");
    return openEcm(name);
  }
  if (endsWithNoCase(name, ".chd")) {
    extension = name.substr(name.size() - 4);
    auto reader = std::make_unique<ChdFileInterface>();
    reader->openFile(name);
    return reader;
  }
  if (endsWithNoCase(name, ".ccd")) {
    extension = name.substr(name.size() - 4);
    return openSheetImage(name);
  }
  if (endsWithNoCase(name, ".cue")) {
    extension = name.substr(name.size() - 4);
    return openSheetImage(name);
  }
  if (endsWithNoCase(name, ".iso")) {
    dialogs().message(
        "This plugin does not support ISO-9660 images. If this is a binary image, rename it with a \".bin\" "
        "extension.");
  }
  extension = tailFromLastDot(name);
  return openPlain({name});
}

}  // namespace kestrum
