// What crosses the library's boundary besides a well-behaved host's calls: arguments that name
// nothing (null buffers, bytes that are not BCD, times out of range), and loads and unloads
// one after another. The built plug-in is
// loaded with dlopen as a host loads it; this program is also built under AddressSanitizer
// (scripts/sanitize-host.sh), where a byte touched through a bad argument fails the run.
#include <dlfcn.h>
#include <malloc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "support/TempDir.h"

using namespace kestrum::test;

namespace {

class Library {
 public:
  explicit Library(const std::string& settings) {
    writeFile(dir_.file("settings.ini"), settings);
    ::setenv("KESTRUMCDR_SETTINGS", dir_.file("settings.ini").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    handle_ = ::dlopen(KESTRUM_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(::dlerror());
  }
  ~Library() { ::dlclose(handle_); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <typename F>
  F* fn(const char* name) {
    void* symbol = ::dlsym(handle_, name);
    if (!symbol) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F*>(symbol);
  }

 private:
  TempDir dir_;
  void* handle_ = nullptr;
};

using TimeCall = int32_t(unsigned char*);
using PointerCall = unsigned char*(unsigned char*);
using TrackCall = int32_t(unsigned char, unsigned char*);
using CddaCall = int32_t(unsigned char, unsigned char, unsigned char, unsigned char*);
using EndCall = int32_t(unsigned char, unsigned char*, unsigned char*, unsigned char*);

// What a call answered: its result, or for the exports that answer a pointer 0 (a pointer) or
// -1 (null).
struct BadCall {
  const char* what;
  int32_t (*call)(Library&, unsigned char* scratch);
  // CDRreadCDDA fills the host's buffer with silence on every failure: the host plays it
  // whatever the answer.
  bool silenced = false;
};

int32_t pointerAnswer(const unsigned char* p) { return p ? 0 : -1; }

unsigned char bcdOf(uint32_t n) { return static_cast<unsigned char>((n / 10) << 4 | (n % 10)); }

// Each answers failure and leaves scratch (where the call may write) as it was.
const BadCall kBadCalls[] = {
    {"CDRgetTN null", [](Library& l, unsigned char*) { return l.fn<TimeCall>("CDRgetTN")(nullptr); }},
    {"CDRgetTD null", [](Library& l, unsigned char*) { return l.fn<TrackCall>("CDRgetTD")(1, nullptr); }},
    {"CDRreadTrack null", [](Library& l, unsigned char*) { return l.fn<TimeCall>("CDRreadTrack")(nullptr); }},
    {"CDRplay null", [](Library& l, unsigned char*) { return l.fn<TimeCall>("CDRplay")(nullptr); }},
    {"CDRgetStatus null",
     [](Library& l, unsigned char*) { return l.fn<int32_t(void*)>("CDRgetStatus")(nullptr); }},
    {"CDRreadCDDA null", [](Library& l, unsigned char*) { return l.fn<CddaCall>("CDRreadCDDA")(0, 2, 16, nullptr); }},
    {"CDRgetTE null minute",
     [](Library& l, unsigned char* s) { return l.fn<EndCall>("CDRgetTE")(1, nullptr, s, s + 1); }},
    {"CDRgetTE null second",
     [](Library& l, unsigned char* s) { return l.fn<EndCall>("CDRgetTE")(1, s, nullptr, s + 1); }},
    {"CDRgetTE null frame",
     [](Library& l, unsigned char* s) { return l.fn<EndCall>("CDRgetTE")(1, s, s + 1, nullptr); }},
    {"CD_Read null", [](Library& l, unsigned char*) { return pointerAnswer(l.fn<PointerCall>("CD_Read")(nullptr)); }},
    {"CD_Play null", [](Library& l, unsigned char*) { return l.fn<TimeCall>("CD_Play")(nullptr); }},
    {"CD_GetTD null",
     [](Library& l, unsigned char*) { return l.fn<int32_t(unsigned char*, unsigned char)>("CD_GetTD")(nullptr, 1); }},
    {"CD_GetTN null", [](Library& l, unsigned char*) { return l.fn<TimeCall>("CD_GetTN")(nullptr); }},

    // BCD times whose bytes are not BCD: 0x1A is no 20, 0x0A no 10.
    {"CDRreadTrack frame 0x1A",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0x00, 0x02, 0x1A};
       return l.fn<TimeCall>("CDRreadTrack")(t);
     }},
    {"CDRreadTrack second 0x0A",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0x00, 0x0A, 0x00};
       return l.fn<TimeCall>("CDRreadTrack")(t);
     }},
    {"CDRreadTrack minute 0xA0",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0xA0, 0x02, 0x00};
       return l.fn<TimeCall>("CDRreadTrack")(t);
     }},
    {"CDRgetTD track 0x1A", [](Library& l, unsigned char* s) { return l.fn<TrackCall>("CDRgetTD")(0x1A, s); }},

    // Frames of 75 or more, seconds of 60 or more: 00:02:75 is not 00:03:00.
    {"CDRreadTrack frame 0x75",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0x00, 0x02, 0x75};
       return l.fn<TimeCall>("CDRreadTrack")(t);
     }},
    {"CDRreadTrack second 0x60",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0x00, 0x60, 0x00};
       return l.fn<TimeCall>("CDRreadTrack")(t);
     }},
    {"CD_Read frame 75",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0, 2, 75};
       return pointerAnswer(l.fn<PointerCall>("CD_Read")(t));
     }},
    {"CD_Read second 60",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0, 60, 0};
       return pointerAnswer(l.fn<PointerCall>("CD_Read")(t));
     }},
    {"CDRreadCDDA frame 75",
     [](Library& l, unsigned char* s) { return l.fn<CddaCall>("CDRreadCDDA")(0, 2, 75, s); }, true},
    {"CDRreadCDDA second 60",
     [](Library& l, unsigned char* s) { return l.fn<CddaCall>("CDRreadCDDA")(0, 60, 0, s); }, true},
    {"CDRplay frame 75",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0, 3, 75};
       return l.fn<TimeCall>("CDRplay")(t);
     }},
    {"CDRplay second 60",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0, 60, 0};
       return l.fn<TimeCall>("CDRplay")(t);
     }},
    {"CDRplay 255:255:255",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {255, 255, 255};
       return l.fn<TimeCall>("CDRplay")(t);
     }},
    {"CD_Play second 60",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0, 60, 0};
       return l.fn<TimeCall>("CD_Play")(t);
     }},
    // Past the disc: its lead-out (00:11:25) and a time well after it.
    {"CDRplay the lead-out",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {0, 11, 25};
       return l.fn<TimeCall>("CDRplay")(t);
     }},
    {"CD_Play 99:00:00",
     [](Library& l, unsigned char*) {
       unsigned char t[3] = {99, 0, 0};
       return l.fn<TimeCall>("CD_Play")(t);
     }},
};

// Data track 1 (100 sectors), audio tracks 2 and 3: 700 sectors, the lead-out at 00:11:25.
std::string writeDisc(TempDir& dir) {
  std::vector<uint8_t> image = patternImage(100);
  for (int i = 0; i < 600; ++i) {
    const auto s = audioSector(1000);
    image.insert(image.end(), s.begin(), s.end());
  }
  writeFile(dir.file("game.bin"), image);
  writeFile(dir.file("game.cue"),
            "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n  TRACK 03 AUDIO\n    INDEX 01 00:05:25\n");
  return dir.file("game.cue");
}

struct DriveStatus {
  uint32_t type;
  uint32_t status;
  unsigned char time[3];
};

DriveStatus statusOf(Library& library) {
  DriveStatus s{};
  EXPECT_EQ(library.fn<int32_t(DriveStatus*)>("CDRgetStatus")(&s), 0);
  return s;
}

void expectEveryBadCallRefused(Library& library) {
  for (const BadCall& bad : kBadCalls) {
    SCOPED_TRACE(bad.what);
    std::vector<unsigned char> scratch(2352, 0xA5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bad.call(library, scratch.data()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "refused without a line";
    if (bad.silenced) {
      EXPECT_EQ(std::count(scratch.begin(), scratch.end(), 0), 2352) << "silence written";
    } else {
      EXPECT_EQ(std::count(scratch.begin(), scratch.end(), 0xA5), 2352) << "nothing written";
    }
  }
}

}  // namespace

TEST(PluginBoundary, BadArgumentsAnswerFailureWithoutADisc) {
  Library library("autorun=\n");
  ASSERT_EQ(library.fn<int32_t()>("CDRinit")(), 0);
  expectEveryBadCallRefused(library);
  EXPECT_EQ(library.fn<int32_t()>("CDRshutdown")(), 0);
}

TEST(PluginBoundary, BadArgumentsAnswerFailureAndLeaveTheOpenDiscAsItWas) {
  TempDir dir;
  Library library("autorun=" + writeDisc(dir) + "\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(library.fn<int32_t()>("CDRopen")(), 0);
  unsigned char t16[3] = {0x00, 0x02, 0x16};
  ASSERT_EQ(library.fn<TimeCall>("CDRreadTrack")(t16), 0);

  expectEveryBadCallRefused(library);

  // The sector and the position of the last good read stand; nothing plays.
  const unsigned char* buffer = library.fn<unsigned char*()>("CDRgetBuffer")();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::memcmp(buffer, patternSector(16).data() + 12, 2340), 0);
  const DriveStatus s = statusOf(library);
  EXPECT_EQ(s.type, 1u);
  EXPECT_EQ(s.time[0], 0x00);
  EXPECT_EQ(s.time[1], 0x02);
  EXPECT_EQ(s.time[2], 0x16);

  // The same exports with times that name sectors of the disc succeed.
  unsigned char last[3] = {0x00, 0x11, 0x24};
  EXPECT_EQ(library.fn<TimeCall>("CDRreadTrack")(last), 0);
  unsigned char plain[3] = {0, 2, 74};
  EXPECT_NE(library.fn<PointerCall>("CD_Read")(plain), nullptr);
  std::vector<unsigned char> audio(2352);
  EXPECT_EQ(library.fn<CddaCall>("CDRreadCDDA")(0, 3, 25, audio.data()), 0);
  EXPECT_EQ(audio, audioSector(1000));
  unsigned char play[3] = {0, 11, 24};
  EXPECT_EQ(library.fn<TimeCall>("CDRplay")(play), 0);
  EXPECT_EQ(library.fn<int32_t()>("CDRstop")(), 0);
  EXPECT_EQ(library.fn<int32_t()>("CDRclose")(), 0);
  testing::internal::GetCapturedStdout();
}

// A host may load and unload the plug-in many times in one run (a plug-in chooser testing
// each, a new game): every load takes back what it took. Under LeakSanitizer (the sanitized
// build) the process's exit finds any leak; elsewhere the heap in use is compared.
TEST(PluginBoundary, AHundredLoadsAndUnloadsLeaveNothingBehind) {
  TempDir dir;
  const std::string settings = "autorun=" + writeDisc(dir) + "\nvolume=100\n";
  const auto loadAndPlay = [&] {
    Library library(settings);
    ASSERT_EQ(library.fn<int32_t()>("CDRinit")(), 0);
    ASSERT_EQ(library.fn<int32_t()>("CDRopen")(), 0);
    unsigned char t[3] = {0x00, 0x02, 0x16};
    EXPECT_EQ(library.fn<TimeCall>("CDRreadTrack")(t), 0);
    unsigned char play[3] = {0, 3, 25};
    EXPECT_EQ(library.fn<TimeCall>("CDRplay")(play), 0);
    EXPECT_EQ(library.fn<int32_t()>("CDRclose")(), 0);
    EXPECT_EQ(library.fn<int32_t()>("CDRshutdown")(), 0);
  };
  const auto heapInUse = [] {
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  testing::internal::CaptureStdout();
  loadAndPlay();  // what the first load sets up for the process (SDL, the system's libraries)
  const size_t before = heapInUse();
  for (int i = 0; i < 100; ++i) loadAndPlay();
  const size_t after = heapInUse();
  testing::internal::GetCapturedStdout();
#if !defined(__SANITIZE_ADDRESS__)
  // The system's loader and allocator keep a little of their own at first (freed blocks they
  // hold for reuse count as in use here): a few dozen bytes a load, where FLTK's display
  // device alone took 1,760 a load when FLTK was unloaded with the plug-in.
  EXPECT_LT(after, before + 100 * 512) << "bytes kept per load: " << (after - before) / 100.0;
#else
  (void)before;
  (void)after;
#endif
}

namespace {

// The resident memory of this process, in bytes.
size_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
  }
  return 0;
}

}  // namespace

// "cachesize" far beyond the disc (a million sectors, 2.3 GB, on a disc of 7 MB): the cache
// holds at most the disc, and takes its memory as sectors come, not at the open.
TEST(PluginBoundary, ACacheSizeBeyondTheDiscTakesNoMoreThanTheDisc) {
  TempDir dir;
  constexpr uint32_t kSectors = 3000;
  writeFile(dir.file("game.bin"), patternImage(kSectors));
  Library library("autorun=" + dir.file("game.bin") + "\ncachemode=new\ncachesize=1000000\n");
  const size_t before = residentBytes();
  testing::internal::CaptureStdout();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(library.fn<int32_t()>("CDRopen")(), 0);
  const auto opened = std::chrono::steady_clock::now() - started;
  const size_t afterOpen = residentBytes();
  int wrong = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t s = 0; s < kSectors; ++s) {
      const uint32_t frame = 150 + s;
      unsigned char t[3] = {bcdOf(frame / 4500), bcdOf(frame / 75 % 60), bcdOf(frame % 75)};
      ASSERT_EQ(library.fn<TimeCall>("CDRreadTrack")(t), 0);
      wrong += patternIndex(library.fn<unsigned char*()>("CDRgetBuffer")() - 12) != s;
    }
  }
  const size_t afterReads = residentBytes();
  EXPECT_EQ(library.fn<int32_t()>("CDRclose")(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(wrong, 0);
  const size_t disc = size_t{kSectors} * 2352;
  RecordProperty("open_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(opened).count()));
  RecordProperty("rss_growth_kb", std::to_string((afterReads - before) / 1024));
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own bookkeeping of every allocation (its shadow and quarantine) has no
  // place in the figure; it runs the reads only.
  EXPECT_LT(afterOpen - before, size_t{100} << 20) << "at the open";
  EXPECT_LT(afterReads - before, disc + (size_t{100} << 20)) << "with every sector read twice";
#else
  (void)afterOpen;
  (void)afterReads;
  (void)disc;
#endif
}
