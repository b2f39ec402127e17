#pragma once
// Builds the track list (table of contents) from the sheet beside an image: a CloneCD
// control file, a cue sheet, or nothing for a bare image. A parser reads the sheet's text
// only: the image opening finds and reads the sheet once (formats/openImage), sheetTracks picks
// the parser, and CueSheetOnDisk finds and sizes the
// files a cue sheet names (disc/SheetFiles.h holds the lookups).
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "disc/Track.h"

namespace kestrum {

class TrackParser {
 public:
  // text is the whole sheet; name names it in messages (and, for a control file, gives
  // the name of its image).
  TrackParser(const std::string& text, const std::string& name);
  virtual ~TrackParser();
  TrackParser(const TrackParser&) = delete;
  TrackParser& operator=(const TrackParser&) = delete;

  // Reads the sheet into the raw track list (number and start of each track).
  virtual void parse() = 0;
  // Completes lengths and ends, and puts the lead-out entry in front. imageLength is the
  // reader's length: the first disc time after the image.
  void finalize(const CDTime& imageLength);

  std::vector<Track> getTracks() const { return tracks; }
  std::string getDataFileName() const { return dataFileName; }
  const std::string& getSheetName() const { return sheetName; }

  // The n-th word of the line (n from 1); words are separated by spaces and tabs.
  static std::string wordAt(const std::string& line, unsigned n);
  // mm:ss:ff read at fixed positions; throws std::out_of_range for a text under 6 characters.
  static CDTime parseMSF(const std::string& text);
  // Leading decimal digits (after optional white space); 0 when there are none.
  static long leadingNumber(const std::string& text);

 protected:
  // Reads the next line into line (a trailing CR removed, and a UTF-8 byte order mark at
  // the start of the sheet); false at the end of the sheet. Read errors other than the end
  // of the file throw std::ios_base::failure.
  bool readLine(std::string& line);

  std::istringstream sheet;  // the whole sheet
  bool atStart = true;       // no line read yet
  std::string sheetName;
  std::string dataFileName;
  std::vector<Track> tracks;
};

// Track numbers are two BCD digits: a host cannot be told of a hundredth track.
constexpr size_t kMaxTracks = 99;

// Raises the error for a track list longer than kMaxTracks; source names what lists the
// tracks ("the sheet game.cue").
[[noreturn]] void refuseTooManyTracks(const std::string& source, size_t count);

// A bare image: no sheet, one track covering the whole image.
class NullParser : public TrackParser {
 public:
  explicit NullParser(const std::string& imageName);
  void parse() override {}
};

// An image that holds its own track list (a CHD): the image is its own sheet, and the
// list (number and INDEX 01 start of each track) comes with it.
class StoredTrackParser : public TrackParser {
 public:
  StoredTrackParser(const std::string& imageName, std::vector<Track> stored);
  void parse() override { tracks = stored_; }

 private:
  std::vector<Track> stored_;
};

}  // namespace kestrum
