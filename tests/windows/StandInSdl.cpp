// A stand-in SDL2.dll for the Windows host checks: the few functions the plug-in resolves.
// It plays nothing; a thread of its own runs the audio callback as a sound card would and
// keeps every byte it is given, which the test host reads back through StandInCaptured.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Callback = void(__cdecl*)(void*, uint8_t*, int);
struct AudioFormat {
  int freq;
  uint16_t format;
  uint8_t channels;
  uint8_t silence;
  uint16_t samples;
  uint16_t padding;
  uint32_t size;
  Callback callback;
  void* userdata;
};

AudioFormat opened{};
std::mutex audioLock;
std::atomic<bool> running{false};
std::atomic<bool> paused{true};
// Never destroyed: a host may end with the device open (a real SDL2.dll leaves its thread to
// the process's end too), and destroying a running std::thread ends the program.
std::thread* device = nullptr;
std::vector<uint8_t> captured;
std::mutex capturedLock;

void deviceLoop() {
  std::vector<uint8_t> buffer(static_cast<size_t>(opened.samples) * 4);
  while (running) {
    if (!paused) {
      {
        std::lock_guard<std::mutex> lock(audioLock);
        opened.callback(opened.userdata, buffer.data(), static_cast<int>(buffer.size()));
      }
      std::lock_guard<std::mutex> lock(capturedLock);
      captured.insert(captured.end(), buffer.begin(), buffer.end());
    }
    Sleep(1);
  }
}

}  // namespace

extern "C" {

__declspec(dllexport) int SDL_InitSubSystem(uint32_t) { return 0; }
__declspec(dllexport) void SDL_QuitSubSystem(uint32_t) {}
__declspec(dllexport) const char* SDL_GetError() { return "stand-in"; }
__declspec(dllexport) uint32_t SDL_OpenAudioDevice(const char*, int, const AudioFormat* desired, AudioFormat* obtained, int) {
  opened = *desired;
  if (obtained) *obtained = opened;
  running = true;
  device = new std::thread(deviceLoop);
  return 1;
}
__declspec(dllexport) void SDL_CloseAudioDevice(uint32_t) {
  running = false;
  if (device) device->join();
  delete device;
  device = nullptr;
}
__declspec(dllexport) void SDL_PauseAudioDevice(uint32_t, int pauseOn) { paused = pauseOn != 0; }
__declspec(dllexport) void SDL_LockAudioDevice(uint32_t) { audioLock.lock(); }
__declspec(dllexport) void SDL_UnlockAudioDevice(uint32_t) { audioLock.unlock(); }
__declspec(dllexport) const char* SDL_GetHint(const char*) { return nullptr; }
__declspec(dllexport) int SDL_SetHint(const char*, const char*) { return 1; }
__declspec(dllexport) void SDL_GetVersion(uint8_t* version) {
  version[0] = 2;
  version[1] = 0;
  version[2] = 99;
}
// For the test host: copies up to size captured bytes; returns how many were captured so far.
__declspec(dllexport) size_t StandInCaptured(uint8_t* out, size_t size) {
  std::lock_guard<std::mutex> lock(capturedLock);
  if (out) std::memcpy(out, captured.data(), size < captured.size() ? size : captured.size());
  return captured.size();
}
__declspec(dllexport) int StandInFrequency() { return opened.freq; }
}
