#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/TrackParser.h"

namespace kestrum {

// The parser for the image whose name without extension is baseName: the sheet itself when
// the image was opened by a cue sheet's or control file's name (openedName, any letter case),
// else control file first, then cue sheet, else a bare image named imageName (the reader's file).
// The sheet's text is read here. fileSizes are the sizes in bytes of the image's files as its
// reader serves them (a compressed file restored), which a sheet of several files needs when
// some of them are compressed.
std::unique_ptr<TrackParser> makeTrackParser(const std::string& baseName, const std::string& imageName,
                                             const std::string& openedName = "",
                                             std::vector<uint64_t> fileSizes = {});

}  // namespace kestrum
