#include "audio/PlayCDDAData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>

#include "audio/PlayerUnavailableNotice.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "platform/ErrorDisplay.h"

namespace kestrum {

namespace {

constexpr int kFrequency = 44100;
constexpr uint8_t kChannels = 2;
constexpr uint16_t kSamplesPerBuffer = 2352;  // four sectors' worth per callback
constexpr uint32_t kBytesPerFrame = 4;        // one left and one right 16-bit sample

// Holds the device's lock (when a device is open) for the life of the object.
class DeviceLock {
 public:
  DeviceLock(const SdlLibrary* sdlLib, sdl::AudioDeviceID dev) : sdl_(sdlLib), dev_(dev) {
    if (dev_ != 0) sdl_->LockAudioDevice(dev_);
  }
  ~DeviceLock() {
    if (dev_ != 0) sdl_->UnlockAudioDevice(dev_);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  const SdlLibrary* sdl_;
  sdl::AudioDeviceID dev_;
};

// count 16-bit little-endian samples, each multiplied by factor and truncated toward zero.
void scaleSamples(const uint8_t* in, uint8_t* out, size_t count, double factor) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Native order: a loop the compiler can vectorise.
  for (size_t k = 0; k < count; ++k) {
    int16_t sample;
    std::memcpy(&sample, in + 2 * k, 2);
    sample = static_cast<int16_t>(sample * factor);
    std::memcpy(out + 2 * k, &sample, 2);
  }
#else
  for (size_t k = 0; k < count; ++k) {
    const auto sample = static_cast<int16_t>(uint16_t{in[2 * k]} | uint16_t{in[2 * k + 1]} << 8);
    const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(sample * factor));
    out[2 * k] = static_cast<uint8_t>(scaled & 0xFF);
    out[2 * k + 1] = static_cast<uint8_t>(scaled >> 8);
  }
#endif
}

}  // namespace

PlayCDDAData::PlayCDDAData(Disc& playedDisc, const std::string& volume, const std::string& repeat,
                           const SdlLibrary* library, PlayerUnavailableNotice* notice)
    : disc(playedDisc),
      tracks(playedDisc.tracks()),
      playedSector(kSectorSize),
      warmSector(kSectorSize),
      sdl(library),
      notice_(notice) {
  std::cout << "PlayCDDAData::PlayCDDAData" << std::endl;
  setVolume(volume);
  setRepeat(repeat);
}

PlayCDDAData::~PlayCDDAData() {
  stopQuietTimer();
  std::lock_guard<std::mutex> hold(mutex_);
  if (playing) {
    std::cout << "PlayCDDAData::stop" << std::endl;
    closeDevice();
  }
  // Only the audio subsystem, and only this player's reference on it: the host may be
  // using SDL itself. Started at the disc's first sound, stopped here once.
  if (sdlAudioUp) sdl->QuitSubSystem(sdl::kInitAudio);
}

void PlayCDDAData::open() {
  // The diagnostic line hosts' users know from players that opened the image themselves.
  std::cout << "PlayCDDAData::openFile(" << disc.openedName() << ")" << std::endl;
  if (sdl) return;
  std::string whyNot;
  sdl = loadSdl(&whyNot);
  if (!sdl) throwError(site::sdlInit, "SDL_Init: " + whyNot);
}

PlayCDDAData::Region PlayCDDAData::regionOf(const CDTime& time) const {
  const size_t n = tracks.size();
  const size_t first = firstAudioTrack();
  // The first track whose successor starts at or after the time; else the last one.
  size_t i = first;
  while (i + 1 < n && !(time <= tracks[i + 1].start)) ++i;
  Region region{time, CDTime(), CDTime()};
  if (time < tracks[i].start + leadIn()) {
    region.start = tracks[i].start;
  } else if (i + 1 < n && time > tracks[i + 1].start - leadIn()) {
    ++i;
    region.start = tracks[i].start;
  }
  if (repeatMode == kestrum::repeatAll) {
    region.end = tracks[n - 1].start + tracks[n - 1].length;
    region.restart = tracks[first].start;
    if (region.start > region.end) region.start = region.restart;
  } else {
    region.restart = region.start;
    region.end = tracks[i].start + tracks[i].length;
  }
  return region;
}

int32_t PlayCDDAData::play(const CDTime& time) {
  std::cout << "PlayCDDAData::play" << std::endl;
  const size_t n = tracks.size();
  const size_t first = firstAudioTrack();
  if (!sdl || n <= first) {
    std::cerr << "Couldn't open audio: " << (n <= first ? "no audio track" : "no image open") << std::endl;
    return -1;
  }
  {
    std::lock_guard<std::mutex> hold(mutex_);
    DeviceLock lock(sdl, device);
    if (playing && !ended && time == requestedTime) return 0;
  }
  const Region region = regionOf(time);
  if (region.start < region.end && region.start < disc.length()) {
    // The first run is read here, on the host's thread, so that the callback finds it ready
    // (an error is left for the callback to meet and say).
    try {
      disc.read(region.start, warmSector.data(), Drive::Reader::player);
    } catch (const Exception&) {
    }
  }
  std::unique_lock<std::mutex> hold(mutex_);
  {
    DeviceLock lock(sdl, device);
    requestedTime = time;
    gate.played(OwnOutputGate::Clock::now());
    std::cout << "Requested time:" << std::endl << time << std::flush;
    std::cout << "Adjusted time:" << std::endl << region.start << std::flush;
    playTime = region.start;
    endTime = region.end;
    restartTime = region.restart;
    sectorOffset = 0;
    haveSector = false;
    behind = 0;
    ended = false;
    publish();
  }
  playing = true;
  return soundIfDue(hold, true) ? 0 : -1;
}

bool PlayCDDAData::soundIfDue(std::unique_lock<std::mutex>& hold, bool onHostThread) {
  if (!playing) return false;
  switch (gate.output(OwnOutputGate::Clock::now())) {
    case OwnOutputGate::Output::player:
      if (device != 0) return true;
      if (openDevice(onHostThread)) return true;
      playing = false;
      return false;
    case OwnOutputGate::Output::waiting:
      // Nothing sounds yet, and no device is taken: the host may be about to play it itself.
      startQuietTimer(hold);
      return true;
    case OwnOutputGate::Output::host:
      if (device != 0) closeDevice(true);
      return true;
  }
  return true;
}

bool PlayCDDAData::openDevice(bool onHostThread) {
  if (!sdlAudioUp) {
    if (initAudioWithoutSignalHandlers(*sdl) < 0) {
      const std::string why = std::string("SDL_Init: ") + sdl->GetError();
      std::cerr << "Couldn't open audio: " << why << std::endl;
      // A person is told once per process; never from the player's own thread.
      if (notice_ && onHostThread) notice_->tell(why);
      return false;
    }
    sdlAudioUp = true;
  }
  sdl::AudioSpec wanted{};
  wanted.freq = kFrequency;
  wanted.format = sdl::kAudioS16LSB;
  wanted.channels = kChannels;
  wanted.samples = kSamplesPerBuffer;
  wanted.callback = &PlayCDDAData::audioCallback;
  wanted.userdata = this;
  sdl::AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the device wants, and the callback always
  // gets whole 9408-byte buffers.
  device = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    std::cerr << "Couldn't open audio: " << sdl->GetError() << std::endl;
    return false;
  }
  std::printf("(%d) (%d)\n", int{obtained.samples}, int{kSamplesPerBuffer});
  std::fflush(stdout);
  sdl->PauseAudioDevice(device, 0);
  return true;
}

void PlayCDDAData::startQuietTimer(std::unique_lock<std::mutex>& hold) {
  if (timerRunning_) return;
  if (quietTimer_.joinable()) {
    // It has ended (it clears timerRunning_ as its last step under the lock).
    hold.unlock();
    quietTimer_.join();
    hold.lock();
    if (timerRunning_ || !playing) return;
  }
  timerRunning_ = true;
  timerStop_ = false;
  quietTimer_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    // Looks again now and then until the gate has decided: a host that calls nothing at all
    // for a while after a play leaves the sound to the player.
    while (!timerStop_ && playing && gate.output(OwnOutputGate::Clock::now()) == OwnOutputGate::Output::waiting) {
      timerWake_.wait_for(lock, std::chrono::milliseconds(250));
    }
    if (!timerStop_) soundIfDue(lock, false);
    timerRunning_ = false;
  });
}

void PlayCDDAData::stopQuietTimer() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    timerStop_ = true;
  }
  timerWake_.notify_all();
  if (quietTimer_.joinable()) quietTimer_.join();
}

int32_t PlayCDDAData::stop() {
  std::cout << "PlayCDDAData::stop" << std::endl;
  std::lock_guard<std::mutex> hold(mutex_);
  closeDevice();
  return 0;
}

void PlayCDDAData::closeDevice(bool keepPlaying) {
  if (device != 0) sdl->CloseAudioDevice(device);  // returns once the audio thread is gone
  device = 0;
  if (keepPlaying) return;
  playing = false;
  ended = false;
}

void PlayCDDAData::setVolume(const std::string& text) {
  std::lock_guard<std::mutex> hold(mutex_);
  DeviceLock lock(sdl, device);
  CDDAData::setVolume(text);
}

void PlayCDDAData::setRepeat(const std::string& text) {
  std::lock_guard<std::mutex> hold(mutex_);
  DeviceLock lock(sdl, device);
  CDDAData::setRepeat(text);
}

// Asking takes only the player's lock, never held over a decode; the call that finds the
// player is to sound opens the device.
bool PlayCDDAData::isPlaying() {
  if (!playing) return false;
  gate.hostCalled(OwnOutputGate::Clock::now());
  std::unique_lock<std::mutex> hold(mutex_);
  if (!soundIfDue(hold, true)) return false;
  return !ended;
}

CDTime PlayCDDAData::getPlayTime() {
  if (playing) {
    gate.hostCalled(OwnOutputGate::Clock::now());
    std::unique_lock<std::mutex> hold(mutex_);
    soundIfDue(hold, true);
  }
  return CDTime::fromFrames(publishedTime.load(std::memory_order_acquire));
}

void PlayCDDAData::publish() { publishedTime.store(playTime.getAbsoluteFrame(), std::memory_order_release); }

void PlayCDDAData::muteOutput() {
  gate.hostPlays();
  std::lock_guard<std::mutex> hold(mutex_);
  // The host sounds the disc: the device is given back at once (a sound device may take one
  // client only), the play itself goes on for the drive status.
  if (device != 0) closeDevice(true);
}

void PlayCDDAData::awaitHost() { gate.awaitHost(); }

void PlayCDDAData::audioCallback(void* userdata, uint8_t* stream, int len) {
  static_cast<PlayCDDAData*>(userdata)->fill(stream, len);
}

size_t PlayCDDAData::firstAudioTrack() const { return tracks.size() > 1 && tracks[1].audio ? 1 : 2; }

bool PlayCDDAData::playable(const CDTime& t) const { return t < endTime && t < disc.length(); }

bool PlayCDDAData::nextSector(RepeatMode mode) {
  const CDTime next = playTime + oneFrame();
  if (playable(next)) {
    playTime = next;
  } else if (mode != kestrum::playOne && playable(restartTime)) {
    playTime = restartTime;
  } else {
    ended = true;  // playOne holds the position on the last frame played
    return false;
  }
  sectorOffset = 0;
  haveSector = false;
  return true;
}

void PlayCDDAData::skip(size_t bytes, RepeatMode mode) {
  while (bytes > 0 && !ended) {
    if (sectorOffset >= kSectorSize) {
      if (!nextSector(mode)) return;
      continue;
    }
    const size_t step = std::min<size_t>(kSectorSize - sectorOffset, bytes);
    sectorOffset += static_cast<uint32_t>(step);
    bytes -= step;
  }
}

bool PlayCDDAData::readPlaySector() {
  try {
    return disc.tryRead(playTime, playedSector.data(), Drive::Reader::player);
  } catch (const Exception& e) {
    // As where the host plays CD audio itself, and playing goes on after it.
    std::memset(playedSector.data(), 0, playedSector.size());
    if (disc.damagedBlocks().firstFailure(disc.blockOf(playTime))) logError(disc.placedError(e, playTime));
    return true;
  }
}

void PlayCDDAData::fill(uint8_t* out, int len) noexcept {
  if (len <= 0) return;
  const size_t total = static_cast<size_t>(len);
  const OwnOutputGate::Output output = gate.output(OwnOutputGate::Clock::now());
  if (output == OwnOutputGate::Output::waiting) {
    std::memset(out, 0, total);  // the position waits for the host's choice too
    return;
  }
  size_t written = 0;
  try {
    const RepeatMode mode = repeatMode;
    const double factor = gain;
    const bool mute = output == OwnOutputGate::Output::host;

    // Catching up: the frames played as silence while the run was not ready are skipped.
    skip(behind, mode);
    behind = 0;
    if (!ended && !playable(playTime)) {
      // A request at or past the end of its region (or of the image): this buffer is
      // silent; the repeat modes go on from their restart point next time.
      if (mode != kestrum::playOne && playable(restartTime)) {
        playTime = restartTime;
        sectorOffset = 0;
        haveSector = false;
      } else {
        ended = true;
      }
    } else {
      size_t frames = total / kBytesPerFrame;
      while (!ended && frames > 0) {
        if (sectorOffset >= kSectorSize) {
          if (!nextSector(mode)) break;
          continue;
        }
        if (!haveSector) {
          bool ready = readPlaySector();
          while (!ready && waitForLateRuns_) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            ready = readPlaySector();
          }
          if (!ready) {
            behind = frames * kBytesPerFrame;  // silence now, caught up once the run is there
            lateBuffers_.fetch_add(1, std::memory_order_relaxed);
            break;
          }
          haveSector = true;
        }
        size_t run = (kSectorSize - sectorOffset) / kBytesPerFrame;
        if (run > frames) run = frames;
        const uint8_t* in = playedSector.data() + sectorOffset;
        uint8_t* to = out + written;
        if (mute) {
          std::memset(to, 0, run * kBytesPerFrame);
        } else if (factor == 1.0) {
          std::memcpy(to, in, run * kBytesPerFrame);  // what scaling by 1 would give
        } else {
          scaleSamples(in, to, run * 2, factor);
        }
        written += run * kBytesPerFrame;
        sectorOffset += static_cast<uint32_t>(run * kBytesPerFrame);
        frames -= run;
      }
    }
  } catch (const Exception& e) {
    // A reader error: no exception may leave the audio thread, and no window may open on it
    // (it holds the audio device's lock). Rather than meet the same error again at every
    // buffer, playback ends here, with one line on standard error.
    ended = true;
    logError(e);
  } catch (const std::exception& e) {
    ended = true;
    logUnexpected(e);
  } catch (...) {
    ended = true;
  }
  publish();
  std::memset(out + written, 0, total - written);
}

}  // namespace kestrum
