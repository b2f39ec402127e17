/*
 * Fills a table of SDL2 function pointers once per process and hands out a pointer to it. The
 * first loadSdl() runs load() through the static in loaded(), which either copies the linked table
 * or opens a shared library and looks up its functions by name. Later calls reuse that outcome, a
 * failure included. The audio start takes the table as an argument, while the version text fetches
 * it through loadSdl().
 */
#include "audio/SdlLibrary.h"

#include "platform/SharedLibrary.h"

namespace kestrum {

namespace {

struct Loaded {
  SdlLibrary library;
  bool ok = false;
  std::string error;
};

template <typename F>
bool resolve(void* handle, const char* name, F& slot, std::string& error) {
  slot = reinterpret_cast<F>(sharedLibrarySymbol(handle, name));
  if (!slot) error = std::string("SDL2 has no ") + name;
  return slot != nullptr;
}

Loaded load() {
  Loaded result;
#if KESTRUM_SDL_LINKED
  result.library = linkedSdl();
  result.ok = true;
#else
#ifdef _WIN32
  static const char* const names[] = {"SDL2.dll"};
#else
  // Tried in order: the runtime name first, as the plain .so name usually comes only with
  // development packages.
  static const char* const names[] = {"libSDL2-2.0.so.0", "libSDL2.so"};
#endif
  result.ok = loadSdlLibrary(names, sizeof names / sizeof names[0], result.library, result.error);
#endif
  return result;  // the library stays loaded for the life of the process
}

const Loaded& loaded() {
  // Initialised by the first caller while other threads wait; a failed load is kept too, so SDL2
  // installed later is not found until the process restarts.
  static const Loaded instance = load();
  return instance;
}

}  // namespace

bool loadSdlLibrary(const char* const* names, size_t count, SdlLibrary& l, std::string& error) {
  std::string whyNot;
  void* handle = openSharedLibrary(names, count, whyNot);
  if (!handle) {
    error = "SDL2 cannot be loaded: " + whyNot;
    return false;
  }
  // The chain stops at the first function that is absent, so error names that one and the slots
  // after it are left as they were.
  return resolve(handle, "SDL_InitSubSystem", l.InitSubSystem, error) &&
         resolve(handle, "SDL_QuitSubSystem", l.QuitSubSystem, error) &&
         resolve(handle, "SDL_GetError", l.GetError, error) &&
         resolve(handle, "SDL_OpenAudioDevice", l.OpenAudioDevice, error) &&
         resolve(handle, "SDL_CloseAudioDevice", l.CloseAudioDevice, error) &&
         resolve(handle, "SDL_PauseAudioDevice", l.PauseAudioDevice, error) &&
         resolve(handle, "SDL_LockAudioDevice", l.LockAudioDevice, error) &&
         resolve(handle, "SDL_UnlockAudioDevice", l.UnlockAudioDevice, error) &&
         resolve(handle, "SDL_GetVersion", l.GetVersion, error) &&
         resolve(handle, "SDL_GetHint", l.GetHint, error) &&
         resolve(handle, "SDL_SetHint", l.SetHint, error);
}

const SdlLibrary* loadSdl(std::string* whyNot) {
  const Loaded& l = loaded();
  if (!l.ok && whyNot) *whyNot = l.error;
  return l.ok ? &l.library : nullptr;
}

int initAudioWithoutSignalHandlers(const SdlLibrary& sdlLib) {
  static const char* const kNoSignalHandlers = "SDL_NO_SIGNAL_HANDLERS";
  const char* current = sdlLib.GetHint(kNoSignalHandlers);
  const bool hadValue = current != nullptr;
  // Copied because SetHint may free the string that GetHint returned; hadValue keeps an empty
  // value apart from no value.
  const std::string previous = hadValue ? current : "";
  sdlLib.SetHint(kNoSignalHandlers, "1");
  const int result = sdlLib.InitSubSystem(sdl::kInitAudio);
  // No value before: none after (SDL's default, handlers on, for an SDL host that starts later).
  sdlLib.SetHint(kNoSignalHandlers, hadValue ? previous.c_str() : nullptr);
  return result;
}

std::string sdlVersionText() {
  const SdlLibrary* sdlLib = loadSdl();
  if (!sdlLib) return "not available";
  sdl::Version v{};
  sdlLib->GetVersion(&v);
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

}  // namespace kestrum
