#include "disc/TrackParser.h"

#include <cstdlib>
#include <utility>

#include "disc/CCDParser.h"
#include "disc/CueParser.h"
#include "base/Exception.h"
#include "platform/RegularFile.h"

namespace kestrum {

TrackParser::TrackParser(const std::string& name) : sheetName(name) {
  if (name.empty()) return;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readRegularFile(name, kMaxSheetBytes, bytes, error)) {
    if (!pathExists(name)) return;
    throwError(site::sheetUnreadable, "Cannot open file: " + name, error);
  }
  sheet.str(std::string(bytes.begin(), bytes.end()));
  sheetOpen = true;
}

TrackParser::~TrackParser() = default;

bool TrackParser::readLine(std::string& line) {
  sheet.exceptions(std::ios::badbit);
  if (!std::getline(sheet, line)) return false;
  if (atStart && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  atStart = false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string TrackParser::wordAt(const std::string& line, unsigned n) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0;
  for (unsigned word = 1;; ++word) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) return "";
    size_t end = i;
    while (end < line.size() && !blank(line[end])) ++end;
    if (word == n) return line.substr(i, end - i);
    i = end;
  }
}

long TrackParser::leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

CDTime TrackParser::parseMSF(const std::string& text) {
  const auto field = [&](size_t at) { return static_cast<uint8_t>(std::atoi(text.substr(at, 2).c_str())); };
  const uint8_t minute = field(0);
  const uint8_t second = field(3);
  const uint8_t frame = field(6);
  return CDTime(minute, second, frame);
}

void TrackParser::finalize(const CDTime& imageLength) {
  // Track numbers are two BCD digits: a host cannot be told of a hundredth track.
  if (tracks.size() > 99) {
    throwError(site::tooManyTracks, "Too many tracks: the sheet " + sheetName + " lists " + std::to_string(tracks.size()) +
                       ", a disc holds at most 99");
  }
  const CDTime total = imageLength;
  if (tracks.empty()) {
    Track whole;
    whole.start = leadIn();
    whole.length = total - leadIn();
    tracks.push_back(whole);
  } else {
    for (size_t i = 0; i < tracks.size(); ++i) {
      const CDTime& next = i + 1 < tracks.size() ? tracks[i + 1].start : total;
      if (!(tracks[i].start < next)) {
        const bool last = i + 1 == tracks.size();
        throwError(site::trackOrder,
                   "Track " + std::to_string(tracks[i].number) +
                       (last ? " starts at or after the end of the image" : " does not start before the next track"),
                   "In sheet " + sheetName);
      }
      tracks[i].length = next - tracks[i].start;
    }
  }
  for (auto& track : tracks) track.end = (track.start + track.length) - oneFrame();
  const CDTime leadOut = tracks.back().end + oneFrame();
  Track entry;
  entry.start = entry.end = entry.length = leadOut;
  tracks.insert(tracks.begin(), entry);
}

NullParser::NullParser(const std::string& imageName) : TrackParser("") { sheetName = imageName; }

namespace {
bool readable(const std::string& name) { return pathExists(name); }

// True when name ends with suffix, ignoring the case of A to Z.
bool endsWithNoCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (lower(name[name.size() - suffix.size() + i]) != lower(suffix[i])) return false;
  }
  return true;
}
}  // namespace

std::string findControlFile(const std::string& baseName) {
  if (readable(baseName + ".ccd")) return baseName + ".ccd";
  if (readable(baseName + ".CCD")) return baseName + ".CCD";
  return "";
}

std::string findCueSheet(const std::string& baseName) {
  return readable(baseName + ".cue") ? baseName + ".cue" : "";
}

StoredTrackParser::StoredTrackParser(const std::string& imageName, std::vector<Track> stored)
    : TrackParser(""), stored_(std::move(stored)) {
  sheetName = imageName;
}

namespace {

std::unique_ptr<TrackParser> cueParserWithSizes(const std::string& sheet, std::vector<uint64_t> fileSizes) {
  auto parser = std::make_unique<CueParser>(sheet);
  // An image of several files was opened from this sheet: its reader knows each file's size,
  // compressed ones included.
  if (fileSizes.size() > 1) parser->useFileSizes(std::move(fileSizes));
  return parser;
}

}  // namespace

std::unique_ptr<TrackParser> makeTrackParser(const std::string& baseName, const std::string& imageName,
                                             const std::string& openedName, std::vector<uint64_t> fileSizes) {
  if (endsWithNoCase(openedName, ".ccd")) return std::make_unique<CCDParser>(openedName);
  if (endsWithNoCase(openedName, ".cue")) return cueParserWithSizes(openedName, std::move(fileSizes));
  if (const std::string ccd = findControlFile(baseName); !ccd.empty()) return std::make_unique<CCDParser>(ccd);
  if (const std::string cue = findCueSheet(baseName); !cue.empty()) return cueParserWithSizes(cue, std::move(fileSizes));
  return std::make_unique<NullParser>(imageName);
}

}  // namespace kestrum
