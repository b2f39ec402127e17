// The Windows DLLs carry SDL2 inside (built from Debian's source by
// scripts/build-windows-deps.sh): hosts do not ship SDL2.dll, and a PE module's calls stay
// bound to its own copy even where the host loads an SDL of its own. The table of
// SdlLibrary.h is then filled with the linked functions instead of looked-up ones.
#include "audio/SdlLibrary.h"

#if KESTRUM_SDL_LINKED
#define SDL_MAIN_HANDLED
#include <SDL2/SDL.h>

#include <cstddef>

namespace kestrum {

namespace {

// Our AudioSpec stands for SDL's: same fields at the same places.
static_assert(sizeof(sdl::AudioSpec) == sizeof(SDL_AudioSpec), "AudioSpec differs from SDL's");
static_assert(offsetof(sdl::AudioSpec, freq) == offsetof(SDL_AudioSpec, freq), "freq");
static_assert(offsetof(sdl::AudioSpec, format) == offsetof(SDL_AudioSpec, format), "format");
static_assert(offsetof(sdl::AudioSpec, channels) == offsetof(SDL_AudioSpec, channels), "channels");
static_assert(offsetof(sdl::AudioSpec, samples) == offsetof(SDL_AudioSpec, samples), "samples");
static_assert(offsetof(sdl::AudioSpec, size) == offsetof(SDL_AudioSpec, size), "size");
static_assert(offsetof(sdl::AudioSpec, callback) == offsetof(SDL_AudioSpec, callback), "callback");
static_assert(offsetof(sdl::AudioSpec, userdata) == offsetof(SDL_AudioSpec, userdata), "userdata");
static_assert(sdl::kInitAudio == SDL_INIT_AUDIO && sdl::kAudioS16LSB == AUDIO_S16LSB, "SDL constants");

SdlLibrary linkedTable() {
  SdlLibrary l;
  l.InitSubSystem = [](uint32_t flags) { return SDL_InitSubSystem(flags); };
  l.QuitSubSystem = [](uint32_t flags) { SDL_QuitSubSystem(flags); };
  l.GetError = [] { return SDL_GetError(); };
  l.OpenAudioDevice = [](const char* device, int iscapture, const sdl::AudioSpec* desired, sdl::AudioSpec* obtained,
                         int allowedChanges) {
    return SDL_OpenAudioDevice(device, iscapture, reinterpret_cast<const SDL_AudioSpec*>(desired),
                               reinterpret_cast<SDL_AudioSpec*>(obtained), allowedChanges);
  };
  l.CloseAudioDevice = [](sdl::AudioDeviceID dev) { SDL_CloseAudioDevice(dev); };
  l.PauseAudioDevice = [](sdl::AudioDeviceID dev, int pauseOn) { SDL_PauseAudioDevice(dev, pauseOn); };
  l.LockAudioDevice = [](sdl::AudioDeviceID dev) { SDL_LockAudioDevice(dev); };
  l.UnlockAudioDevice = [](sdl::AudioDeviceID dev) { SDL_UnlockAudioDevice(dev); };
  l.GetVersion = [](sdl::Version* ver) {
    SDL_version v;
    SDL_GetVersion(&v);
    *ver = sdl::Version{v.major, v.minor, v.patch};
  };
  l.GetHint = [](const char* name) { return SDL_GetHint(name); };
  l.SetHint = [](const char* name, const char* value) { return static_cast<int>(SDL_SetHint(name, value)); };
  return l;
}

}  // namespace

const SdlLibrary& linkedSdl() {
  static const SdlLibrary table = linkedTable();
  return table;
}

}  // namespace kestrum
#endif
