#include "image/createFileInterface.h"

#include <memory>

#include "disc/CueParser.h"
#include "image/BZIndexFileInterface.h"
#include "image/ECMIndexFileInterface.h"
#include "image/LZMAIndexFileInterface.h"
#include "image/LZOIndexFileInterface.h"
#include "image/UncompressedFileInterface.h"
#include "image/ZTableFileInterface.h"
#include "platform/Dialogs.h"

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

std::unique_ptr<FileInterface> openCueImage(const std::string& sheetName) {
  CueParser sheet(sheetName);
  sheet.parse();
  std::vector<std::string> files = sheet.getDataFiles();
  if (files.empty()) {
    // No FILE line: the first line names the data file, joined to the sheet's folder.
    std::string data = sheet.getDataFileName();
    if (data.find_first_of("/\\") == std::string::npos) {
      size_t slash = sheetName.rfind('/');
      if (slash == std::string::npos) slash = sheetName.rfind('\\');
      if (slash != std::string::npos) data = sheetName.substr(0, slash + 1) + data;
    }
    files.push_back(data);
  } else if (CueParser::locate(sheetName, sheet.getDataFileName()).empty()) {
    sheet.reportMissingFile(0);
  }
  return openPlain(files);
}

}  // namespace

bool endsWithNoCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  const size_t offset = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (lowerAscii(name[offset + i]) != lowerAscii(suffix[i])) return false;
  }
  return true;
}

std::unique_ptr<FileInterface> createFileInterface(const std::string& name, std::string& extension) {
  // Compressed tracks (.ebz, .elzma, .secm, .elzo, .ez) are tested here first, in that order.
  struct CompressedRow {
    const char* extension;
    std::unique_ptr<FileInterface> (*make)();
  };
  static const CompressedRow compressedRows[] = {
      {".ebz", [] { return std::unique_ptr<FileInterface>(new BZIndexFileInterface); }},
      {".elzma", [] { return std::unique_ptr<FileInterface>(new LZMAIndexFileInterface); }},
      {".secm", [] { return std::unique_ptr<FileInterface>(new ECMIndexFileInterface); }},
      {".elzo", [] { return std::unique_ptr<FileInterface>(new LZOIndexFileInterface); }},
      {".ez", [] { return std::unique_ptr<FileInterface>(new ZTableFileInterface); }},
  };
  for (const auto& row : compressedRows) {
    if (!endsWithNoCase(name, row.extension)) continue;
    // From the "." before the format extension (game.bin.ebz: .bin.ebz); a name with no
    // such "." (track.ebz) gives the format extension alone.
    const size_t at = name.size() - std::string(row.extension).size();
    const size_t dot = at == 0 ? std::string::npos : lastDotOfFileName(name, at - 1);
    extension = name.substr(dot == std::string::npos ? at : dot);
    std::unique_ptr<FileInterface> reader = row.make();
    reader->openFile(name);
    return reader;
  }
  if (endsWithNoCase(name, ".ccd")) {
    extension = name.substr(name.size() - 4);
    return openPlain({name.substr(0, name.size() - 4) + ".img"});
  }
  if (endsWithNoCase(name, ".cue")) {
    extension = name.substr(name.size() - 4);
    return openCueImage(name);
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
