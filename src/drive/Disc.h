#pragma once
// The open disc: its table of contents, built once from the sheet read once (or from the
// tracks the image stores), and its drive, which reads the image's files as sources laid end
// to end. Everything that reads the disc — the host's sector reads, CD audio, the CD audio
// player, stored subchannel, the tool — reads through this one object, opened once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "disc/Track.h"
#include "drive/DamagedBlocks.h"
#include "drive/Drive.h"
#include "drive/DriveSettings.h"
#include "formats/ImageSettings.h"

namespace kestrum {

class Disc {
 public:
  // Opens the image by its name (a sheet, a CloneCD file, a CHD, an .ecm, a compressed track
  // or a raw image) and reads its table of contents; raises Exception naming what is wrong.
  static std::unique_ptr<Disc> open(const std::string& name, const DriveSettings& settings,
                                    const ImageSettings& imageSettings = {});
  ~Disc();
  Disc(const Disc&) = delete;
  Disc& operator=(const Disc&) = delete;

  // Entry 0 the lead-out, entry n track n.
  const std::vector<Track>& tracks() const { return tracks_; }
  // The first disc time after the disc.
  const CDTime& length() const { return length_; }

  // The sector of disc time t into out (2352 bytes): zeros before 00:02:00, "Seek past end of
  // disc" at or after length(), else the drive's sector (its source's error when it cannot be
  // read). Safe from any thread.
  void read(const CDTime& t, uint8_t* out, Drive::Reader reader = Drive::Reader::host);
  // The block of t (the run the drive reads whole); one number for all times before 00:02:00
  // or past the disc, which read as zeros or fail without reading.
  uint32_t blockOf(const CDTime& t) const;
  // The blocks that failed to read, for the reports of every reader of this disc.
  DamagedBlocks& damagedBlocks() { return damagedBlocks_; }
  // The error e of a read of t, with the place on the disc first: "Cannot read the disc at
  // MM:SS:FF (track N)".
  Exception placedError(const Exception& e, const CDTime& t) const;

  // As read, but false rather than waiting while the sector's run is being decoded
  // (Drive::tryRead).
  [[nodiscard]] bool tryRead(const CDTime& t, uint8_t* out, Drive::Reader reader = Drive::Reader::player);
  // Subchannel stored in the image (a CHD with RW subchannel).
  bool hasSubchannel() const { return drive_->hasSubchannel(); }
  // Zeros where none is stored or t lies outside the disc; raises as read does.
  void readSubchannel(const CDTime& t, uint8_t* out);

  // The name the disc was opened by, the file read first (for messages), and the name less its
  // extension(s), where the files beside it (.sub, .sbi, .m3s) are looked for.
  const std::string& openedName() const { return openedName_; }
  const std::string& fileName() const;
  const std::string& baseName() const { return baseName_; }
  // The sheet that describes the disc; empty for a bare image or one that stores its tracks.
  const std::string& sheetName() const { return sheetName_; }

  // Opened through a playlist: the files of its discs and the one open (0 for the first);
  // no discs otherwise.
  const std::vector<std::string>& playlistDiscs() const { return playlistDiscs_; }
  std::size_t playlistDisc() const { return playlistDisc_; }

  Drive& drive() { return *drive_; }

 private:
  Disc() = default;

  std::vector<Track> tracks_;
  CDTime length_;
  std::string openedName_;
  std::string baseName_;
  std::string sheetName_;
  std::vector<std::string> playlistDiscs_;
  std::size_t playlistDisc_ = 0;
  std::unique_ptr<Drive> drive_;
  DamagedBlocks damagedBlocks_;
};

}  // namespace kestrum
