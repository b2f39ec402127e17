/*
 * Opens a CD image stored in hunks and serves its frames one at a time. The constructor reads the
 * header, track list and hunk map and checks them against each other, then opens a parent if the
 * header names one, and sizes the buffers last. From then on frame() locates the hunk and hunk()
 * restores it into a small cache; hunks held by a parent come through the parent's own frame(), so
 * a chain is walked upward by recursion. Reading changes the cache and the shared stored_ buffer,
 * so one object must not serve two calls at once.
 */
#include "chd/ChdFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Exception.h"
#include "disc/TrackParser.h"
#include "chd/ChdCrc16.h"
#include "chd/ChdParentFinder.h"

namespace kestrum {

ChdFile::ChdFile(const std::string& name, const std::vector<std::string>& parentFolders)
    : ChdFile(name, parentFolders, {}) {}

ChdFile::~ChdFile() = default;

ChdFile::ChdFile(const std::string& name, const std::vector<std::string>& parentFolders,
                 std::vector<chd::Sha1> children)
    : name_(name) {
  if (ImageFile::Failure failure; !file_.open({name}, &failure)) {
    throwError(site::imageFileMissing, failure.message, failure.detail);
  }
  const uint64_t fileSize = file_.size();
  const auto read = [this](uint64_t offset, uint8_t* out, size_t size) {
    return file_.readAt(offset, out, size) == size;
  };
  uint8_t rawHeader[chd::kHeaderSize] = {};
  bool needsParent = false;
  try {
    const size_t got = file_.readAt(0, rawHeader, sizeof(rawHeader));
    header_ = chd::parseHeader(rawHeader, got, fileSize);
    // The metadata first: it says plainly what a CHD of another kind is.
    tracks_ = chd::readTracks(header_.metaOffset, fileSize, read);
    if (header_.unitBytes != chd::kFrameBytes) {
      throw chd::FormatError("not a CD image (units of " + std::to_string(header_.unitBytes) + " bytes)");
    }
    // frame() divides by whole frames per hunk, so a frame may not straddle two hunks. The usual 8
    // frames make 19584 bytes; the limit of 428 makes 1047744, just under 1 MiB.
    if (header_.hunkBytes % chd::kFrameBytes != 0 || header_.hunkBytes > kMaxChdHunkFrames * chd::kFrameBytes) {
      throw chd::FormatError("the hunk size " + std::to_string(header_.hunkBytes) +
                             " is not one a CD CHD uses (whole 2448-byte frames, at most " +
                             std::to_string(kMaxChdHunkFrames) + " of them, as chdman writes)");
    }
    if (header_.logicalBytes > kMaxChdFrames * chd::kFrameBytes) {
      throw chd::FormatError("the logical size " + std::to_string(header_.logicalBytes) +
                             " is more than a CD holds (" + std::to_string(kMaxChdFrames * chd::kFrameBytes) + " bytes)");
    }
    map_ = chd::readHunkMap(header_, fileSize, read);
    // A slot stays null for a zero tag or one makeHunkCodec does not know. That alone is no error:
    // the loop below refuses the file only when a hunk uses such a slot.
    for (size_t k = 0; k < 4; ++k) {
      if (header_.compressors[k] != 0) codecs_[k] = chd::makeHunkCodec(header_.compressors[k], header_.hunkBytes);
    }
    for (const auto& entry : map_) {
      const auto k = static_cast<size_t>(entry.kind);
      // The kinds up to codec3 double as indexes into codecs_ and compressors, so the comparison
      // has to come before codecs_[k] is looked at.
      if (entry.kind <= chd::HunkKind::codec3 && !codecs_[k]) {
        throw chd::FormatError("the CHD file uses the codec '" + chd::tagText(header_.compressors[k]) +
                               "', which is not supported (cdlz, cdzl, cdzs, cdfl and zstd are); "
                               "'chdman copy -c cdlz,cdzl,cdfl' converts it");
      }
      if (entry.kind == chd::HunkKind::parent) needsParent = true;
      // A codec never stores a hunk in more bytes than it restores (chdman then stores it as it is).
      if (entry.kind <= chd::HunkKind::codec3 && entry.length > header_.hunkBytes) {
        throw chd::FormatError("hunk " + std::to_string(&entry - map_.data()) + " is stored in " +
                               std::to_string(entry.length) + " bytes, more than the hunk size");
      }
    }
    if (needsParent && !header_.hasParent) {
      throw chd::FormatError("hunks refer to a parent CHD file, but the header names none (damaged file)");
    }
    // As chdman does, a file that names a parent is read with it, even if no hunk needs it now.
    needsParent = header_.hasParent;
    if (tracks_.size() > kMaxTracks) refuseTooManyTracks("the CHD file " + name_, tracks_.size());
    uint64_t frames = 0;
    for (const auto& t : tracks_) frames += chd::storedFrames(t);
    // Guarantees that the frames the tracks claim, padding included, fit in the logical size of
    // the header.
    if (frames * chd::kFrameBytes > header_.logicalBytes) {
      throw chd::FormatError("the track list holds more frames than the file");
    }
    if (frames > 450000) throw chd::FormatError("the track list is longer than a CD");
  } catch (const chd::FormatError& e) {
    fail(e.what(), site::chdDamaged);
  }
  if (needsParent) openParent(rawHeader, parentFolders, std::move(children));
  // Holds the stored bytes of any codec hunk, since entries longer than a hunk were refused above.
  stored_.resize(header_.hunkBytes);
  for (auto& slot : cache_) slot.data.resize(header_.hunkBytes);
}

// Finds and opens the file this one takes hunks from. Each candidate runs the full private
// constructor, which may call openParent again for its own parent, so children carries the SHA-1s
// of the files below through the recursion.
void ChdFile::openParent(const uint8_t (&rawHeader)[chd::kHeaderSize], const std::vector<std::string>& parentFolders,
                         std::vector<chd::Sha1> children) {
  const std::string wanted = chd::sha1Text(header_.parentSha1);
  // The list's size is this file's level: 0 for the file first opened, 4 for its fourth parent,
  // which may not name a fifth.
  if (children.size() >= static_cast<size_t>(kMaxChdParentLevels)) {
    fail("it needs a parent CHD file (SHA-1 " + wanted + ") more than " + std::to_string(kMaxChdParentLevels) +
             " levels above the CHD file opened; a longer chain is refused",
         site::chdDamaged);
  }
  // The file itself is never taken as its own parent (the search passes over it), so only the
  // files below it are looked for here.
  if (std::find(children.begin(), children.end(), header_.parentSha1) != children.end()) {
    fail("it names as its parent (SHA-1 " + wanted + ") a CHD file below it in the chain, a loop", site::chdDamaged);
  }
  // Added before the candidates are opened, so that they can recognise this file in a loop. Each
  // candidate gets its own copy of the list.
  children.push_back(header_.sha1);
  const chd::ParentSearch search = chd::findParent(name_, rawHeader, header_.parentSha1, parentFolders);
  if (search.candidates.empty()) {
    fail("its parent CHD file (SHA-1 " + wanted + ") was not found " + search.where() +
             (search.childHasIt ? "; the file itself carries that SHA-1, and a CHD cannot be its own parent" : "") +
             "; put the parent beside it or in the folder of parent CHDs of the settings",
         site::imageFileMissing);
  }
  // The first candidate that opens whole and holds every frame taken from it is the parent: a
  // damaged copy found first hides no good one.
  std::string faults;
  for (const auto& candidate : search.candidates) {
    try {
      // The constructor taking children is private, which std::make_unique cannot reach.
      auto parent = std::unique_ptr<ChdFile>(new ChdFile(candidate, parentFolders, children));
      const uint64_t parentFrames = uint64_t{parent->framesPerHunk()} * parent->hunkMap().size();
      std::string short_;
      // A parent entry's offset counts frames, not hunks, so the two files may differ in hunk
      // size. With 100 parent hunks of 8 frames there are 800: a hunk of 8 starting at 792 fits,
      // one at 793 would need frame 800 and rules the candidate out.
      for (size_t i = 0; i < map_.size() && short_.empty(); ++i) {
        if (map_[i].kind == chd::HunkKind::parent && map_[i].offset + framesPerHunk() > parentFrames) {
          short_ = "hunk " + std::to_string(i) + " refers to frames " + std::to_string(map_[i].offset) +
                   " and on of it, and it holds " + std::to_string(parentFrames);
        }
      }
      if (short_.empty()) {
        parent_ = std::move(parent);
        parentName_ = candidate;
        return;
      }
      faults += (faults.empty() ? "" : "; ") + candidate + ": " + short_;
    } catch (const Exception& e) {
      // A candidate that fails to open, perhaps because its own parent is missing, is only noted;
      // the faults are reported together if none serves.
      faults += (faults.empty() ? "" : "; ") + candidate + ": " + e.summary();
    }
  }
  fail("its parent CHD file (SHA-1 " + wanted + ") cannot be used: " + faults, site::chdDamaged);
}

void ChdFile::copyFromParent(uint32_t index, uint8_t* data) {
  const uint64_t first = map_[index].offset;
  // Goes frame by frame because the run may cross parent hunks: from frame 5 with 8 per hunk,
  // frames 5 to 7 come from hunk 0 and 8 to 12 from hunk 1. Each frame is copied at once, as the
  // next call may reuse its buffer.
  for (uint32_t f = 0; f < framesPerHunk(); ++f) {
    std::memcpy(data + size_t{f} * chd::kFrameBytes, parent_->frame(first + f), chd::kFrameBytes);
  }
}

void ChdFile::fail(const std::string& what, const ErrorSite& at) const {
  throwError(at, "Cannot read CHD image " + name_, what);
}

// With no fault recorded the read merely came up short, and there is no reason to add.
void ChdFile::unreadable(const std::string& where, const ImageFile::ReadFault& fault) const {
  fail(where + " cannot be read" + (fault.occurred ? ": " + fault.reason : ""), site::chdHunkUnreadable);
}

std::string ChdFile::codecNames() const {
  std::string names;
  for (uint32_t tag : header_.compressors) {
    // A zero tag is an empty slot; four of them give "none".
    if (tag == 0) continue;
    names += (names.empty() ? "" : ", ") + chd::tagText(tag);
  }
  return names.empty() ? "none" : names;
}

// Returns the restored bytes from the front cache slot. A self reference is swapped for its target
// before the lookup, so both hunks share one slot and the data is restored once.
const uint8_t* ChdFile::hunk(uint32_t index) {
  // A self reference names a hunk that holds data (checked at open).
  if (map_[index].kind == chd::HunkKind::self) index = static_cast<uint32_t>(map_[index].offset);
  for (size_t i = 0; i < kCachedHunks; ++i) {
    if (cache_[i].index == index) {
      // Brings slot i to the front and keeps the order of the others: a hit on C turns A B C D
      // into C A B D.
      std::rotate(cache_, cache_ + i, cache_ + i + 1);  // the one used last first
      return cache_[0].data.data();
    }
  }
  std::rotate(cache_, cache_ + kCachedHunks - 1, cache_ + kCachedHunks);  // the least recently used
  // Matches no hunk, so if a step below throws, the partly overwritten slot is not taken for a
  // good one later. The real index is set only after the CRC check.
  cache_[0].index = -1;
  uint8_t* data = cache_[0].data.data();
  const chd::HunkEntry& e = map_[index];
  const auto where = [index] { return "hunk " + std::to_string(index); };
  ImageFile::ReadFault fault;
  switch (e.kind) {
    case chd::HunkKind::zero:
      std::memset(data, 0, header_.hunkBytes);
      break;
    case chd::HunkKind::uncompressed:
      if (file_.readAt(e.offset, data, header_.hunkBytes, &fault) != header_.hunkBytes) unreadable(where(), fault);
      break;
    case chd::HunkKind::parent:
      // The parent's error names the parent file; wrapping it adds this file and the hunk that
      // needed it.
      try {
        copyFromParent(index, data);
      } catch (const Exception& error) {
        fail(where() + " is taken from the parent CHD file, which fails: " + error.summary(), site::chdHunkUnreadable);
      }
      break;
    case chd::HunkKind::self:
      // Only one step is followed above, so a self reference seen here is the target of another.
      fail(where() + " refers to a hunk that refers on", site::chdHunkUnreadable);
    default:
      if (file_.readAt(e.offset, stored_.data(), e.length, &fault) != e.length) unreadable(where(), fault);
      try {
        // The constructor has made sure that the slot for this kind holds a codec.
        codecs_[static_cast<size_t>(e.kind)]->decompress(stored_.data(), e.length, data, header_.hunkBytes);
      } catch (const chd::FormatError& error) {
        fail(where() + ": " + error.what(), site::chdHunkDamaged);
      }
  }
  // A hunk from the parent carries no CRC here: the parent checked its own hunks.
  if (header_.compressed() && e.kind != chd::HunkKind::zero && e.kind != chd::HunkKind::parent && chd::crc16(data, header_.hunkBytes) != e.crc) {
    fail(where() + " is damaged (CRC mismatch)", site::chdHunkDamaged);
  }
  cache_[0].index = index;
  return data;
}

// With 8 frames per hunk, frame 21 is frame 5 of hunk 2, at byte 12240 of it.
const uint8_t* ChdFile::frame(uint64_t n) {
  const uint32_t perHunk = framesPerHunk();
  const uint64_t hunkIndex = n / perHunk;
  // Compared in 64 bits, before the index is narrowed for hunk(), which does no range check
  // itself.
  if (hunkIndex >= map_.size()) fail("frame " + std::to_string(n) + " lies past the end of the file", site::chdFramePastEnd);
  return hunk(static_cast<uint32_t>(hunkIndex)) + (n % perHunk) * chd::kFrameBytes;
}

}  // namespace kestrum
