#pragma once
// Opens an image the way the plug-in does (Disc::open: the sources by name, the track list from
// the sheet read once) and reads it a sector at a time, as the host's reads do.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "disc/Track.h"
#include "drive/Disc.h"

namespace kestrum::test {

// The open disc's sector reads: seek reads the sector of a disc time, getBuffer gives it.
class DiscReader {
 public:
  explicit DiscReader(std::unique_ptr<Disc> disc);
  // Raises what Disc::read raises.
  void seek(const CDTime& t);
  const uint8_t* getBuffer() const { return sector_.data(); }
  const std::string& getFileName() const { return disc_->fileName(); }
  bool hasSubchannel() const { return disc_->hasSubchannel(); }
  void readSubchannel(const CDTime& t, uint8_t* out) { disc_->readSubchannel(t, out); }

  // One file of the disc: its name, where it starts on the disc and its restored size, in bytes.
  struct Part {
    std::string name;
    uint64_t start;
    uint64_t size;
  };
  const std::vector<Part>& files() const { return parts_; }

  Disc& disc() { return *disc_; }
  CDTime length;

 private:
  std::unique_ptr<Disc> disc_;
  std::vector<uint8_t> sector_;
  std::vector<Part> parts_;
};

struct OpenedImage {
  std::unique_ptr<DiscReader> reader;
  std::vector<Track> tracks;
  std::string extension;  // the opened name less its base name (".cue", ".bin.ecm")
};

// Without read-ahead: each sector is read on the caller's thread; cacheSectors kept beside the
// run read last (DriveSettings::cacheSectors).
OpenedImage openImage(const std::string& name, uint32_t cacheSectors = 0);

// "nn start end length" per entry, lead-out first: a compact form to compare track lists.
std::string describe(const std::vector<Track>& tracks);

}  // namespace kestrum::test
