#pragma once
// What `kestrum info` tells of a disc, gathered once from the disc as the plug-in opens it:
// its kind, files, tracks and the file behind each track. InfoCommand prints it as lines or
// as JSON.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "disc/Track.h"

namespace kestrum {
class Disc;
}

namespace kestrum::cli {

struct DescribedFile {
  std::string name;
  std::string format;  // SectorSource::formatName: "raw", ".ez", "CHD", "audio file", ...
  uint64_t restoredBytes = 0;
  uint64_t storedBytes = 0;  // its size on disk
  std::string index;         // a compressed track's index file, else ""
  uint32_t blocks = 0, blockSectors = 0;  // a compressed track's or a PBP disc's, else 0
  std::string checksumNote;  // a format that carries no checksum, else ""
  uint32_t firstSector = 0, sectors = 0;  // where it lies on the disc
};

struct DescribedChd {
  uint32_t hunks = 0, hunkBytes = 0, framesPerHunk = 0;
  std::string codecs;
};

struct DiscDescription {
  std::string image;  // the name it was given by
  std::string kind;   // ImageKindWords
  // Opened through a sheet that names a file that is not raw: each file's format and
  // restored size are told, and the file behind each track.
  bool sheetOfDataFiles = false;
  std::string sheet;  // the sheet that describes the disc when it is not the image's one file, else ""
  CDTime length;
  uint32_t sectors = 0;
  std::optional<DescribedChd> chd;
  std::vector<DescribedFile> files;
  std::vector<Track> tracks;           // entry 0 the lead-out, entry n track n
  std::vector<std::ptrdiff_t> trackFile;  // per entry of tracks: the file holding its first sector, -1 none
};

// Opens the disc once (no read-ahead: nothing of it is read but what its open reads) and
// gathers what it is. disc: the disc of a PBP of several discs (from 0). Raises Exception as
// Disc::open does.
DiscDescription describeDisc(const std::string& name, std::size_t disc = 0);

}  // namespace kestrum::cli
