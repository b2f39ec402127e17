#pragma once
// Cue sheets. A sheet may name several files; they form one image laid end to end in the
// order the sheet names them, and an INDEX time is a position in the file it stands under.
// This parser reads the text alone: each track's times are positions in its own file (as if
// that file began the image); CueSheetOnDisk finds and sizes the files and moves the tracks
// of later files to their place in the image.
// Known limits: only raw 2352-byte tracks (MODE1/2352, MODE2/2352, AUDIO) in BINARY files, and
// AUDIO tracks in audio files (file types WAVE, AIFF, FLAC, OGG, VORBIS, MP3); other modes and
// types are refused with a message naming the line.
#include <cstddef>
#include <string>
#include <vector>

#include "disc/TrackParser.h"

namespace kestrum {

class CueParser : public TrackParser {
 public:
  CueParser(const std::string& text, const std::string& name) : TrackParser(text, name) {}
  void parse() override;

  // The files as the sheet names them, in sheet order, and the line naming each. After a
  // fault of the text they hold the files named before it.
  const std::vector<std::string>& getFileNames() const { return fileNames; }
  const std::vector<unsigned>& getFileLines() const { return fileLines; }
  // For each file, whether the sheet names it as an audio file (decoded into CD audio
  // sectors) rather than a BINARY file of raw sectors.
  const std::vector<bool>& getAudioFiles() const { return audioFiles; }
  // True for the FILE types that name an audio file, in any letter case.
  static bool isAudioFileType(const std::string& type);
  // For each track, the files (indexes into getFileNames()) its INDEX 01 and INDEX 00 times
  // are positions in: a sheet may give INDEX 00 at the end of the file before.
  struct TrackFiles {
    size_t index1 = 0;
    size_t index0 = 0;
  };
  const std::vector<TrackFiles>& getTrackFiles() const { return trackFiles; }

 private:
  void addFile(const std::string& name, unsigned lineNumber, bool audio);

  std::vector<std::string> fileNames;
  std::vector<unsigned> fileLines;
  std::vector<bool> audioFiles;
  std::vector<TrackFiles> trackFiles;
};

}  // namespace kestrum
