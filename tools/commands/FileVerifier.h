#pragma once
// One file of an image read as verify reads it: each damaged block, hunk or run with the disc
// sectors it holds, a CHD's SHA-1s (tool/ChdIntegrity.h), a whole-image .ecm's end checksum,
// the data sectors whose EDC/ECC do not match (tool/SectorChecks.h), and the note of a format
// that carries no checksum. The findings are data; VerifyCommand prints them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/ChdIntegrity.h"

namespace kestrum {
class SectorSource;
}

namespace kestrum::cli {

class TerminalDialogs;

struct Damage {
  bool holdsSectors = true;
  uint32_t first = 0, last = 0;  // disc sectors from 00:02:00
  std::string unit;              // "block 1" of a compressed track, else ""
  std::string where;             // "bytes ... of the data file", "of the parent CHD file ...", or ""
  std::string fault;
};

struct FileResult {
  std::string name;
  std::string kind;  // "raw", ".elzma", "CHD", ".ecm", "audio file"
  uint32_t sectors = 0;
  uint32_t units = 0;      // blocks, hunks or runs read
  std::string unitName;    // "blocks", "hunks", "runs of N sectors"
  std::vector<Damage> damage;
  std::vector<ChdSha1Check> sha1;
  bool endChecksumChecked = false, endChecksumMatches = true;  // a whole-image .ecm
  uint32_t badSectors = 0;
  std::vector<uint32_t> firstBadSectors;
  std::string note;   // no checksum
  std::string error;  // could not be read at all
  bool interrupted = false;

  bool sound() const {
    return error.empty() && damage.empty() && endChecksumMatches &&
           std::all_of(sha1.begin(), sha1.end(), [](const ChdSha1Check& c) { return c.matches(); });
  }
};

class FileVerifier {
 public:
  // decoders: threads that decode a compressed file ahead of the checks (0: none).
  explicit FileVerifier(TerminalDialogs& terminal, unsigned decoders = 0) : terminal_(terminal), decoders_(decoders) {}

  // Every sector of the file read once; discOffset: the disc sector of its first. format: as
  // DiscFile gives it (kAudioFileFormat for an audio file). Never raises: what went wrong is
  // in the result. disc: the disc of a PBP of several discs (from 0), read block by block.
  FileResult verifyFile(const std::string& name, const std::string& format, uint32_t discOffset, std::size_t disc = 0);

 private:
  void noteSector(FileResult& result, uint32_t sector, const uint8_t* data);
  void verifyChd(const std::string& name, uint32_t discOffset, FileResult& result);
  void verifySource(SectorSource& source, uint32_t discOffset, bool audio, FileResult& result);

  TerminalDialogs& terminal_;
  unsigned decoders_;
};

}  // namespace kestrum::cli
