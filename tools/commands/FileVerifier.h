#pragma once
// One file of an image read as verify reads it: each damaged block, hunk or run with the disc
// sectors it holds, a CHD's SHA-1s (tool/ChdIntegrity.h), a whole-image .ecm's end checksum,
// the data sectors whose EDC/ECC do not match (tool/SectorChecks.h), and the note of a format
// that carries no checksum. The findings are data; VerifyCommand prints them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/DiscFiles.h"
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
  std::string kind;  // SectorSource::formatName: "raw", ".elzma", "CHD", ".ecm", "audio file", ...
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

  // Every sector of one file of a disc read once, through the source the disc opened it as;
  // discOffset: the disc sector of its first. Never raises: what went wrong is in the result.
  FileResult verify(SectorSource& source, uint32_t discOffset);
  // A file of a disc that did not open whole, opened on its own as the disc opens it (a
  // sheet's file by its listing, else the image's one file), its times counted from its start.
  FileResult verifyAlone(const discfiles::DiscFile& file);
  FileResult verifyAlone(const std::string& imageName);

 private:
  void noteSector(FileResult& result, uint32_t sector, const uint8_t* data);
  void verifyChd(const std::string& name, uint32_t discOffset, FileResult& result);
  void readEverySector(SectorSource& source, uint32_t discOffset, FileResult& result);
  template <typename Open>
  FileResult verifyOpened(const std::string& name, Open open);

  TerminalDialogs& terminal_;
  unsigned decoders_;
};

}  // namespace kestrum::cli
