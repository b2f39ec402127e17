#pragma once
// A CHD version 5 file of a CD, as chdman createcd writes it: the header, the hunk map
// (decoded once at open), the track list from the metadata, and the hunks, restored on
// demand with a cache of two (a host that reads two hunks in turn restores each once). Files that need a parent CHD and hunks of a codec other than
// cdlz, cdzl and cdfl are refused with a message that names them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorSites.h"

#include "image/ChdCodec.h"
#include "image/ChdHeader.h"
#include "image/ChdHunkMap.h"
#include "image/ChdMetadata.h"
#include "image/ImageFile.h"

namespace kestrum {

// What a CD CHD can hold, checked before anything is allocated for it. chdman refuses hunks
// above 1 MiB, so a CD hunk holds at most 428 frames (its default is 8); a disc holds at most
// 450000 frames (100 minutes) and chdman pads each of its at most 99 tracks to 4 frames.
constexpr uint32_t kMaxChdHunkFrames = 428;
constexpr uint64_t kMaxChdFrames = 450000 + 99 * 3;

class ChdFile {
 public:
  // Opens and checks the file; raises Exception naming the file and what is wrong.
  explicit ChdFile(const std::string& name);

  const chd::Header& header() const { return header_; }
  const std::vector<chd::ChdTrack>& tracks() const { return tracks_; }
  const std::vector<chd::HunkEntry>& hunkMap() const { return map_; }
  uint32_t framesPerHunk() const { return header_.hunkBytes / chd::kFrameBytes; }
  // The 2448 bytes (sector, then subchannel) of frame n of the file; valid until the next
  // call. Raises Exception naming the file and the hunk when it cannot be restored.
  const uint8_t* frame(uint64_t n);
  // Names of the codecs the file lists ("cdlz, cdzl, cdfl"), or "none".
  std::string codecNames() const;

 private:
  const uint8_t* hunk(uint32_t index);
  [[noreturn]] void fail(const std::string& what, const ErrorSite& at) const;
  [[noreturn]] void unreadable(const std::string& where, const ImageFile::ReadFault& fault) const;

  std::string name_;
  ImageFile file_;
  chd::Header header_;
  std::vector<chd::HunkEntry> map_;
  std::vector<chd::ChdTrack> tracks_;
  std::unique_ptr<chd::HunkCodec> codecs_[4];
  std::vector<uint8_t> stored_;
  struct CachedHunk {
    int64_t index = -1;
    std::vector<uint8_t> data;
  };
  CachedHunk cache_[2];  // cache_[0] the one used last
};

}  // namespace kestrum
