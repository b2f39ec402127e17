#pragma once
// The tracks of a CHD image as `kestrum decompress` writes them: one file per track,
// "NAME (Track NN).bin" (NAME the CHD's name without folder and extension), holding the
// track's sectors in order, its stored pregap included. `kestrum hash` hashes the same.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/ChdFileInterface.h"

namespace kestrum::cli {

struct ChdTrackFile {
  chd::ChdTrack track;
  std::string fileName;  // without folder
  uint32_t firstFrame;   // disc time of its first sector, in frames
};

// The track files of an opened CHD image named chdName, in disc order.
std::vector<ChdTrackFile> chdTrackFiles(ChdFileInterface& image, const std::string& chdName);

// Hands each sector of the track (2352 bytes) to take, in order. Stops and answers false as
// soon as take answers false.
bool readChdTrack(ChdFileInterface& image, const ChdTrackFile& file, const std::function<bool(const uint8_t*)>& take);

}  // namespace kestrum::cli
