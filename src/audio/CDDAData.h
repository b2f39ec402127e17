#pragma once
// The CD audio player of an open disc: the host asks it to play from a disc time and to
// stop, and watches the playing state and position through the drive status.
#include <cstdint>
#include <string>

#include "base/CDTime.h"

namespace kestrum {

// What happens at the end of the play region ("repeat" setting).
enum RepeatMode : int32_t { playOne = 0, repeatOne = 1, repeatAll = 2 };

class CDDAData {
 public:
  using RepeatMode = kestrum::RepeatMode;
  static constexpr RepeatMode playOne = kestrum::playOne;
  static constexpr RepeatMode repeatOne = kestrum::repeatOne;
  static constexpr RepeatMode repeatAll = kestrum::repeatAll;

  CDDAData() = default;
  virtual ~CDDAData() = default;
  CDDAData(const CDDAData&) = delete;
  CDDAData& operator=(const CDDAData&) = delete;

  // Makes the player ready to play (a player of sound starts its audio system here).
  virtual void open() {}
  // 0 on success, -1 on failure; the exports hand the value to the host unchanged.
  virtual int32_t play(const CDTime& time) = 0;
  virtual int32_t stop() = 0;
  // "volume": a number read from the start of the text, in percent, clamped to 0..100;
  // no number at all gives full volume.
  virtual void setVolume(const std::string& text);
  // "repeat": "playOne", "repeatOne" or "repeatAll" exactly; anything else is repeatAll.
  virtual void setRepeat(const std::string& text);
  virtual bool isPlaying() { return false; }
  // A time that is not set unless a player says otherwise.
  virtual CDTime getPlayTime() { return CDTime(); }

  RepeatMode repeatMode = kestrum::repeatAll;
  float gain = 1.0f;  // every sample is multiplied by it
};

}  // namespace kestrum
