#pragma once
// Plays the audio tracks of the image through an SDL2 audio device of its own. The
// sectors of an audio track are already 44.1 kHz 16-bit stereo samples: playing them means
// handing one sector after another, scaled by the volume, to the device.
//
// Two threads meet here: the host's (every public call) and SDL's audio thread, which runs
// audioCallback. Everything the callback touches is changed by the host's thread only while
// no device is open or under the device's lock.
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
  // cannot be played, or an error other than a sector that cannot be read (which plays as
  // silence). The device still runs (silently) until stop.
  bool isPlaying() override;
  CDTime getPlayTime() override;

  // From now on the device gets silence while the position advances exactly as before:
  // used once the host plays CD audio itself from the sectors it reads.
  void muteOutput();
  // From now on each play stays silent, its position held, until the host has shown whether
  // it plays CD audio itself (OwnOutputGate); a host's call to isPlaying or getPlayTime
  // counts as showing that it leaves the audio to the player.
  void awaitHost();

  // The SDL device this player opened; 0 while none is open.
  sdl::AudioDeviceID deviceId() const { return device; }

  // SDL's audio callback; userdata is the player.
  static void audioCallback(void* userdata, uint8_t* stream, int len);

 private:
  // Reads the sector of playTime into playedSector; returns it. A sector that cannot be read
  // is silence (its block reported once).
  const uint8_t* readPlayTime();
  // The region's last frame has been used up: move on as the repeat mode says. Returns the
  // next sector to play, or null when playback has come to an end.
  const uint8_t* regionEnded(RepeatMode mode);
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
  bool playing = false;  // the device is open and running (host thread only)
  bool ended = false;    // nothing left to play; guarded like playTime
  OwnOutputGate gate;

  const SdlLibrary* sdl = nullptr;
  bool sdlAudioUp = false;  // this player holds a reference on SDL's audio subsystem
  sdl::AudioDeviceID device = 0;
};

}  // namespace kestrum
