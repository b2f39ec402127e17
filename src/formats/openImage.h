#pragma once
// Opening an image by its name: a table of image kinds, each a way to recognise a name and a
// way to open it, tried in order (playlist, PBP, compressed tracks, whole-image .ecm, CHD, CloneCD
// control file, cue sheet, .iso, then anything else as a raw image). The sheet that describes the disc
// is found and read here, once.
#include <memory>
#include <string>
#include <vector>

#include "formats/ImageSettings.h"
#include "formats/SectorSource.h"

namespace kestrum {

struct OpenedImage {
  std::vector<std::unique_ptr<SectorSource>> sources;  // the disc's files end to end
  std::string sheetName;  // the sheet that describes the disc, "" when none (bare image, CHD)
  std::string sheetText;  // its whole text, read once here
  std::string baseName;   // the image's name less its extension(s): where .sub/.sbi/.m3s are looked for
  // Opened through a playlist: the files of its discs, and the one open (0 for the first).
  // A PBP of several discs fills them too (its own name once per disc).
  std::vector<std::string> playlistDiscs;
  std::size_t playlistDisc = 0;
};

// Opens the image: a playlist's disc (settings.playlistDisc) as that disc's image, a sheet's files each as a source of its kind (raw, compressed, whole-image
// .ecm), any other image as one source. A bare image, compressed track or .ecm takes the
// control file, else the cue sheet, found beside it by base name. Extensions are matched
// without regard to the case of A to Z. Raises Exception naming the file and what is wrong.
OpenedImage openImage(const std::string& name, const ImageSettings& settings = {});

// The kinds of image in the order they are tried, by a name for each (for tests and the tool):
// "playlist", "pbp", "compressed track", "ecm image", "chd", "control file", "cue sheet", "iso", "raw image".
const char* imageKindOf(const std::string& name);

// The file choosers' pattern for images, from the table of kinds and that of compressed formats:
// "Common image files (*.{cue,ccd,bin,img,bwi,chd,ecm,secm,elzo,ez,ebz,elzma,m3u,pbp})".
std::string imageFilePattern();

}  // namespace kestrum
