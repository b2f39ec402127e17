#pragma once
// The tracks of a CHD image as `kestrum decompress` writes them, named as Redump names a
// disc's files (NAME the CHD's name without folder and extension): "NAME.bin" for a disc of
// one track, else "NAME (Track N).bin", N of two digits on a disc of ten tracks or more;
// each holds the track's sectors in order, its stored pregap included. The sheet NAME.cue
// is written as Redump writes it, with CR LF line ends, so that a disc restored from a CHD
// made from Redump's files gets Redump's sheet byte for byte. `kestrum hash` hashes the same.
// A CHD of one MODE1 track (chdman createcd of an ISO image) is restored as the ISO image
// "NAME.iso", the 2048 bytes of data of each sector, with no sheet.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "formats/ChdSource.h"

namespace kestrum::cli {

struct ChdTrackFile {
  chd::ChdTrack track;
  std::string fileName;  // without folder
  uint32_t firstFrame;   // disc time of its first sector, in frames
};

// The track files of an opened CHD image named chdName, in disc order.
std::vector<ChdTrackFile> chdTrackFiles(const ChdSource& image, const std::string& chdName);

// True for the one track file of a CHD made from an ISO image.
bool isIsoImage(const std::vector<ChdTrackFile>& files);

// The text of the sheet of those files.
std::string chdSheetText(const std::vector<ChdTrackFile>& files);

// Hands each sector of the track (2352 bytes) to take, in order. Stops and answers false as
// soon as take answers false.
// image: the CHD's source, or a reader of it (tool/ParallelReadSource.h).
bool readChdTrack(SectorSource& image, const ChdTrackFile& file, const std::function<bool(const uint8_t*)>& take);

}  // namespace kestrum::cli
