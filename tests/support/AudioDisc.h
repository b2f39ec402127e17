#pragma once
// A small disc with a data track and three audio tracks, written at test time, and what is
// needed to play it through SDL's disk driver and read back what the device was given.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/SdlLibrary.h"
#include "disc/Track.h"
#include "support/TempDir.h"

namespace kestrum::test {

// Disc frames of the tracks: track 1 (data) 150..169, track 2 170..489, track 3 490..809,
// track 4 810..1129.
constexpr uint32_t kTrack1 = 150;
constexpr uint32_t kTrack2 = 170;
constexpr uint32_t kTrack3 = 490;
constexpr uint32_t kTrack4 = 810;
constexpr uint32_t kDiscEnd = 1130;
constexpr uint32_t kBufferBytes = 9408;  // one callback: 2352 stereo frames

// The 2352 bytes stored for a disc frame: audioSector() of a value unique to the frame.
std::vector<uint8_t> sectorOf(uint32_t discFrame);
// The first left sample of that sector.
int16_t firstSampleOf(uint32_t discFrame);

class AudioDisc {
 public:
  AudioDisc();
  const std::string& cue() const { return cue_; }
  const std::string& bin() const { return bin_; }
  // The finished track list, as the disc interface builds it from the cue sheet.
  const std::vector<Track>& tracks() const { return tracks_; }
  TempDir& dir() { return dir_; }

 private:
  TempDir dir_;
  std::string cue_;
  std::string bin_;
  std::vector<Track> tracks_;
};

// Frame ranges [first, last] of the disc, in playing order.
using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
// The bytes a device should get for those frames at a volume factor.
std::vector<uint8_t> expectedAudio(const Ranges& ranges, float gain = 1.0f);

// Points SDL's disk driver at a capture file; call before the player opens.
void useDiskDriver(const std::string& captureFile);

// An SdlLoader that looks for SDL2 under a name no system has, as on a machine without it:
// always null, whyNot then holding the system's own reason.
const SdlLibrary* loadMissingSdl(std::string* whyNot);

// Polls until done() or the time is up; true when done() held.
bool waitUntil(const std::function<bool()>& done, double seconds = 10.0);

// The captured bytes from the first frame that is not silent on (a paused device is given
// silence, so a capture may begin with some).
std::vector<uint8_t> capturedAudio(const std::string& captureFile);
// Waits until at least bytes of audio are captured.
bool waitForAudio(const std::string& captureFile, size_t bytes);

}  // namespace kestrum::test
