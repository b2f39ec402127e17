#pragma once
// The open disc: image reader, track list, CD audio player and subchannel source, built
// together by open and owned until the disc is closed.
//
// Once open, any of the host's threads may call it at once (the exports' useDisc), and no
// call waits for another thread's decode: the track list is fixed; the position and the
// player's state are published atomically; the host's sector reads (which share the sector
// and subchannel buffers) are one at a time among themselves, and so are play and stop; a CD
// audio read copies straight into the host's buffer and waits only for its own run.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/PlayerUnavailableNotice.h"
#include "audio/SdlLibrary.h"
#include "base/CDTime.h"
#include "disc/Track.h"
#include "drive/DriveSettings.h"
#include "formats/ImageSettings.h"
#include "plugin/ReadFailureReport.h"

namespace kestrum {

class CDDAData;
class Disc;
class SubchannelData;

// What a disc is opened with, from the plug-in's settings.
struct DiscSettings {
  DriveSettings drive;
  ImageSettings image;
  bool subchannel = true;  // "subenable": serve subchannel data
  uint32_t subCacheRecords = 1;  // "cachesize": the records a .sub file's cache keeps (at least 1)
  std::string volume;      // "volume" and "repeat", the CD audio player's
  std::string repeat;
};

class CDInterface {
 public:
  // Detects the host and sets hostFormat. The CD audio player takes SDL2 from
  // loadAudioLibrary; where there is none, notice says so.
  explicit CDInterface(SdlLoader loadAudioLibrary = loadSdl, PlayerUnavailableNotice& notice = processPlayerNotice());
  ~CDInterface();
  CDInterface(const CDInterface&) = delete;
  CDInterface& operator=(const CDInterface&) = delete;

  void open(const std::string& imageName, const DiscSettings& settings);
  // With the plug-in's settings as they are now.
  void open(const std::string& imageName);
  // The player's play and stop, one at a time whichever threads call them.
  int32_t play(const CDTime& time);
  int32_t stop();
  // A copy of entry n (0 is the lead-out); "Track number out of bounds" beyond the list.
  Track getTrack(uint32_t n) const;
  // The same, but none, with nothing raised, for the track right after the last: hosts ask
  // for it routinely at start (as they read the sector after the disc), so it is no error
  // worth a line. Numbers further out raise as getTrack does.
  std::optional<Track> trackAsked(uint32_t n) const;
  // The player's position while it plays audio, else (and where the host plays CD audio itself)
  // the time of the last sector read.
  CDTime currentTime() const;
  // Reads the sector of t into this disc's sector buffer (sector, below) and prepares its
  // subchannel data (one such read at a time: a second thread's waits for the first).
  // False, with nothing raised, for the first sector after the disc: hosts read it routinely
  // after the last read, so it fails as any read past the end but is no error worth a message.
  // Any other time past the end raises "Seek past end of disc".
  [[nodiscard]] bool readSector(const CDTime& t);
  // The raw sector last read by readSector: it stays as it is until the next readSector,
  // whatever else is read meanwhile (CD audio, another thread's reads).
  unsigned char* sectorBuffer() { return sector.data(); }
  // Copies the raw sector of t to out, leaving this disc's sector and subchannel buffers as
  // they are: a host's audio thread reads CD audio this way beside its emulation thread.
  // False, as readSector, for the first sector after the disc.
  [[nodiscard]] bool readAudioSector(const CDTime& t, unsigned char* out);
  // What the host is told of a read of t that failed with e (readSector or readAudioSector),
  // as the disc's ReadFailureReport decides; any thread.
  ReadFailureNotice readFailed(const Exception& e, const CDTime& t, bool mayShowBox);
  // The host has read CD audio itself: the player stays quiet for this disc so that the
  // user does not hear every track twice.
  void hostPlaysAudio();
  // Each play of the player waits, silent, until the host has shown whether it reads CD
  // audio itself (a host, not a test of the disc alone).
  void awaitHostAudio();

  std::vector<Track> tracks;
  std::unique_ptr<SubchannelData> subchannel;
  std::unique_ptr<CDDAData> cdda;
  std::unique_ptr<Disc> disc;

 private:
  std::vector<unsigned char> sector;
  std::mutex sectorLock_;  // sector, and the subchannel source's buffer
  std::mutex playerLock_;  // the player's play and stop
  static constexpr uint32_t kNoPosition = UINT32_MAX;
  std::atomic<uint32_t> position_{kNoPosition};  // the disc frame of the last sector read
  std::atomic<bool> hostSoundsAudio_{false};     // the host has read CD audio itself
  ReadFailureReport readFailures_;
  SdlLoader loadAudioLibrary_;
  PlayerUnavailableNotice& notice_;
};

// The plug-in's settings for the next disc opened.
DiscSettings discSettingsFromSettings();

// The open disc, null when none.
extern CDInterface* openDisc;
// fsmBinary (1) or msfBCD (3); 0 until the first CDInterface is built.
extern uint32_t hostFormat;

// fsmBinary for hosts that expect plain numbers, else msfBCD.
uint32_t hostFormatFor(const std::string& programName);

// Closes the open disc, if any.
void closeDisc();

}  // namespace kestrum
