#pragma once
// SDL2 through a table of its functions. On Linux the host may use SDL itself (even SDL 1.2,
// whose function names are the same): linking SDL2 into the plug-in would bind our calls to
// the host's SDL. So the plug-in opens the SDL2 shared library itself at run time. The
// Windows DLLs link SDL2 in statically (LinkedSdl.cpp): the table then points at that copy.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrum {

namespace sdl {
// The few SDL2 types used, laid out as SDL2 defines them.
using AudioCallback = void (*)(void* userdata, uint8_t* stream, int len);
struct AudioSpec {
  int freq;
  uint16_t format;
  uint8_t channels;
  uint8_t silence;
  uint16_t samples;
  uint16_t padding;
  uint32_t size;
  AudioCallback callback;
  void* userdata;
};
struct Version {
  uint8_t major;
  uint8_t minor;
  uint8_t patch;
};
using AudioDeviceID = uint32_t;
constexpr uint32_t kInitAudio = 0x00000010u;
constexpr uint16_t kAudioS16LSB = 0x8010;
}  // namespace sdl

struct SdlLibrary {
  int (*InitSubSystem)(uint32_t flags) = nullptr;
  void (*QuitSubSystem)(uint32_t flags) = nullptr;
  const char* (*GetError)() = nullptr;
  sdl::AudioDeviceID (*OpenAudioDevice)(const char* device, int iscapture, const sdl::AudioSpec* desired,
                                        sdl::AudioSpec* obtained, int allowedChanges) = nullptr;
  void (*CloseAudioDevice)(sdl::AudioDeviceID dev) = nullptr;
  void (*PauseAudioDevice)(sdl::AudioDeviceID dev, int pauseOn) = nullptr;
  void (*LockAudioDevice)(sdl::AudioDeviceID dev) = nullptr;
  void (*UnlockAudioDevice)(sdl::AudioDeviceID dev) = nullptr;
  void (*GetVersion)(sdl::Version* ver) = nullptr;
  const char* (*GetHint)(const char* name) = nullptr;
  int (*SetHint)(const char* name, const char* value) = nullptr;  // SDL_bool
};

// Initialises SDL's audio subsystem for the plug-in without SDL's SIGINT/SIGTERM handlers,
// which would otherwise be installed into the host: the hint that prevents them is set
// around the call and given its previous value back afterwards, so that a host that uses
// SDL itself keeps its own choice. The result is that of SDL_InitSubSystem.
int initAudioWithoutSignalHandlers(const SdlLibrary& sdlLib);

// The loaded library, or null when SDL2 cannot be found (whyNot then says why). Loaded once
// for the life of the process; where SDL2 is linked in, that copy, never null.
const SdlLibrary* loadSdl(std::string* whyNot = nullptr);
// How the plug-in finds SDL2: loadSdl, or a stand-in in tests.
using SdlLoader = const SdlLibrary* (*)(std::string* whyNot);

// Opens SDL2 from the first of the names that loads and fills library with its functions;
// false when none loads or one lacks a function, whyNot then saying why.
bool loadSdlLibrary(const char* const* names, size_t count, SdlLibrary& library, std::string& whyNot);

#if KESTRUM_SDL_LINKED
// The functions of the SDL2 linked into this module.
const SdlLibrary& linkedSdl();
#endif

// "major.minor.patch" of the SDL2 library in use, or "not available".
std::string sdlVersionText();

}  // namespace kestrum
