#pragma once
// A CHD version 5 file of a CD, as chdman createcd writes it: the header, the hunk map
// (decoded once at open), the track list from the metadata, and the hunks, restored on
// demand with a cache of four (a host that reads two hunks in turn restores each once, and a
// sector's subchannel read after the read-ahead has restored the next two hunks finds its
// hunk still restored: one decode serves a sector and its subchannel). Hunks
// of a codec other than cdlz, cdzl, cdzs, cdfl and zstd are refused with a message that names
// them, as are CHDs of DVDs, hard disks and LaserDiscs.
//
// A child CHD (chdman --outputparent) takes some hunks from its parent, named by SHA-1: the
// parent is looked for among the .chd files beside the child and in the folders given, and
// opened with it; a parent may have a parent in turn, up to kMaxChdParentLevels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorSites.h"

#include "chd/ChdHunkCodec.h"
#include "chd/ChdHeader.h"
#include "chd/ChdHunkMap.h"
#include "chd/ChdMetadata.h"
#include "image/ImageFile.h"

namespace kestrum {

// What a CD CHD can hold, checked before anything is allocated for it. chdman refuses hunks
// above 1 MiB, so a CD hunk holds at most 428 frames (its default is 8); a disc holds at most
// 450000 frames (100 minutes) and chdman pads each of its at most 99 tracks to 4 frames.
constexpr uint32_t kMaxChdHunkFrames = 428;
constexpr uint64_t kMaxChdFrames = 450000 + 99 * 3;
// The most parents above a child: more is refused as a loop or a damaged chain.
constexpr int kMaxChdParentLevels = 4;

class ChdFile {
 public:
  // Opens and checks the file, and its parent when it needs one (looked for beside it and in
  // parentFolders); raises Exception naming the file and what is wrong.
  explicit ChdFile(const std::string& name, const std::vector<std::string>& parentFolders = {});
  ~ChdFile();

  const chd::Header& header() const { return header_; }
  const std::vector<chd::ChdTrack>& tracks() const { return tracks_; }
  const std::vector<chd::HunkEntry>& hunkMap() const { return map_; }
  uint32_t framesPerHunk() const { return header_.hunkBytes / chd::kFrameBytes; }
  // The 2448 bytes (sector, then subchannel) of frame n of the file; valid until the next
  // call. Raises Exception naming the file and the hunk when it cannot be restored.
  const uint8_t* frame(uint64_t n);
  // Names of the codecs the file lists ("cdlz, cdzl, cdfl"), or "none".
  std::string codecNames() const;
  // The parent opened for this file, or null when it stands alone.
  const ChdFile* parent() const { return parent_.get(); }
  const std::string& fileName() const { return name_; }

 private:
  // children: the SHA-1s of the files below this one that opened it as a parent.
  ChdFile(const std::string& name, const std::vector<std::string>& parentFolders, std::vector<chd::Sha1> children);
  void openParent(const uint8_t (&rawHeader)[chd::kHeaderSize], const std::vector<std::string>& parentFolders,
                  std::vector<chd::Sha1> children);
  void copyFromParent(uint32_t index, uint8_t* data);
  const uint8_t* hunk(uint32_t index);
  [[noreturn]] void fail(const std::string& what, const ErrorSite& at) const;
  [[noreturn]] void unreadable(const std::string& where, const ImageFile::ReadFault& fault) const;

  std::string name_;
  ImageFile file_;
  chd::Header header_;
  std::vector<chd::HunkEntry> map_;
  std::vector<chd::ChdTrack> tracks_;
  std::unique_ptr<chd::HunkCodec> codecs_[4];
  std::unique_ptr<ChdFile> parent_;
  std::string parentName_;  // the file parent_ was opened from
  std::vector<uint8_t> stored_;
  struct CachedHunk {
    int64_t index = -1;
    std::vector<uint8_t> data;
  };
  static constexpr size_t kCachedHunks = 4;
  CachedHunk cache_[kCachedHunks];  // cache_[0] the one used last
};

}  // namespace kestrum
