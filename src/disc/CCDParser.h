#pragma once
// CloneCD control files: [TRACK n] sections and their INDEX 1=v lines, v being the sector
// number counted from the image's first sector. The data file is the control file's name
// with ".img". Reads the text alone.
#include "disc/TrackParser.h"

namespace kestrum {

class CCDParser : public TrackParser {
 public:
  CCDParser(const std::string& text, const std::string& name) : TrackParser(text, name) {}
  void parse() override;
};

}  // namespace kestrum
