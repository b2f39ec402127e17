#include "ChdTracks.h"

#include <cstdio>

namespace kestrum::cli {

std::vector<ChdTrackFile> chdTrackFiles(ChdFileInterface& image, const std::string& chdName) {
  const size_t slash = chdName.find_last_of("/\\");
  const size_t first = slash == std::string::npos ? 0 : slash + 1;
  const std::string base = chdName.substr(first, chdName.size() - 4 - first);
  std::vector<ChdTrackFile> files;
  uint32_t frame = kLeadInFrames;
  for (const auto& track : image.chdFile().tracks()) {
    char number[8];
    std::snprintf(number, sizeof(number), "%02d", track.number);
    files.push_back(ChdTrackFile{track, base + " (Track " + number + ").bin", frame});
    frame += track.frames;
  }
  return files;
}

bool readChdTrack(ChdFileInterface& image, const ChdTrackFile& file, const std::function<bool(const uint8_t*)>& take) {
  for (uint32_t i = 0; i < file.track.frames; ++i) {
    image.seek(CDTime::fromFrames(file.firstFrame + i));
    if (!take(image.getBuffer())) return false;
  }
  return true;
}

}  // namespace kestrum::cli
