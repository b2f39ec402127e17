#include "formats/Playlist.h"

#include <cstdlib>

#include "base/Exception.h"
#include "base/NameEndsWith.h"
#include "disc/SheetFiles.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

// Far beyond any playlist: a file this large is something else.
constexpr uint64_t kMaxPlaylistBytes = uint64_t{1} << 20;

std::string folderOf(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool isAbsolute(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  return name.size() >= 2 && name[1] == ':';  // a Windows drive letter
}

bool isFile(const std::string& name) {
  RegularFile file;
  return file.open(name);
}

// The file a line names: absolute as written; relative from the playlist's folder (also with
// Windows separators, and as a sheet's files are found by letter case).
std::string locateDisc(const std::string& playlist, const std::string& written) {
  if (isAbsolute(written)) return written;
  const std::string inFolder = folderOf(playlist) + written;
  if (isFile(inFolder)) return inFolder;
  std::string forward = written;
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  if (isFile(folderOf(playlist) + forward)) return folderOf(playlist) + forward;
  if (written.find_first_of("/\\") == std::string::npos) {
    if (std::string found = locateSheetFile(playlist, written); !found.empty()) return found;
  }
  return inFolder;
}

std::string readText(const std::string& name) {
  RegularFile file;
  if (!file.open(name)) throwError(site::playlistUnreadable, "Cannot open playlist: " + name, file.error());
  if (file.size() > kMaxPlaylistBytes) {
    throwError(site::playlistUnreadable, "Cannot open playlist: " + name,
               "it holds " + std::to_string(file.size()) + " bytes, more than a playlist of disc images ever does");
  }
  std::string text(static_cast<size_t>(file.size()), '\0');
  std::string error;
  const int64_t got = file.readAt(0, text.data(), text.size(), &error);
  if (got < 0) throwError(site::playlistUnreadable, "Cannot read playlist: " + name, error);
  text.resize(static_cast<size_t>(got));
  return text;
}

}  // namespace

bool isPlaylistName(const std::string& name) { return nameEndsWith(name, ".m3u"); }

std::vector<PlaylistDisc> playlistLines(const std::string& text) {
  std::vector<PlaylistDisc> discs;
  size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  for (size_t line = 1; start <= text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string written = text.substr(start, end - start);
    while (!written.empty() && (written.back() == '\r' || written.back() == ' ' || written.back() == '\t')) {
      written.pop_back();
    }
    const size_t first = written.find_first_not_of(" \t");
    written = first == std::string::npos ? std::string() : written.substr(first);
    if (!written.empty() && written[0] != '#') discs.push_back({written, written, line});
    start = end + 1;
  }
  return discs;
}

std::vector<PlaylistDisc> readPlaylist(const std::string& name) {
  std::vector<PlaylistDisc> discs = playlistLines(readText(name));
  if (discs.empty()) {
    throwError(site::playlistEmpty, "No disc in playlist: " + name,
               "every line is empty or a comment; write one disc image per line");
  }
  for (PlaylistDisc& disc : discs) {
    const std::string where = "Line " + std::to_string(disc.line) + " of the playlist " + name + ": " + disc.written;
    if (isPlaylistName(disc.written)) {
      throwError(site::playlistInPlaylist, "A playlist cannot name another playlist: " + disc.written, where);
    }
    disc.name = locateDisc(name, disc.written);
    RegularFile file;
    if (!file.open(disc.name)) {
      Exception e(site::playlistDiscMissing, "Cannot open disc: " + disc.name);
      e.addMessage(file.error());
      e.addMessage(where);
      throw e;
    }
  }
  return discs;
}

std::size_t playlistDiscIndex(const std::string& setting, std::size_t discCount) {
  char* end = nullptr;
  const long long number = std::strtoll(setting.c_str(), &end, 10);
  if (setting.empty() || end == setting.c_str() || number < 1 || static_cast<unsigned long long>(number) > discCount) {
    return 0;
  }
  return static_cast<std::size_t>(number - 1);
}

std::string playlistDiscLabel(std::size_t index, const std::string& discName) {
  return "Disc " + std::to_string(index + 1) + ": " + fileNameOf(discName);
}

}  // namespace kestrum
