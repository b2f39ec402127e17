#pragma once
// Builds the track list (table of contents) from the sheet beside an image: a CloneCD
// control file, a cue sheet, or nothing for a bare image.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "disc/Track.h"

namespace kestrum {

class TrackParser {
 public:
  // Reads the sheet (when the name is not empty and a file has that name). A sheet that
  // exists but cannot be read, is not a regular file or is absurdly large is an error.
  explicit TrackParser(const std::string& sheetName);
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

  std::istringstream sheet;  // the whole sheet, read at construction
  bool sheetOpen = false;    // false when no sheet of that name exists
  bool atStart = true;       // no line read yet
  std::string sheetName;
  std::string dataFileName;
  std::vector<Track> tracks;
};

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

// The largest sheet read: far beyond any real one.
constexpr uint64_t kMaxSheetBytes = uint64_t{1} << 20;

// A companion is used when something has its name; opening it then says what is wrong
// with it (a folder, a FIFO, no permission), rather than skipping it in silence.
std::string findControlFile(const std::string& baseName);
std::string findCueSheet(const std::string& baseName);

// The parser for the image whose name without extension is baseName: the sheet itself when
// the image was opened by a cue sheet's or control file's name (openedName, any letter case),
// else control file first, then cue sheet, else a bare image named imageName (the reader's file).
// fileSizes are the sizes in bytes of the image's files as its reader serves them (a compressed
// file restored), which a sheet of several files needs when some of them are compressed.
std::unique_ptr<TrackParser> makeTrackParser(const std::string& baseName, const std::string& imageName,
                                             const std::string& openedName = "",
                                             std::vector<uint64_t> fileSizes = {});

}  // namespace kestrum
