#pragma once
// What `kestrum verify` checks of a CHD beyond each hunk's own CRC: every hunk restored (each
// damaged one reported with the disc sectors it holds, not only the first), and the SHA-1s
// the header carries. The raw SHA-1 covers the data as stored, every hunk up to the logical
// size; the overall SHA-1 covers the raw one and the metadata entries flagged for it (the
// track list), so a changed FRAMES field, or a changed byte of a hunk that no CRC covers (an
// uncompressed CHD has none), is seen. A child names its parent by the parent's overall
// SHA-1: opening it compares that name with the parent's header; this compares it with what
// the parent's own data gives.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrum {

struct ChdDamagedHunk {
  std::string file;  // the CHD whose hunk it is
  uint32_t hunk = 0;
  bool holdsSectors = false;  // false: only chdman's padding between tracks
  uint32_t firstSector = 0, lastSector = 0;  // on the disc, counted from 00:02:00
  std::string fault;
};

struct ChdSha1Check {
  std::string file;    // the CHD whose header holds the stored value
  std::string what;    // "raw SHA-1", "overall SHA-1 (metadata included)", "parent SHA-1"
  std::string stored;  // 40 hex digits
  std::string computed;
  bool matches() const { return stored == computed; }
};

struct ChdIntegrityReport {
  uint32_t hunks = 0;
  uint32_t sectors = 0;  // on the disc
  std::vector<ChdDamagedHunk> damaged;
  // Empty for a file with a damaged hunk: its SHA-1s cannot be computed.
  std::vector<ChdSha1Check> checks;
  // Files of the chain whose header holds no SHA-1s (chdman leaves them out of an
  // uncompressed CHD): nothing but the metadata's own form checks their data.
  std::vector<std::string> withoutSha1;
  bool stopped = false;  // keepGoing answered false
};

// Checks the CHD (and its parent, when it has one, found as the reader finds it). keepGoing
// is asked before each hunk with the hunks done and the total; false stops the check.
// dataSector is given each sector of the file's data tracks as it is restored (disc sector
// from 00:02:00, 2352 bytes). workers: threads that restore hunks ahead (tool/ChdHunkPrefetcher.h;
// 0: none). Raises Exception when the file cannot be opened at all.
ChdIntegrityReport checkChdIntegrity(const std::string& name, const std::vector<std::string>& parentFolders,
                                     const std::function<bool(uint64_t done, uint64_t total)>& keepGoing,
                                     const std::function<void(uint32_t sector, const uint8_t* data)>& dataSector,
                                     unsigned workers = 0);

}  // namespace kestrum
