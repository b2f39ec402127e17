#pragma once
// Plays the audio tracks of the image through an SDL2 audio device of its own. The
// sectors of an audio track are already 44.1 kHz 16-bit stereo samples: playing them means
// handing one sector after another, scaled by the volume, to the device.
//
// SDL's audio is started, and a device opened, only once the player is to sound (OwnOutputGate):
// never for a disc nobody plays, nor where the host plays CD audio itself, whose sound device
// may take one client only. A disc's audio subsystem is stopped once, when the disc closes.
//
// Three threads meet here: the host's (every public call), SDL's audio thread, which runs
// audioCallback, and a timer of the player's own that sounds a play once a host has stayed
// quiet after it. The host's calls and the timer take the player's lock (never held over a
// decode); everything the callback touches is changed only while no device is open or under
// the device's lock. The callback never waits for a decode under
// that lock: a sector whose run the read-ahead does not have ready yet is silence, the
// position held, and once the run is there the player catches up by skipping the frames it
// was silent for. It falls behind only while its own run is being decoded (the read-ahead
// reads it before any other run), and play reads the first run on the host's thread before
// the position moves there, so at a game's pace it never falls behind. isPlaying and
// getPlayTime read what the callback publishes atomically: asking never waits either.
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/CDDAData.h"
#include "audio/OwnOutputGate.h"
#include "audio/SdlLibrary.h"
#include "disc/Track.h"

namespace kestrum {

class Disc;
class PlayerUnavailableNotice;

class PlayCDDAData : public CDDAData {
 public:
  // Plays the audio tracks of disc, read through the disc itself (which must outlive the
  // player). Volume and repeat mode are the settings' texts "volume" and "repeat". SDL2 is the
  // library given, else the one loadSdl finds when the player opens.
  // A player that cannot start SDL's audio when it is first to sound tells notice (once per
  // process) when a host's call is waiting for it.
  PlayCDDAData(Disc& disc, const std::string& volume, const std::string& repeat, const SdlLibrary* library = nullptr,
               PlayerUnavailableNotice* notice = nullptr);
  ~PlayCDDAData() override;

  // Loads SDL2 unless it was given (raises site::sdlInit when it cannot); starts nothing.
  void open() override;
  int32_t play(const CDTime& time) override;
  int32_t stop() override;
  void setVolume(const std::string& text) override;
  void setRepeat(const std::string& text) override;
  // False once there is nothing left to play: the end of a playOne region, a region that
  // cannot be played, or an error other than a sector that cannot be read (which plays as
  // silence). The device still runs (silently) until stop.
  bool isPlaying() override;
  CDTime getPlayTime() override;

  // The host plays CD audio itself from the sectors it reads: the device is closed for good
  // (for this disc), the play goes on without sound, its position held.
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
  // The sector of playTime into playedSector without waiting: false when its run is not ready.
  // A sector that cannot be read is silence, its block said once.
  bool readPlaySector();
  // Under mutex_: opens the device when the gate says the player sounds (false when it cannot,
  // the play then ended), closes it when the host does, and waits with none while undecided.
  bool soundIfDue(std::unique_lock<std::mutex>& hold, bool onHostThread);
  bool openDevice(bool onHostThread);
  // keepPlaying: only the device goes, the play stays (the host sounds it).
  void closeDevice(bool keepPlaying = false);
  void startQuietTimer(std::unique_lock<std::mutex>& hold);
  void stopQuietTimer();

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
  std::atomic<bool> playing{false};   // a play is under way (the device open once it sounds)
  std::atomic<bool> ended{false};     // nothing left to play; written like playTime
  std::atomic<uint32_t> publishedTime{0};  // playTime, for the host's threads
  std::atomic<uint64_t> lateBuffers_{0};
  bool waitForLateRuns_ = false;
  OwnOutputGate gate;

  const SdlLibrary* sdl = nullptr;
  PlayerUnavailableNotice* notice_ = nullptr;
  bool sdlAudioUp = false;  // this player holds a reference on SDL's audio subsystem
  sdl::AudioDeviceID device = 0;

  std::mutex mutex_;  // the host's calls and the timer: playing, device, sdlAudioUp
  std::thread quietTimer_;
  std::condition_variable timerWake_;
  bool timerRunning_ = false;
  bool timerStop_ = false;
};

}  // namespace kestrum
