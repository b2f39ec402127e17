// A stand-in Windows host: loads cdrkestrum.dll as emulators do (LoadLibrary, GetProcAddress
// by name and by ordinal, calls through __stdcall pointers on 32-bit Windows) and checks what
// the plug-in answers for the images prepared by windows_host_checks.sh.
// Usage: host.exe DLL FOLDER. The program's own name decides the host's encoding:
// "tester.exe" gets plain numbers, any other name BCD. Exit status 0 when every check passed.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "HostCall.h"

namespace {

int failures = 0;
#define CHECK(condition, ...)                                             \
  do {                                                                     \
    if (!(condition)) {                                                    \
      ++failures;                                                          \
      std::printf("FAIL line %d: %s: ", __LINE__, #condition);             \
      std::printf(__VA_ARGS__);                                            \
      std::printf("\n");                                                   \
    }                                                                      \
  } while (0)

const char* const kKey = "Software\\Vision Thing\\PSEmu Pro\\CDR\\KestrumCDR";

struct ExportName {
  const char* name;
  int ordinal;
  int argumentBytes;  // what a __stdcall export pops on 32-bit Windows
};
const ExportName kExports[] = {
    {"PSEgetLibType", 2, 0},   {"PSEgetLibName", 3, 0},    {"PSEgetLibVersion", 4, 0}, {"CDRinit", 5, 0},
    {"CDRshutdown", 6, 0},     {"CDRopen", 7, 0},          {"CDRclose", 8, 0},         {"CDRconfigure", 9, 0},
    {"CDRabout", 10, 0},       {"CDRtest", 11, 0},         {"CDRgetTN", 12, 4},        {"CDRgetTD", 13, 8},
    {"CDRreadTrack", 14, 4},   {"CDRgetBuffer", 15, 0},    {"CDRplay", 16, 4},         {"CDRstop", 17, 0},
    {"CDRgetDriveLetter", 18, 0}, {"CDRgetStatus", 19, 4}, {"CDRgetBufferSub", 20, 0}, {"CDRreadCDDA", 21, 16},
    {"CDRgetTE", 22, 16},      {"CD_Read", 31, 4},         {"CD_Stop", 32, 0},         {"CD_Play", 33, 4},
    {"CD_GetTD", 34, 8},       {"CD_GetTN", 35, 4},        {"CD_Open", 36, 0},         {"CD_Close", 37, 0},
    {"CD_Wait", 38, 0},        {"CD_Configure", 40, 0},    {"CD_About", 41, 4},        {"CD_GetSeek", 42, 0},
};

#if defined(__i386__)
// popped(function, arguments, count): pushes count 4-byte arguments, calls the function and
// answers how many bytes of arguments it removed from the stack (a __stdcall function
// removes all of them, a __cdecl one none). The stack is put right afterwards either way.
extern "C" uint32_t popped(void* function, const uint32_t* arguments, uint32_t count);
asm(".globl _popped\n"
    "_popped:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl %esp, %edi\n"        // the stack before the arguments
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl -4(%esi,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl 16(%ebp), %ebx\n"
    "  shll $2, %ebx\n"           // bytes pushed
    "  call *8(%ebp)\n"
    "  movl %edi, %eax\n"
    "  subl %esp, %eax\n"         // bytes still on the stack
    "  negl %eax\n"
    "  addl %ebx, %eax\n"         // pushed - still there = popped
    "  movl %edi, %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
#endif

using NoArguments = int32_t(HOSTCALL*)();
using Pointer = unsigned char*(HOSTCALL*)();
using WithBuffer = int32_t(HOSTCALL*)(unsigned char*);
using GetTD = int32_t(HOSTCALL*)(unsigned char, unsigned char*);
using CDGetTD = int32_t(HOSTCALL*)(unsigned char*, unsigned char);
using ReadCDDA = int32_t(HOSTCALL*)(unsigned char, unsigned char, unsigned char, unsigned char*);
using Read = unsigned char*(HOSTCALL*)(unsigned char*);
using Close = void(HOSTCALL*)();

struct Status {
  uint32_t type;
  uint32_t status;
  unsigned char time[3];
};

// An export called through a pointer of the host's own type. On 32-bit Windows the stack
// pointer is compared before and after each call: an export that does not remove its own
// arguments (one not declared __stdcall) leaves it off, and the check fails.
template <typename F>
struct Export {
  const char* name;
  F function;
  template <typename... A>
  auto operator()(A... args) const {
#if defined(__i386__)
    uint32_t before = 0, after = 0;
    asm volatile("movl %%esp, %0" : "=r"(before) : : "memory");
    if constexpr (std::is_void_v<decltype(function(args...))>) {
      function(args...);
      asm volatile("movl %%esp, %0" : "=r"(after) : : "memory");
      checkStack(before, after);
    } else {
      auto result = function(args...);
      asm volatile("movl %%esp, %0" : "=r"(after) : : "memory");
      checkStack(before, after);
      return result;
    }
#else
    return function(args...);
#endif
  }
  void checkStack(uint32_t before, uint32_t after) const {
    CHECK(before == after, "%s left the stack pointer %d bytes off", name, static_cast<int>(before - after));
    if (before != after) std::exit(3);  // the caller's frame can no longer be trusted
  }
};

struct Plugin {
  HMODULE module = nullptr;
  FARPROC get(const char* name) { return GetProcAddress(module, name); }
  template <typename F>
  Export<F> fn(const char* name) {
    return {name, reinterpret_cast<F>(get(name))};
  }
};

unsigned char bcd(int v) { return static_cast<unsigned char>(v / 10 * 16 + v % 10); }

std::vector<uint8_t> readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void setSetting(const char* name, const std::string& value) {
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

std::string setting(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "<no key>";
  DWORD type = 0, size = 0;
  std::string value = "<no value>";
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<char> data(size + 1, '\0');
    RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    value = data.data();
  }
  RegCloseKey(key);
  return value;
}

std::wstring wideOf(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                                      static_cast<int>(wide.size()))));
  return wide;
}

void setSettingW(const wchar_t* name, const std::wstring& value) {
  HKEY key;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Vision Thing\\PSEmu Pro\\CDR\\KestrumCDR", 0, nullptr, 0,
                  KEY_SET_VALUE, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

std::wstring settingW(const wchar_t* name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Vision Thing\\PSEmu Pro\\CDR\\KestrumCDR", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return L"<no key>";
  }
  wchar_t data[4096] = {};
  DWORD size = sizeof data - sizeof(wchar_t), type = 0;
  const bool got = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return got && type == REG_SZ ? std::wstring(data) : L"<no value>";
}

// Loads the plug-in (which reads its settings now) and checks its export table.
Plugin load(const std::string& dll) {
  Plugin p;
  p.module = LoadLibraryA(dll.c_str());
  CHECK(p.module, "LoadLibrary(%s) failed with %lu", dll.c_str(), GetLastError());
  if (!p.module) std::exit(1);
  for (const auto& e : kExports) {
    const FARPROC byName = p.get(e.name);
    const FARPROC byOrdinal = GetProcAddress(p.module, MAKEINTRESOURCEA(e.ordinal));
    CHECK(byName && byName == byOrdinal, "%s is not export @%d", e.name, e.ordinal);
  }
  return p;
}

// Unloads the plug-in; with no disc open it must really go, so that the next load starts
// afresh (reads the settings again). A thread_local with a destructor, or a reference the
// plug-in keeps to itself, would keep it loaded.
void unload(Plugin& p, const std::string& dll) {
  FreeLibrary(p.module);
  p.module = nullptr;
  CHECK(GetModuleHandleA(dll.c_str()) == nullptr, "%s is still loaded after FreeLibrary", dll.c_str());
}

struct Disc {
  std::string image;                  // the name given to the plug-in
  std::vector<uint8_t> sectors;       // what the disc holds from 00:02:00 on
  std::vector<int> trackStarts;       // in sectors from 00:02:00
  bool lossy = false;                 // of lossy audio files: its sectors checked, not its playing
};

void checkDisc(Plugin& p, const Disc& disc, bool plainHost) {
  const std::string label = disc.image;
  CHECK(p.fn<NoArguments>("CDRinit")() == 0, "%s", label.c_str());
  CHECK(p.fn<NoArguments>("CDRopen")() == 0, "CDRopen(%s)", label.c_str());
  CHECK(setting("lastrun") == disc.image, "lastrun is %s", setting("lastrun").c_str());

  unsigned char tn[4] = {};
  CHECK(p.fn<WithBuffer>("CDRgetTN")(tn) == 0 && tn[0] == 1, "%s", label.c_str());
  const int count = static_cast<int>(disc.trackStarts.size());
  CHECK(tn[1] == (plainHost ? count : bcd(count)), "%s: %d tracks, got %d", label.c_str(), count, tn[1]);
  for (int t = 1; t <= count; ++t) {
    const int frame = disc.trackStarts[t - 1] + 150;
    const int m = frame / 4500, s = frame / 75 % 60, f = frame % 75;
    unsigned char td[4] = {};
    CHECK(p.fn<GetTD>("CDRgetTD")(plainHost ? t : bcd(t), td) == 0, "%s track %d", label.c_str(), t);
    if (plainHost) {
      // Plain hosts get frame, second, minute.
      CHECK(td[0] == f && td[1] == s && td[2] == m, "%s track %d: %d %d %d", label.c_str(), t, td[0], td[1], td[2]);
    } else {
      CHECK(td[0] == bcd(m) && td[1] == bcd(s) && td[2] == bcd(f), "%s track %d: %02x:%02x:%02x", label.c_str(), t,
            td[0], td[1], td[2]);
    }
  }

  const int total = static_cast<int>(disc.sectors.size() / 2352);
  for (int lba : {0, 1, 17, total / 2, total - 1}) {
    const int frame = lba + 150;
    unsigned char time[3] = {bcd(frame / 4500), bcd(frame / 75 % 60), bcd(frame % 75)};
    CHECK(p.fn<WithBuffer>("CDRreadTrack")(time) == 0, "%s sector %d", label.c_str(), lba);
    const unsigned char* data = p.fn<Pointer>("CDRgetBuffer")();
    CHECK(data && std::memcmp(data, disc.sectors.data() + size_t(lba) * 2352 + 12, 2340) == 0, "%s sector %d differs",
          label.c_str(), lba);
    const unsigned char* sub = p.fn<Pointer>("CDRgetBufferSub")();
    // Q: control 4 (data) or 0 (audio) with ADR 1, then the absolute time in BCD.
    const bool audioSector = disc.trackStarts.size() > 1 && lba >= disc.trackStarts[1];
    CHECK(sub && sub[12] == (audioSector ? 0x01 : 0x41) && sub[19] == time[0] && sub[20] == time[1] &&
              sub[21] == time[2],
          "%s subchannel Q of sector %d: %02x ... %02x:%02x:%02x", label.c_str(), lba, sub ? sub[12] : 0,
          sub ? sub[19] : 0, sub ? sub[20] : 0, sub ? sub[21] : 0);
    Status status{};
    CHECK(p.fn<WithBuffer>("CDRgetStatus")(reinterpret_cast<unsigned char*>(&status)) == 0, "%s", label.c_str());
    CHECK(status.type == 1 && status.status == 0x20 && std::memcmp(status.time, time, 3) == 0,
          "%s status after sector %d", label.c_str(), lba);
    unsigned char plain[3] = {static_cast<unsigned char>(frame / 4500), static_cast<unsigned char>(frame / 75 % 60),
                              static_cast<unsigned char>(frame % 75)};
    const unsigned char* again = p.fn<Read>("CD_Read")(plain);
    CHECK(again && std::memcmp(again, disc.sectors.data() + size_t(lba) * 2352 + 12, 2340) == 0,
          "%s CD_Read sector %d", label.c_str(), lba);
  }
  unsigned char beyond[3] = {0x70, 0, 0};
  CHECK(p.fn<WithBuffer>("CDRreadTrack")(beyond) == -1, "%s: a read past the end fails", label.c_str());
}

// CD audio of track 2 through the SDL2 linked into the plug-in, its disk driver writing what
// the device is given to the file SDL_DISKAUDIOFILE names (the script sets SDL_AUDIODRIVER=disk);
// no SDL2.dll is anywhere near. The host asks for the drive's status while it waits, as a host
// that leaves CD audio to the drive does; the player keeps silent until that shows it does not
// read CD audio itself, then sounds from the position played: silence, then track 2 from its
// start. The file is read once the play is stopped (SDL keeps it open for writing alone).
void checkAudio(Plugin& p, const Disc& disc) {
  CHECK(GetModuleHandleA("SDL2.dll") == nullptr, "an SDL2.dll is loaded");
  const char* capture = std::getenv("SDL_DISKAUDIOFILE");
  CHECK(capture != nullptr, "SDL_DISKAUDIOFILE is not set");
  if (!capture) return;
  const int frame = disc.trackStarts[1] + 150;
  unsigned char time[3] = {static_cast<unsigned char>(frame / 4500), static_cast<unsigned char>(frame / 75 % 60),
                           static_cast<unsigned char>(frame % 75)};
  CHECK(p.fn<WithBuffer>("CDRplay")(time) == 0, "CDRplay");
  const size_t wanted = 2352 * 8;
  const uint8_t* track2 = disc.sectors.data() + size_t(disc.trackStarts[1]) * 2352;
  Status status{};
  // The player sounds half a second after the play; the disk driver writes in real time, so
  // 1.5 s more give it well over the 8 sectors (0.1 s) looked for.
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 2000) {
    p.fn<WithBuffer>("CDRgetStatus")(reinterpret_cast<unsigned char*>(&status));
    Sleep(20);
  }
  CHECK(status.type == 2 && status.status == 0x80, "status while playing: %u %x", status.type, status.status);
  CHECK(p.fn<NoArguments>("CDRstop")() == 0, "CDRstop");
  const std::vector<uint8_t> got = readFile(capture);
  const auto found = std::search(got.begin(), got.end(), track2, track2 + wanted);
  CHECK(found != got.end(), "the samples of track 2 were not played (%u bytes captured)", unsigned(got.size()));
  CHECK(std::all_of(got.begin(), found, [](uint8_t b) { return b == 0; }), "something other than silence came first");
}

unsigned char plainTime(int frame, int part) {
  return static_cast<unsigned char>(part == 0 ? frame / 4500 : part == 1 ? frame / 75 % 60 : frame % 75);
}

// Every sector of the audio tracks, whole, as CDRreadCDDA gives it: the raw disc's bytes. With
// a track 2 tolerance, each 16-bit sample of track 2 may be that many steps off them instead
// (how many are off is said on stderr).
void checkAudioSectors(Plugin& p, const Disc& disc, int track2Tolerance = 0) {
  const int total = static_cast<int>(disc.sectors.size() / 2352);
  const int track3 = disc.trackStarts.size() > 2 ? disc.trackStarts[2] : total;
  int wrong = 0, first = -1, samplesOff = 0;
  for (int lba = disc.trackStarts[1]; lba < total; ++lba) {
    const int frame = lba + 150;
    unsigned char sector[2352] = {};
    const uint8_t* holds = disc.sectors.data() + size_t(lba) * 2352;
    bool right = p.fn<ReadCDDA>("CDRreadCDDA")(plainTime(frame, 0), plainTime(frame, 1), plainTime(frame, 2), sector) == 0;
    if (right && std::memcmp(sector, holds, 2352) != 0) {
      right = track2Tolerance > 0 && lba < track3;
      for (int i = 0; right && i < 2352; i += 2) {
        const int got = int16_t(sector[i] | sector[i + 1] << 8), wanted = int16_t(holds[i] | holds[i + 1] << 8);
        right = std::abs(got - wanted) <= track2Tolerance;
        samplesOff += got != wanted;
      }
    }
    if (!right) {
      if (first < 0) first = lba;
      ++wrong;
    }
  }
  CHECK(wrong == 0, "%s: %d audio sectors differ from the raw disc's, the first %d", disc.image.c_str(), wrong, first);
  if (track2Tolerance > 0) {
    std::fprintf(stderr, "host: %s: %d samples of track 2 within %d of the raw disc's, not equal\n", disc.image.c_str(),
                 samplesOff, track2Tolerance);
  }
}

// While the audio thread plays track 2, a second host thread reads sectors of track 1 (as
// hosts with a CD thread do) and gets each one right.
void checkReadsBesidePlayback(Plugin& p, const Disc& disc) {
  const int frame = disc.trackStarts[1] + 150;
  unsigned char time[3] = {plainTime(frame, 0), plainTime(frame, 1), plainTime(frame, 2)};
  CHECK(p.fn<WithBuffer>("CDRplay")(time) == 0, "CDRplay before the second thread");
  int wrong = 0;
  std::thread reader([&] {
    for (int lba = 0; lba < disc.trackStarts[1]; lba += 7) {
      const int at = lba + 150;
      unsigned char bcdTime[3] = {bcd(at / 4500), bcd(at / 75 % 60), bcd(at % 75)};
      const unsigned char* data =
          p.fn<WithBuffer>("CDRreadTrack")(bcdTime) == 0 ? p.fn<Pointer>("CDRgetBuffer")() : nullptr;
      if (!data || std::memcmp(data, disc.sectors.data() + size_t(lba) * 2352 + 12, 2340) != 0) ++wrong;
    }
  });
  reader.join();
  CHECK(wrong == 0, "%d sectors read on a second thread during playback were wrong", wrong);
  CHECK(p.fn<NoArguments>("CDRstop")() == 0, "CDRstop after the second thread");
}

// The disc closed and opened again, through both families, reads the same.
void checkReopening(Plugin& p, const Disc& disc) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    const bool cdFamily = cycle == 1;
    if (cdFamily) {
      p.fn<Close>("CD_Close")();
      CHECK(p.fn<NoArguments>("CD_Open")() == 0, "CD_Open in cycle %d", cycle);
    } else {
      CHECK(p.fn<NoArguments>("CDRclose")() == 0, "CDRclose in cycle %d", cycle);
      CHECK(p.fn<NoArguments>("CDRopen")() == 0, "CDRopen in cycle %d", cycle);
    }
    unsigned char tn[4] = {};
    CHECK(p.fn<WithBuffer>("CD_GetTN")(tn) == 0 && tn[2] == disc.trackStarts.size(), "CD_GetTN in cycle %d: %d", cycle,
          tn[2]);
    const int frame = 150 + 17 + cycle;
    unsigned char time[3] = {plainTime(frame, 0), plainTime(frame, 1), plainTime(frame, 2)};
    const unsigned char* data = p.fn<Read>("CD_Read")(time);
    CHECK(data && std::memcmp(data, disc.sectors.data() + size_t(17 + cycle) * 2352 + 12, 2340) == 0,
          "CD_Read in cycle %d", cycle);
    CHECK(p.fn<Pointer>("CD_GetSeek")() != nullptr, "CD_GetSeek in cycle %d", cycle);
    CHECK(p.fn<NoArguments>("CD_Wait")() == 0, "CD_Wait in cycle %d", cycle);
    CHECK(p.fn<NoArguments>("CD_Stop")() == 0, "CD_Stop in cycle %d", cycle);
  }
}

#if defined(__i386__)
// Every export taking arguments removes them from the stack itself, as a __stdcall host expects.
void checkStackDiscipline(Plugin& p) {
  static unsigned char buffer[2352], time[3] = {0, 2, 0}, one = 0;
  const auto addr = [](void* x) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(x)); };
  for (const auto& e : kExports) {
    const std::string name = e.name;
    if (name == "CDRopen" || name == "CD_Open" || name == "CDRclose" || name == "CD_Close" || name == "CDRshutdown" ||
        name == "CDRinit" || name == "CDRconfigure" || name == "CD_Configure" || name == "CDRplay" || name == "CD_Play") {
      continue;  // their state changes are checked elsewhere; the stack check needs an open disc
    }
    uint32_t args[4] = {addr(buffer), addr(buffer), addr(buffer), addr(buffer)};
    if (name == "CDRgetTD" || name == "CDRgetTE") args[0] = 1;
    if (name == "CD_GetTD") args[1] = 1;
    if (name == "CDRreadCDDA") args[0] = 0, args[1] = 2, args[2] = 0;
    if (name == "CDRreadTrack" || name == "CD_Read") args[0] = addr(time);
    (void)one;
    const uint32_t removed = popped(reinterpret_cast<void*>(p.get(e.name)), args, e.argumentBytes / 4);
    CHECK(removed == static_cast<uint32_t>(e.argumentBytes), "%s removed %u bytes of arguments, not %d", e.name,
          removed, e.argumentBytes);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: host DLL FOLDER\n");
    return 2;
  }
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const bool plainHost = std::strstr(self, "tester.exe") != nullptr;
  const std::string dll = argv[1], folder = std::string(argv[2]) + "\\";
  if (argc > 3 && std::string(argv[3]) == "names") {
    // Discs whose files have names outside the ANSI code page, opened through the registry's
    // wide setting; and a Latin-1 name stored earlier as an ANSI string, its sheet in the ANSI
    // code page. Every sector equals the raw disc's; "lastrun" is stored as the name given.
    const std::vector<uint8_t> data = readFile(folder + "sample.bin");
    std::vector<uint8_t> both = data;
    const std::vector<uint8_t> audio = readFile(folder + "audio.bin");
    both.insert(both.end(), audio.begin(), audio.end());
    struct Named {
      std::wstring image;
      const std::vector<uint8_t>& sectors;
    };
    const std::wstring japanese = wideOf(folder) + L"\u65E5\u672C\u8A9E\\\u30B2\u30FC\u30E0.cue";
    const std::wstring latin = wideOf(folder) + L"caf\u00E9\\Caf\u00E9.cue";
    for (const Named& named : {Named{japanese, both}, Named{latin, data}}) {
      if (&named.sectors == &data) {
        setSetting("autorun", folder + "caf\xE9\\Caf\xE9.cue");  // as an ANSI host or an older plug-in stored it
      } else {
        setSettingW(L"autorun", named.image);
      }
      Plugin p = load(dll);
      CHECK(p.fn<NoArguments>("CDRopen")() == 0, "CDRopen of a disc with names outside the ANSI code page");
      int wrong = 0;
      const int total = static_cast<int>(named.sectors.size() / 2352);
      for (int lba = 0; lba < total; ++lba) {
        const int at = lba + 150;
        unsigned char time[3] = {bcd(at / 4500), bcd(at / 75 % 60), bcd(at % 75)};
        const unsigned char* got = p.fn<WithBuffer>("CDRreadTrack")(time) == 0 ? p.fn<Pointer>("CDRgetBuffer")() : nullptr;
        if (!got || std::memcmp(got, named.sectors.data() + size_t(lba) * 2352 + 12, 2340) != 0) ++wrong;
      }
      CHECK(wrong == 0, "%d of %d sectors differ from the raw disc's", wrong, total);
      CHECK(settingW(L"lastrun") == named.image, "lastrun is not the image opened");
      CHECK(p.fn<NoArguments>("CDRclose")() == 0, "CDRclose");
      unload(p, dll);
    }
    std::printf("names: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
  }
  if (argc > 3 && std::string(argv[3]) == "nodevice") {
    // With no sound device (SDL_AUDIODRIVER names a driver SDL does not have) a disc with audio
    // tracks opens and serves every sector. The player's absence is said once in the process
    // (headless: on standard error), and only once a play is asked for of a disc whose host
    // does not read CD audio itself: the script finds it after the marker line below.
    const std::vector<uint8_t> data = readFile(folder + "sample.bin");
    const std::vector<uint8_t> audio = readFile(folder + "audio.bin");
    const int audioStart = static_cast<int>(data.size() / 2352) + 150;
    setSetting("autorun", folder + "multi.cue");
    Plugin p = load(dll);
    const int frame = audioStart + 3;
    unsigned char time[3] = {static_cast<unsigned char>(frame / 4500), static_cast<unsigned char>(frame / 75 % 60),
                             static_cast<unsigned char>(frame % 75)};
    for (int open = 0; open < 3; ++open) {
      CHECK(p.fn<NoArguments>("CDRopen")() == 0, "a disc with audio tracks did not open without a sound device");
      unsigned char sector[2352] = {};
      if (open == 0) {
        // A host that plays CD audio itself: it reads, then asks for a play.
        CHECK(p.fn<ReadCDDA>("CDRreadCDDA")(time[0], time[1], time[2], sector) == 0 &&
                  std::memcmp(sector, audio.data() + 3 * 2352, 2352) == 0,
              "CDRreadCDDA did not give the audio sector");
        p.fn<WithBuffer>("CDRplay")(time);
      } else {
        std::fprintf(stderr, "host: asking the player to play (open %d)\n", open + 1);
        std::fflush(stderr);
        p.fn<WithBuffer>("CDRplay")(time);
        Status status{};
        for (int i = 0; i < 50; ++i) {
          p.fn<WithBuffer>("CDRgetStatus")(reinterpret_cast<unsigned char*>(&status));
          Sleep(20);
        }
        CHECK(status.status != 0x80, "status %x says audio plays", status.status);
      }
      CHECK(p.fn<NoArguments>("CDRstop")() == 0, "CDRstop");
      CHECK(p.fn<NoArguments>("CDRclose")() == 0, "CDRclose");
      std::fprintf(stderr, "host: closed (open %d)\n", open + 1);
      std::fflush(stderr);
    }
    unload(p, dll);
    std::printf("nodevice: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
  }

  const std::vector<uint8_t> data = readFile(folder + "sample.bin");
  const std::vector<uint8_t> audio = readFile(folder + "audio.bin");
  std::vector<uint8_t> both = data;
  both.insert(both.end(), audio.begin(), audio.end());
  const int dataSectors = static_cast<int>(data.size() / 2352);
  CHECK(dataSectors > 100 && audio.size() >= 2352 * 100, "fixtures missing in %s", folder.c_str());

  std::vector<Disc> discs = {
      {folder + "sample.bin", data, {0}},
      {folder + "single.cue", data, {0}},
      {folder + "multi.cue", both, {0, dataSectors}},
      {folder + "disc.ccd", both, {0, dataSectors}},
      {folder + "disc.pbp", both, {0, dataSectors}},  // the same disc as a PBP (its deflated blocks)
  };
  for (const char* format : {"ez", "ebz", "elzma", "elzo", "secm"}) {
    discs.push_back({folder + format + "\\sample.bin." + format, data, {0}});
  }
  // The data track as a .bin, track 2 as a WAV file and track 3 as a FLAC file of its raw sectors.
  const std::vector<uint8_t> audio3 = readFile(folder + "audiofiles\\audio3.bin");
  std::vector<uint8_t> withAudioFiles = both;
  withAudioFiles.insert(withAudioFiles.end(), audio3.begin(), audio3.end());
  const std::string audioFilesSheet = folder + "audiofiles\\audiofiles.cue";
  CHECK(audio3.size() >= 2352 * 50, "fixture audio3.bin missing in %s", folder.c_str());
  discs.push_back({audioFilesSheet, withAudioFiles, {0, dataSectors, dataSectors + int(audio.size() / 2352)}});
  // The data track, track 2 as an MP3 and track 3 as an Ogg Vorbis file sox wrote: the sectors
  // the Linux build decodes from them (its tool's decompress wrote them as raw tracks).
  const std::vector<uint8_t> lossy2 = readFile(folder + "lossy\\linux2.bin");
  const std::vector<uint8_t> lossy3 = readFile(folder + "lossy\\linux3.bin");
  CHECK(lossy2.size() >= 2352 * 50 && lossy3.size() >= 2352 * 50, "fixtures lossy\\linux*.bin missing in %s",
        folder.c_str());
  std::vector<uint8_t> withLossyFiles = data;
  withLossyFiles.insert(withLossyFiles.end(), lossy2.begin(), lossy2.end());
  withLossyFiles.insert(withLossyFiles.end(), lossy3.begin(), lossy3.end());
  const std::string lossySheet = folder + "lossy\\lossy.cue";
  discs.push_back({lossySheet, withLossyFiles, {0, dataSectors, dataSectors + int(lossy2.size() / 2352)}, true});

  // Settings as a user left them; a value far longer than 1023 characters must survive.
  const std::string longValue(3000, 'x');
  setSetting("subenable", "1");
  setSetting("volume", "100");
  setSetting("cachemode", longValue);
  for (const auto& disc : discs) {
    setSetting("autorun", disc.image);  // read when the plug-in is loaded next
    Plugin p = load(dll);
    checkDisc(p, disc, plainHost);
    if (disc.trackStarts.size() > 1 && disc.image.find(".cue") != std::string::npos && !disc.lossy) {
      checkAudio(p, disc);
      checkReadsBesidePlayback(p, disc);
      checkReopening(p, disc);
    }
    if (disc.image == audioFilesSheet) checkAudioSectors(p, disc);
    // The MP3 is decoded by libmpg123, which picks its decoder by the processor: the 64-bit
    // build picks the Linux build's (the same library, the same choice), the 32-bit one has
    // none of the 64-bit decoders, and its samples may round a step otherwise.
#if defined(__i386__)
    if (disc.lossy) checkAudioSectors(p, disc, 1);
#else
    if (disc.lossy) checkAudioSectors(p, disc);
#endif
#if defined(__i386__)
    if (disc.image.find("single.cue") != std::string::npos) checkStackDiscipline(p);
#endif
    CHECK(p.fn<NoArguments>("CDRclose")() == 0, "CDRclose");
    CHECK(p.fn<NoArguments>("CDRshutdown")() == 0, "CDRshutdown");
    unload(p, dll);
    CHECK(setting("cachemode") == longValue, "a long setting came back with %u characters",
          unsigned(setting("cachemode").size()));
  }
  CHECK(setting("subenable") == "1" && setting("volume") == "100", "settings written whole");

  // A host that unloads the plug-in with a disc still open, its decode-ahead worker and the
  // audio thread running: FreeLibrary returns (the script's time limit catches a hang) and
  // the program goes on and ends normally.
  // The disc's files are .ez copies, so a decode-ahead worker runs beside the audio thread.
  setSetting("autorun", folder + "packed\\multi.cue");
  {
    Plugin p = load(dll);
    CHECK(p.fn<NoArguments>("CDRopen")() == 0, "CDRopen(packed\\multi.cue)");
    unsigned char time[3] = {0, 2, 0};
    CHECK(p.fn<WithBuffer>("CDRreadTrack")(time) == 0, "a read before unloading");
    const int frame = dataSectors + 150;
    unsigned char play[3] = {static_cast<unsigned char>(frame / 4500), static_cast<unsigned char>(frame / 75 % 60),
                             static_cast<unsigned char>(frame % 75)};
    CHECK(p.fn<WithBuffer>("CDRplay")(play) == 0, "CDRplay before unloading");
    FreeLibrary(p.module);
  }
  std::printf("%s: %d failures\n", plainHost ? "tester" : "host", failures);
  return failures == 0 ? 0 : 1;
}
