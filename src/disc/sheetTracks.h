#pragma once
// The finished track list of a disc (entry 0 the lead-out, entry n track n) from what its
// image was opened with: the sheet's text, read once by whoever found the sheet, or the
// tracks the image stores itself, or neither (one data track over the whole disc).
#include <cstdint>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "disc/Track.h"

namespace kestrum {

struct SheetOfDisc {
  std::string name;  // the sheet's file name; empty when the disc has no sheet
  std::string text;  // its whole text
};

// imageName: the file read, for a bare image's messages. fileBytes: the restored sizes in
// bytes of the disc's files in order, as the sheet names them; a cue sheet of several files
// lays its tracks out by them (one file, or sizes not given: the sheet's files are sized on
// disk). stored: the tracks an image stores (number and INDEX 01 start), used when not empty.
// discLength: the first disc time after the disc's last sector.
std::vector<Track> sheetTracks(const SheetOfDisc& sheet, const std::string& imageName,
                               const std::vector<uint64_t>& fileBytes, const std::vector<Track>& stored,
                               const CDTime& discLength);

}  // namespace kestrum
