#include "disc/CCDParser.h"

#include "base/Exception.h"

namespace kestrum {

void CCDParser::parse() {
  if (!sheet.is_open()) return;
  bool complete = false;
  Track record;
  const size_t dot = sheetName.rfind('.');
  dataFileName = sheetName.substr(0, dot) + ".img";
  try {
    std::string line;
    while (readLine(line)) {
      const std::string word = wordAt(line, 1);
      if (word == "[TRACK") {
        record.number = static_cast<int32_t>(leadingNumber(wordAt(line, 2)));
      } else if (word == "INDEX" && leadingNumber(wordAt(line, 2)) == 1) {
        const size_t eq = line.find('=');
        const long v = eq == std::string::npos ? 0 : leadingNumber(line.substr(eq + 1));
        record.start = CDTime::fromFrames(static_cast<uint32_t>(v) + kLeadInFrames);
        tracks.push_back(record);
        record = Track();
        complete = true;
      }
    }
    if (!complete) throw std::ios_base::failure("end of file before any INDEX 1= line");
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& error) {
    if (!complete) reportAndThrow("Error reading cue sheet " + sheetName, error.what(), "TrackParser", 260);
  }
}

}  // namespace kestrum
