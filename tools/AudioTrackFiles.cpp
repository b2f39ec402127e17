/*
 * Turns cue sheet text into other cue sheet text and works out the file names that go with it;
 * nothing here writes to disk. sheetWithFileLines walks the text line by line and lets a callback
 * replace FILE lines, and sheetWithRawTracks is that walk with a callback naming raw tracks.
 * audioOnlyFiles instead has CueParser read the whole sheet, as it needs to know which tracks lie
 * in which file. The two marker functions undo each other.
 */
#include "AudioTrackFiles.h"

#include <cctype>

#include "disc/CueParser.h"
#include "disc/TrackParser.h"

namespace kestrum::cli {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The file named by a FILE line and its type: between the first and the last quote, else the
// second word; the type is the word after it.
void fileLineParts(const std::string& line, std::string& name, std::string& type) {
  const size_t first = line.find('"');
  const size_t last = line.rfind('"');
  // A lone quote has first equal to last and falls to the word split; searching from both ends
  // keeps quotes inside a name.
  if (first != std::string::npos && last > first) {
    name = line.substr(first + 1, last - first - 1);
    type = TrackParser::wordAt(line.substr(last + 1), 1);
  } else {
    name = TrackParser::wordAt(line, 2);
    type = TrackParser::wordAt(line, 3);
  }
}

}  // namespace

std::string rawTrackNameOf(const std::string& audioFile) {
  const size_t slash = audioFile.find_last_of("/\\");
  const size_t dot = audioFile.rfind('.');
  // A dot in a folder's name is no extension: "v1.0/Track" gives "v1.0/Track.bin".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? audioFile.substr(0, dot) : audioFile) + ".bin";
}

// Drops the last four characters without looking at them, so the name must end in an extension of
// that length: "Game.cue" gives "Game (bin).cue".
std::string rawTrackSheetNameOf(const std::string& sheetName) {
  return sheetName.substr(0, sheetName.size() - 4) + " (bin).cue";
}

std::string sheetWithFileLines(
    const std::string& sheetText,
    const std::function<std::optional<std::string>(const std::string& name, const std::string& type)>& newLine) {
  std::string out;
  for (size_t at = 0; at < sheetText.size();) {
    size_t end = sheetText.find('\n', at);
    // The line takes its newline with it; a last line without one ends with the text.
    end = end == std::string::npos ? sheetText.size() : end + 1;
    std::string line = sheetText.substr(at, end - at);
    at = end;
    std::string lineEnd;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      lineEnd.insert(lineEnd.begin(), line.back());
      line.pop_back();
    }
    // A byte order mark before the first line stays before it.
    const std::string mark = line.rfind("\xEF\xBB\xBF", 0) == 0 ? line.substr(0, 3) : "";
    const std::string bare = line.substr(mark.size());
    std::string name;
    std::string type;
    if (upper(TrackParser::wordAt(bare, 1)) == "FILE") fileLineParts(bare, name, type);
    // The name stays empty for other lines and for FILE lines that give none, so newLine is not
    // asked about them.
    if (!name.empty()) {
      if (const std::optional<std::string> replaced = newLine(name, type)) {
        line = mark + bare.substr(0, bare.find_first_not_of(" \t")) + *replaced;
      }
    }
    out += line + lineEnd;
  }
  return out;
}

std::string sheetWithRawTracks(const std::string& sheetText) {
  return sheetWithFileLines(sheetText, [](const std::string& name, const std::string& type) -> std::optional<std::string> {
    if (!CueParser::isAudioFileType(type)) return std::nullopt;
    return "FILE \"" + rawTrackNameOf(name) + "\" BINARY";
  });
}

std::vector<bool> audioOnlyFiles(const std::string& sheetName, const std::string& sheetText) {
  CueParser sheet(sheetText, sheetName);
  sheet.parse();
  std::vector<int> tracks(sheet.getFileNames().size(), 0);
  std::vector<bool> audio(sheet.getFileNames().size(), true);
  for (size_t t = 0; t < sheet.getTracks().size(); ++t) {
    const size_t file = sheet.getTrackFiles()[t].index1;
    // A track whose file index is outside the list counts for no file.
    if (file >= tracks.size()) continue;
    ++tracks[file];
    if (!sheet.getTracks()[t].audio) audio[file] = false;
  }
  // Entries start as true, so a file in which no track starts must be turned to false here.
  for (size_t f = 0; f < audio.size(); ++f) audio[f] = audio[f] && tracks[f] > 0;
  return audio;
}

std::string withFlacMarker(const std::string& sheetText) {
  const bool crlf = sheetText.find("\r\n") != std::string::npos;
  return std::string(kFlacSheetMarker) + (crlf ? "\r\n" : "\n") + sheetText;
}

bool hasFlacMarker(const std::string& sheetText, std::string* unmarked) {
  const std::string marker = kFlacSheetMarker;
  if (sheetText.compare(0, marker.size(), marker) != 0) return false;
  size_t end = marker.size();
  if (end < sheetText.size() && sheetText[end] == '\r') ++end;
  // At most one line end goes, so blank lines that opened the sheet survive; unmarked is left
  // untouched when the marker is absent.
  if (end < sheetText.size() && sheetText[end] == '\n') ++end;
  if (unmarked) *unmarked = sheetText.substr(end);
  return true;
}

}  // namespace kestrum::cli
