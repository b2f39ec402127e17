/*
 * Sorts a file into a DiscKind by its name first, and by its bytes only when the name settles
 * nothing. A known extension returns before the file is opened here, so a damaged CHD still counts
 * as a CHD. What is left is tested in turn for being empty, an ISO image, a size of broken sectors
 * and text; a file that none of these tests claims is taken as raw sectors.
 */
#include "commands/DiscKind.h"

#include <cstring>
#include <vector>

#include "base/CDTime.h"
#include "base/NameEndsWith.h"
#include "codec/CompressedFormats.h"
#include "formats/DiscFiles.h"
#include "formats/IsoFileSource.h"
#include "platform/PathFacts.h"
#include "platform/RegularFile.h"

namespace kestrum::cli {
namespace {

bool endsWithAny(const std::string& name, std::initializer_list<const char*> extensions) {
  for (const char* extension : extensions) {
    if (nameEndsWith(name, extension)) return true;
  }
  return false;
}

// Printable text (with tabs and line ends) through the whole of the first sector.
bool looksLikeText(RegularFile& file) {
  std::vector<uint8_t> start(static_cast<size_t>(std::min<uint64_t>(file.size(), kSectorSize)));
  if (file.readAt(0, start.data(), start.size()) != static_cast<int64_t>(start.size())) return false;
  // Bytes from 0x80 up pass, so UTF-8 text counts as text. One zero byte, such as the one that
  // starts a data sector's sync pattern, ends the test.
  for (uint8_t c : start) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0x7F) return false;
  }
  return !start.empty();
}

FileKind notADisc(std::string why) { return FileKind{DiscKind::notADisc, std::move(why)}; }

}  // namespace

FileKind kindOfFile(const std::string& name) {
  if (isFolder(name)) return notADisc("a folder");
  if (nameEndsWith(name, ".m3u") || nameEndsWith(name, ".m3u8")) return notADisc("a playlist, not a disc image");
  if (endsWithAny(name, {".sbi", ".sub", ".m3s"})) return notADisc("a subchannel file, not a disc image");
  if (discfiles::isSheetName(name)) return FileKind{DiscKind::sheet, ""};
  if (nameEndsWith(name, ".chd")) return FileKind{DiscKind::chd, ""};
  if (nameEndsWith(name, ".pbp")) return FileKind{DiscKind::pbp, ""};
  if (nameEndsWith(name, ".ecm")) return FileKind{DiscKind::ecm, ""};
  if (compressedFormatOf(name)) return FileKind{DiscKind::compressed, ""};
  if (nameEndsWith(name, ".index") || nameEndsWith(name, ".track")) {
    return notADisc("the index of a compressed track, not a disc image");
  }
  if (endsWithAny(name, {".wav", ".flac", ".mp3", ".ogg", ".aif", ".aiff"})) {
    return notADisc("an audio file of a sheet's track, not a disc image of its own");
  }
  RegularFile file;
  if (!file.open(name)) return FileKind{DiscKind::raw, ""};
  const uint64_t size = file.size();
  // Has to come before the sector test, which an empty file would pass, as 0 % kSectorSize is 0.
  if (size == 0) return notADisc("an empty file, not a disc image");
  // An ISO image as the plug-in recognises one.
  if (nameEndsWith(name, ".iso") ? IsoFileSource::recognises(name) : IsoFileSource::recognisesByContent(name)) {
    return FileKind{DiscKind::iso, ""};
  }
  // With 2352-byte sectors, 4704 bytes pass and 4705 do not. A .iso file not recognised above is
  // judged here like any other.
  if (size % kSectorSize != 0) {
    return notADisc("not a disc image: its " + std::to_string(size) + " bytes are not a whole number of " +
                    std::to_string(kSectorSize) + "-byte sectors");
  }
  // Catches text whose size happens to be a whole number of sectors.
  if (looksLikeText(file)) return notADisc("text, not a disc image");
  return FileKind{DiscKind::raw, ""};
}

}  // namespace kestrum::cli
