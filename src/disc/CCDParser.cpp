/*
 * Reads a control sheet line by line, gathering number, mode and index 0 in one record until an
 * INDEX 1 line supplies the start and appends it to tracks.
 */
#include "disc/CCDParser.h"

#include "base/Exception.h"

namespace kestrum {

namespace {
// The value of an INDEX k=v line: the leading digits after the first "=", 0 without any.
long frameAfterEquals(const std::string& line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? 0 : TrackParser::leadingNumber(line.substr(eq + 1));
}
}  // namespace

void CCDParser::parse() {
  bool complete = false;
  Track record;
  const size_t dot = sheetName.rfind('.');
  // Without a dot, rfind gives npos and substr keeps the whole name.
  dataFileName = sheetName.substr(0, dot) + ".img";
  try {
    std::string line;
    while (readLine(line)) {
      const std::string word = wordAt(line, 1);
      if (word == "[TRACK") {
        record.number = static_cast<int32_t>(leadingNumber(wordAt(line, 2)));
      } else if (word.rfind("MODE=", 0) == 0) {
        record.audio = leadingNumber(word.substr(5)) == 0;  // MODE=0: audio; 1 and 2: data
      } else if (word == "INDEX" && leadingNumber(wordAt(line, 2)) == 0) {
        record.index0 = CDTime::fromFrames(static_cast<uint32_t>(frameAfterEquals(line)) + kLeadInFrames);
      } else if (word == "INDEX" && leadingNumber(wordAt(line, 2)) == 1) {
        // INDEX 1=4500 has 1=4500 as its second word, whose leading 1 picks this branch; the
        // digits after the sign give frame 4500, to which the lead-in is added.
        record.start = CDTime::fromFrames(static_cast<uint32_t>(frameAfterEquals(line)) + kLeadInFrames);
        tracks.push_back(record);
        // Keeps a track without an INDEX 0 line from inheriting the previous track's index0.
        record = Track();
        complete = true;
      }
    }
    if (!complete) throw std::ios_base::failure("end of file before any INDEX 1= line");
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& error) {
    // Once a track is complete, a standard exception only ends the reading, and the tracks
    // gathered so far stand.
    if (!complete) throwError(site::controlFileUnreadable, "Error reading cue sheet " + sheetName, error.what());
  }
}

}  // namespace kestrum
