/*
 * Supplies the line and word reading that sheet parsers share, and turns raw track starts into a
 * finished table. The work has two steps: parse fills tracks in order, then finalize, given the
 * image's length, derives the rest. A list that parse leaves empty becomes one track over the
 * whole image.
 */
#include "disc/TrackParser.h"

#include <cstdlib>
#include <utility>

#include "base/Exception.h"

namespace kestrum {

TrackParser::TrackParser(const std::string& text, const std::string& name) : sheet(text), sheetName(name) {}

TrackParser::~TrackParser() = default;

bool TrackParser::readLine(std::string& line) {
  // With badbit alone enabled, running out of text sets failbit and eofbit without throwing, and
  // the function returns false.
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

void refuseTooManyTracks(const std::string& source, size_t count) {
  throwError(site::tooManyTracks, "Too many tracks: " + source + " lists " + std::to_string(count) +
                                      ", a disc holds at most " + std::to_string(kMaxTracks));
}

long TrackParser::leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

CDTime TrackParser::parseMSF(const std::string& text) {
  // Fields sit at offsets 0, 3 and 6, so "12:34:56" gives 12, 34 and 56. A six-character text
  // leaves the last field empty, which atoi reads as 0.
  const auto field = [&](size_t at) { return static_cast<uint8_t>(std::atoi(text.substr(at, 2).c_str())); };
  const uint8_t minute = field(0);
  const uint8_t second = field(3);
  const uint8_t frame = field(6);
  return CDTime(minute, second, frame);
}

// Run once, after parse: a second run would take the lead-out for a track. In frames, starts 150
// and 1150 with the image ending at 2150 give lengths of 1000, ends 1149 and 2149, and a lead-out
// at 2150.
void TrackParser::finalize(const CDTime& imageLength) {
  if (tracks.size() > kMaxTracks) refuseTooManyTracks("the sheet " + sheetName, tracks.size());
  const CDTime total = imageLength;
  if (tracks.empty()) {
    Track whole;
    whole.start = leadIn();
    whole.length = total - leadIn();
    tracks.push_back(whole);
  } else {
    for (size_t i = 0; i < tracks.size(); ++i) {
      const CDTime& next = i + 1 < tracks.size() ? tracks[i + 1].start : total;
      // Strictly less, so a listed track has at least one frame.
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
  // Inserted after the loop above, which would otherwise overwrite the lead-out's end.
  tracks.insert(tracks.begin(), entry);
}

NullParser::NullParser(const std::string& imageName) : TrackParser("", imageName) {}

StoredTrackParser::StoredTrackParser(const std::string& imageName, std::vector<Track> stored)
    : TrackParser("", imageName), stored_(std::move(stored)) {}

}  // namespace kestrum
