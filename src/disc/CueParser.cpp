#include "disc/CueParser.h"

#include <cctype>
#include <stdexcept>

#include "base/Exception.h"

namespace kestrum {

namespace {

// Keywords, file types and track modes are read in any letter case.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The name of a FILE line: between the first and the last double quote, else the second word.
std::string fileLineName(const std::string& line) {
  const size_t first = line.find('"');
  const size_t last = line.rfind('"');
  if (first != std::string::npos && last > first) return line.substr(first + 1, last - first - 1);
  return TrackParser::wordAt(line, 2);
}

std::string fileLineType(const std::string& line) {
  const size_t last = line.rfind('"');
  if (last != std::string::npos && line.find('"') < last) return TrackParser::wordAt(line.substr(last + 1), 1);
  return TrackParser::wordAt(line, 3);
}

}  // namespace

bool CueParser::isAudioFileType(const std::string& type) {
  // WAVE is the type of every audio file in the format's own definition; sheets in the wild
  // name the others by their own types.
  static const char* const kAudioTypes[] = {"WAVE", "AIFF", "FLAC", "OGG", "VORBIS", "MP3"};
  const std::string upperType = upper(type);
  for (const char* audioType : kAudioTypes) {
    if (upperType == audioType) return true;
  }
  return false;
}

void CueParser::addFile(const std::string& name, unsigned lineNumber, bool audio) {
  // A FILE line that repeats the file before it goes on in the same file.
  if (!fileNames.empty() && name == fileNames.back()) return;
  fileNames.push_back(name);
  fileLines.push_back(lineNumber);
  audioFiles.push_back(audio);
}

void CueParser::parse() {
  bool complete = false;
  Track record;
  unsigned lineNumber = 0;
  const auto refuse = [&](const std::string& what) {
    throwError(site::cueSheetLineRefused, what, "On line " + std::to_string(lineNumber) + " of the cue sheet " + sheetName);
  };
  // The time of a PREGAP or INDEX line; a text too short is an error wherever it stands.
  const auto timeAt = [&](const std::string& line, unsigned n) {
    const std::string text = wordAt(line, n);
    if (text.size() < 6) refuse("Time text \"" + text + "\" is too short: expected mm:ss:ff");
    return parseMSF(text);
  };
  // Times under a FILE line count from that file's first sector.
  const auto inFile = [](const CDTime& t) { return leadIn() + t; };
  const auto currentFile = [&]() -> size_t { return fileNames.empty() ? 0 : fileNames.size() - 1; };
  TrackFiles files;
  try {
    std::string line;
    if (!readLine(line)) throw std::ios_base::failure("end of file before the first line");
    ++lineNumber;
    complete = true;
    // The first line names the data file, whatever it says.
    const size_t first = line.find('"');
    const size_t last = line.rfind('"');
    if (first == std::string::npos) {
      dataFileName = line;
    } else {
      dataFileName = last > first ? line.substr(first + 1, last - first - 1) : line.substr(first + 1);
    }
    do {
      const std::string word = upper(wordAt(line, 1));
      if (word == "FILE") {
        const std::string type = fileLineType(line);
        const bool audio = isAudioFileType(type);
        if (!type.empty() && upper(type) != "BINARY" && !audio) {
          refuse("Unsupported file type " + type +
                 ": only BINARY files and audio files (WAVE, AIFF, FLAC, OGG, VORBIS, MP3) can be served");
        }
        addFile(fileLineName(line), lineNumber, audio);
        if (fileNames.size() == 1) dataFileName = fileNames.front();
      } else if (word == "TRACK") {
        record.number = static_cast<int32_t>(leadingNumber(wordAt(line, 2)));
        complete = false;
        const std::string mode = upper(wordAt(line, 3));
        record.audio = mode == "AUDIO";
        if (!mode.empty() && mode != "AUDIO" && mode != "MODE1/2352" && mode != "MODE2/2352") {
          refuse("Unsupported track mode " + mode + ": only MODE1/2352, MODE2/2352 and AUDIO tracks can be served");
        }
      } else if (word == "PREGAP") {
        // Sectors the image does not hold: the time is checked, but it moves no track.
        timeAt(line, 2);
      } else if (word == "INDEX") {
        const long index = leadingNumber(wordAt(line, 2));
        if (index == 0) {
          record.index0 = inFile(timeAt(line, 3));
          files.index0 = currentFile();
        }
        if (index == 1) {
          if (!record.audio && !audioFiles.empty() && audioFiles.back()) {
            refuse("Track " + std::to_string(record.number) + " is a data track in the audio file " +
                   fileNames.back() + ": an audio file holds AUDIO tracks only");
          }
          record.start = inFile(timeAt(line, 3));
          files.index1 = currentFile();
          tracks.push_back(record);
          trackFiles.push_back(files);
          record = Track();
          files = TrackFiles();
          complete = true;
        }
      }
      if (!readLine(line)) break;
      ++lineNumber;
    } while (true);
    if (!complete) throw std::ios_base::failure("end of file before the INDEX 01 line of the last track");
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& error) {
    if (!complete) throwError(site::cueSheetUnreadable, "Error reading cue sheet " + sheetName, error.what());
  }
}

}  // namespace kestrum
