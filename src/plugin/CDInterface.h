#pragma once
// The open disc: image reader, track list, CD audio player and subchannel source, built
// together by open and owned until the disc is closed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/PlayerUnavailableNotice.h"
#include "audio/SdlLibrary.h"
#include "base/CDTime.h"
#include "disc/Track.h"

namespace kestrum {

class CDDAData;
class FileInterface;
class SubchannelData;

class CDInterface {
 public:
  // Detects the host and sets hostFormat. The CD audio player takes SDL2 from
  // loadAudioLibrary; where there is none, notice says so.
  explicit CDInterface(SdlLoader loadAudioLibrary = loadSdl, PlayerUnavailableNotice& notice = processPlayerNotice());
  ~CDInterface();
  CDInterface(const CDInterface&) = delete;
  CDInterface& operator=(const CDInterface&) = delete;

  void open(const std::string& imageName);
  // A copy of entry n (0 is the lead-out); "Track number out of bounds" beyond the list.
  Track getTrack(uint32_t n) const;
  // The player's position while audio plays, else the time of the last sector read.
  CDTime currentTime() const;
  // Makes the sector of t current in the reader and prepares its subchannel data.
  void readSector(const CDTime& t);
  // The host has read CD audio itself while the player played: the player goes quiet so
  // that the user does not hear every track twice.
  void hostPlaysAudio();

  std::vector<Track> tracks;
  std::unique_ptr<SubchannelData> subchannel;
  std::unique_ptr<CDDAData> cdda;
  std::unique_ptr<FileInterface> image;

 private:
  SdlLoader loadAudioLibrary_;
  PlayerUnavailableNotice& notice_;
};

// The open disc, null when none.
extern CDInterface* openDisc;
// fsmBinary (1) or msfBCD (3); 0 until the first CDInterface is built.
extern uint32_t hostFormat;

// fsmBinary for hosts that expect plain numbers, else msfBCD.
uint32_t hostFormatFor(const std::string& programName);

// Closes the open disc, if any.
void closeDisc();

}  // namespace kestrum
