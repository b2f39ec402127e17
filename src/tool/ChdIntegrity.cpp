/*
 * Checks a CHD and its chain of parents against the SHA-1s their headers give. Each file in turn
 * has its hunks restored in order and hashed; the raw digest combined with the metadata hashes
 * gives the overall SHA-1, which for a parent is also compared with the one its child names.
 * Results gather in one report shared by the whole chain. Damaged hunks are listed with the disc
 * sectors they cover, and a stop asked for by the caller ends the pass with what was found so far.
 */
#include "tool/ChdIntegrity.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Exception.h"
#include "chd/ChdFile.h"
#include "platform/RegularFile.h"
#include "tool/ChdHunkPrefetcher.h"
#include "tool/Sha1.h"

namespace kestrum {

namespace {

// The metadata's part of the overall SHA-1: the hash of every entry flagged for it; false with
// why when the chain cannot be read.
bool metadataHashes(const std::string& name, uint64_t offset, std::vector<chd::MetadataHash>& hashes, std::string& why) {
  RegularFile file;
  if (!file.open(name)) {
    why = file.error();
    return false;
  }
  const auto read = [&file](uint64_t at, uint8_t* out, size_t size) {
    return file.readAt(at, out, size) == static_cast<int64_t>(size);
  };
  std::vector<uint8_t> data;
  try {
    chd::walkMetadata(offset, file.size(), read, [&](const chd::MetadataEntry& entry, uint64_t at) {
      // Entries without the flag take no part in the overall SHA-1, so including one would make a
      // good file mismatch.
      if (!(entry.flags & chd::kMetaFlagChecksum)) return;
      data.resize(entry.length);
      // Thrown through walkMetadata to the handler below, so a short read ends up in why like a
      // broken chain.
      if (entry.length > 0 && !read(at, data.data(), entry.length)) throw chd::FormatError("its metadata cannot be read");
      hashes.push_back(chd::metadataHash(entry.tag, Sha1::of(data.data(), data.size())));
    });
  } catch (const chd::FormatError& e) {
    why = e.what();
    return false;
  }
  return true;
}

// Where each track's frames lie in the file and on the disc (chdman pads a track to 4 frames).
struct Extent {
  uint64_t chdFrame;
  uint32_t frames;
  uint32_t firstSector;
  bool audio;
};

using DataSector = std::function<void(uint32_t, const uint8_t*)>;

// Runs two positions side by side, since padding takes room in the file but not on the disc: after
// a first track of 10 frames stored as 12, the next starts at file frame 12 and sector 10.
std::vector<Extent> extentsOf(const ChdFile& chd) {
  std::vector<Extent> extents;
  uint64_t frame = 0;
  uint32_t sector = 0;
  for (const auto& track : chd.tracks()) {
    extents.push_back(Extent{frame, track.frames, sector, track.type == chd::TrackType::audio});
    sector += track.frames;
    frame += chd::storedFrames(track);
  }
  return extents;
}

// Intersects the hunk's frames, endFrame excluded, with each track's. With tracks at file frames
// 0-9 and 12-31, the second from sector 10, a hunk of frames 8-15 covers sectors 8-9 and 10-13,
// reported as 8 to 13. A hunk of padding alone sets nothing.
void placeOnDisc(ChdDamagedHunk& damaged, uint64_t firstFrame, uint64_t endFrame, const std::vector<Extent>& extents) {
  for (const Extent& e : extents) {
    const uint64_t from = std::max(firstFrame, e.chdFrame);
    const uint64_t to = std::min(endFrame, e.chdFrame + e.frames);
    if (from >= to) continue;
    const uint32_t first = e.firstSector + static_cast<uint32_t>(from - e.chdFrame);
    const uint32_t last = e.firstSector + static_cast<uint32_t>(to - 1 - e.chdFrame);
    // Extents come in disc order, so the first overlap gives the lowest sector and the last one
    // the highest.
    if (!damaged.holdsSectors) damaged.firstSector = first;
    damaged.lastSector = last;
    damaged.holdsSectors = true;
  }
}

// Restores every hunk of chd; the SHA-1s only when every one restored.
void checkFile(ChdFile& chd, ChdIntegrityReport& report, uint64_t doneBefore, uint64_t total,
               const std::function<bool(uint64_t, uint64_t)>& keepGoing, std::string* overallComputed,
               const DataSector* dataSector, const std::vector<std::string>& parentFolders, unsigned workers) {
  const chd::Header& header = chd.header();
  // Each worker restores hunks from a copy of the file of its own; one that does not open
  // leaves the hunks to this thread.
  std::vector<std::unique_ptr<ChdFile>> copies;
  try {
    for (unsigned w = 0; w < workers; ++w) copies.push_back(std::make_unique<ChdFile>(chd.fileName(), parentFolders));
  } catch (const Exception&) {
    // Copies that did open are dropped too; an empty list makes the prefetcher restore from chd
    // itself.
    copies.clear();
  }
  ChdHunkPrefetcher hunks(chd, std::move(copies));
  const uint32_t perHunk = chd.framesPerHunk();
  const std::vector<Extent> extents = extentsOf(chd);
  // The report already holds the damage of earlier files in the chain, which must not suppress
  // this file's checks.
  const size_t damagedBefore = report.damaged.size();
  Sha1 raw;
  for (uint32_t h = 0; h < header.hunkCount; ++h) {
    // Asked before each hunk, with progress counted over the whole chain: after a file of 100
    // hunks, the next one's first call reports 100.
    if (!keepGoing(doneBefore + h, total)) {
      report.stopped = true;
      return;
    }
    const uint64_t start = uint64_t{h} * header.hunkBytes;
    try {
      const uint8_t* data = hunks.hunk(h);
      // The last hunk may reach past the logical data, and that tail is not hashed: with 4096-byte
      // hunks and 10000 logical bytes, hunk 2 starts at 8192 and adds 1808 bytes.
      raw.update(data, static_cast<size_t>(std::min<uint64_t>(header.hunkBytes, header.logicalBytes - start)));
      if (dataSector) {
        const uint64_t first = uint64_t{h} * perHunk;
        for (const Extent& e : extents) {
          if (e.audio) continue;
          // Clipping to the track's own frames keeps its padding from being passed on as sectors.
          const uint64_t from = std::max(first, e.chdFrame), to = std::min(first + perHunk, e.chdFrame + e.frames);
          for (uint64_t f = from; f < to; ++f) {
            (*dataSector)(e.firstSector + static_cast<uint32_t>(f - e.chdFrame), data + (f - first) * chd::kFrameBytes);
          }
        }
      }
    } catch (const Exception& e) {
      ChdDamagedHunk damaged;
      damaged.file = chd.fileName();
      damaged.hunk = h;
      std::string fault;
      // Joins the messages after the first into one line; the summary stands in when there are
      // none.
      for (size_t i = 1; i < e.messages.size(); ++i) fault += (fault.empty() ? "" : ": ") + e.messages[i];
      damaged.fault = fault.empty() ? e.summary() : fault;
      placeOnDisc(damaged, uint64_t{h} * perHunk, uint64_t{h + 1} * perHunk, extents);
      // The loop goes on, so one pass lists every damaged hunk.
      report.damaged.push_back(std::move(damaged));
    }
  }
  // The digest lacks the bytes of a damaged hunk, so comparing it would only add a mismatch that
  // says nothing new.
  if (report.damaged.size() != damagedBefore) return;
  const Sha1::Digest rawDigest = raw.finish();
  // With neither hash given there is nothing to compare, so the file is listed as such instead of
  // failing.
  if (header.rawSha1 == chd::Sha1{} && header.sha1 == chd::Sha1{}) {
    report.withoutSha1.push_back(chd.fileName());
    return;
  }
  report.checks.push_back(ChdSha1Check{chd.fileName(), "raw SHA-1", chd::sha1Text(header.rawSha1), chd::sha1Text(rawDigest)});
  std::vector<chd::MetadataHash> hashes;
  std::string why;
  if (!metadataHashes(chd.fileName(), header.metaOffset, hashes, why)) {
    // The reason takes the place of the computed hash, so the check shows as a mismatch that
    // explains itself.
    report.checks.push_back(
        ChdSha1Check{chd.fileName(), "overall SHA-1 (metadata included)", chd::sha1Text(header.sha1), why});
    return;
  }
  const std::vector<uint8_t> overall = chd::overallSha1Input(rawDigest, hashes);
  const std::string computed = chd::sha1Text(Sha1::of(overall.data(), overall.size()));
  report.checks.push_back(
      ChdSha1Check{chd.fileName(), "overall SHA-1 (metadata included)", chd::sha1Text(header.sha1), computed});
  if (overallComputed) *overallComputed = computed;
}

}  // namespace

ChdIntegrityReport checkChdIntegrity(const std::string& name, const std::vector<std::string>& parentFolders,
                                     const std::function<bool(uint64_t done, uint64_t total)>& keepGoing,
                                     const std::function<void(uint32_t sector, const uint8_t* data)>& dataSector,
                                     unsigned workers) {
  ChdIntegrityReport report;
  auto chd = std::make_unique<ChdFile>(name, parentFolders);
  // The chain, the file first: each parent's data is checked against the name its child gives.
  std::vector<std::string> chain{name};
  for (const ChdFile* p = chd->parent(); p; p = p->parent()) chain.push_back(p->fileName());
  uint64_t total = 0;
  {
    const ChdFile* file = chd.get();
    // Adds up the hunks of every file in the chain before the pass, so the total given to
    // keepGoing stays fixed.
    for (size_t i = 0; i < chain.size(); ++i, file = file->parent()) total += file->header().hunkCount;
  }
  report.hunks = chd->header().hunkCount;
  for (const auto& track : chd->tracks()) report.sectors += track.frames;
  uint64_t done = 0;
  std::unique_ptr<ChdFile> current = std::move(chd);
  std::string namedByChild;  // the parent SHA-1 the file before this one in the chain gives
  for (size_t i = 0; i < chain.size(); ++i) {
    // A parent is opened as a file in its own right, so all its hunks are checked and not just
    // those the child uses.
    if (i > 0) current = std::make_unique<ChdFile>(chain[i], parentFolders);
    std::string overall;
    // Sectors go to the caller from the first file only; the parents are just hashed.
    checkFile(*current, report, done, total, keepGoing, &overall, i == 0 && dataSector ? &dataSector : nullptr,
              parentFolders, workers);
    if (report.stopped) return report;
    // The overall hash stays empty when the parent has damaged hunks, no SHA-1s or unreadable
    // metadata; the report already tells of that.
    if (i > 0 && !overall.empty()) {
      report.checks.push_back(ChdSha1Check{chain[i - 1], "parent SHA-1 (" + chain[i] + ")", namedByChild, overall});
    }
    // Taken after the comparison above, which needs the hash named by the previous file; this one
    // serves the next round.
    namedByChild = chd::sha1Text(current->header().parentSha1);
    done += current->header().hunkCount;
  }
  return report;
}

}  // namespace kestrum
