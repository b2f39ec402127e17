#pragma once
// Plays the audio tracks of the image through an SDL2 audio device of its own. The
// sectors of an audio track are already 44.1 kHz 16-bit stereo samples: playing them means
// handing one sector after another, scaled by the volume, to the device.
//
// Two threads meet here: the host's (every public call) and SDL's audio thread, which runs
// audioCallback. Everything the callback touches is changed by the host's thread only while
// no device is open or under the device's lock. The callback never waits for a decode under
// that lock: a sector whose run the read-ahead does not have ready yet is silence, the
// position held, and once the run is there the player catches up by skipping the frames it
// was silent for. It falls behind only while its own run is being decoded (the read-ahead
// reads it before any other run), and play reads the first run on the host's thread before
// the position moves there, so at a game's pace it never falls behind. isPlaying and
// getPlayTime read what the callback publishes atomically: asking never waits either.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/CDDAData.h"
#include "audio/OwnOutputGate.h"
#include "audio/SdlLibrary.h"
#include "disc/Track.h"

namespace kestrum {

class Disc;

class PlayCDDAData : public CDDAData {
 public:
  // Plays the audio tracks of disc, read through the disc itself (which must outlive the
  // player). Volume and repeat mode are the settings' texts "volume" and "repeat". SDL2 is the
  // library given, else the one loadSdl finds when the player opens.
  PlayCDDAData(Disc& disc, const std::string& volume, const std::string& repeat, const SdlLibrary* library = nullptr);
  ~PlayCDDAData() override;

  // Starts SDL's audio subsystem (raises site::sdlInit when it cannot).
  void open() override;
  int32_t play(const CDTime& time) override;
  int32_t stop() override;
  void setVolume(const std::string& text) override;
  void setRepeat(const std::string& text) override;
  // False once there is nothing left to play: the end of a playOne region, a region that
  // cannot be played, or a reader error. The device still runs (silently) until stop.
  bool isPlaying() override;
  CDTime getPlayTime() override;

  // From now on the device gets silence while the position advances exactly as before:
  // used once the host plays CD audio itself from the sectors it reads.
  void muteOutput();
  // From now on each play stays silent, its position held, until the host has shown whether
  // it plays CD audio itself (OwnOutputGate); a host's call to isPlaying or getPlayTime
  // counts as showing that it leaves the audio to the player.
  void awaitHost();

  // For SDL's disk driver run many times faster than time (the tests that check what is
  // played byte for byte): the callback waits until the read-ahead has a late run instead of
  // playing silence. Never for a real device.
  void waitForLateRuns(bool wait) { waitForLateRuns_ = wait; }

  // Buffers in which the player's run was not ready and it played silence (for tests and
  // benchmarks).
  uint64_t lateBuffers() const { return lateBuffers_.load(std::memory_order_relaxed); }

  // The SDL device this player opened; 0 while none is open.
  sdl::AudioDeviceID deviceId() const { return device; }

  // SDL's audio callback; userdata is the player.
  static void audioCallback(void* userdata, uint8_t* stream, int len);

 private:
  // Where a play request starts and ends.
  struct Region {
    CDTime start, end, restart;
  };
  Region regionOf(const CDTime& time) const;
  // The current sector is used up: the next one, or the restart point as the repeat mode
  // says. False when playback has come to an end.
  bool nextSector(RepeatMode mode);
  // Moves the position on by bytes as playing would, without reading (catching up).
  void skip(size_t bytes, RepeatMode mode);
  void publish();
  // Track 1 on an audio CD (track 1 an audio track), else track 2, after the data track.
  size_t firstAudioTrack() const;
  // True when the sector of time t can be played: inside the region and inside the image.
  bool playable(const CDTime& t) const;
  void fill(uint8_t* out, int len) noexcept;
  void closeDevice();

  CDTime playTime;       // the sector being played
  CDTime endTime;        // the first frame after the play region
  CDTime restartTime;    // where repeatOne and repeatAll resume at endTime
  CDTime requestedTime;  // the last play request, before adjustment
  uint32_t sectorOffset = 0;  // byte position in the current sector, a multiple of 4
  Disc& disc;
  std::vector<Track> tracks;
  std::vector<uint8_t> playedSector;  // the sector being played, as read from the disc
  std::vector<uint8_t> warmSector;    // play's read of its first run (host's thread)
  bool haveSector = false;            // playedSector holds playTime's sector
  size_t behind = 0;                  // bytes of silence played for a run not ready
  std::atomic<bool> playing{false};   // the device is open and running (set on the host's thread)
  std::atomic<bool> ended{false};     // nothing left to play; written like playTime
  std::atomic<uint32_t> publishedTime{0};  // playTime, for the host's threads
  std::atomic<uint64_t> lateBuffers_{0};
  bool waitForLateRuns_ = false;
  OwnOutputGate gate;

  const SdlLibrary* sdl = nullptr;
  bool sdlAudioUp = false;  // this player holds a reference on SDL's audio subsystem
  sdl::AudioDeviceID device = 0;
};

}  // namespace kestrum
