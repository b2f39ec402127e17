// The built plug-in, loaded with dlopen and driven through its exports as a host drives it.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tool/TrackTool.h"
#include "platform/HostProgram.h"
#include "subchannel/ComputedQ.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

using namespace kestrum::test;

namespace {

struct DriveStatus {
  uint32_t type;
  uint32_t status;
  unsigned char time[3];
};

// One load of the plug-in with a settings file of its own; unloaded at the end so that the
// next load reads its settings again.
class Plugin {
 public:
  explicit Plugin(const std::string& settings) {
    writeFile(dir_.file("settings.ini"), settings);
    ::setenv("KESTRUMCDR_SETTINGS", dir_.file("settings.ini").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);  // captures what would be played
    if (!std::getenv("SDL_DISKAUDIOFILE")) ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    handle_ = ::dlopen(KESTRUM_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(::dlerror());
  }
  ~Plugin() { ::dlclose(handle_); }

  template <typename F>
  F* fn(const char* name) {
    void* symbol = ::dlsym(handle_, name);
    if (!symbol) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F*>(symbol);
  }

  int32_t open() { return fn<int32_t()>("CDRopen")(); }
  int32_t close() { return fn<int32_t()>("CDRclose")(); }
  int32_t getTN(unsigned char* b) { return fn<int32_t(unsigned char*)>("CDRgetTN")(b); }
  int32_t getTD(unsigned char t, unsigned char* b) { return fn<int32_t(unsigned char, unsigned char*)>("CDRgetTD")(t, b); }
  int32_t readTrack(unsigned char m, unsigned char s, unsigned char f) {
    unsigned char t[3] = {m, s, f};
    return fn<int32_t(unsigned char*)>("CDRreadTrack")(t);
  }
  unsigned char* buffer() { return fn<unsigned char*()>("CDRgetBuffer")(); }
  int32_t play(unsigned char m, unsigned char s, unsigned char f) {
    unsigned char t[3] = {m, s, f};
    return fn<int32_t(unsigned char*)>("CDRplay")(t);
  }
  int32_t stop() { return fn<int32_t()>("CDRstop")(); }
  DriveStatus status() {
    DriveStatus s{};
    EXPECT_EQ(fn<int32_t(DriveStatus*)>("CDRgetStatus")(&s), 0);
    return s;
  }
  int32_t readCDDA(unsigned char m, unsigned char s, unsigned char f, unsigned char* out) {
    return fn<int32_t(unsigned char, unsigned char, unsigned char, unsigned char*)>("CDRreadCDDA")(m, s, f, out);
  }

 private:
  TempDir dir_;
  void* handle_ = nullptr;
};

bool plainHost() { return kestrum::programNameFromPath(kestrum::hostProgramName()) == "tester"; }

}  // namespace

TEST(PluginHost, IdentifiesItself) {
  Plugin plugin("");
  EXPECT_STREQ(plugin.fn<const char*()>("PSEgetLibName")(), "KestrumCDR Image Driver");
  EXPECT_EQ(plugin.fn<int32_t()>("PSEgetLibType")(), 1);
  EXPECT_EQ(plugin.fn<int32_t()>("PSEgetLibVersion")(), 65800);
  EXPECT_EQ(plugin.fn<char()>("CDRgetDriveLetter")(), 0);
  EXPECT_EQ(plugin.fn<int32_t()>("CD_Wait")(), 0);
}

TEST(PluginHost, WithoutADiscEveryExportAnswersFailure) {
  Plugin plugin("autorun=\n");
  EXPECT_EQ(plugin.fn<int32_t()>("CDRinit")(), 0);
  EXPECT_EQ(plugin.open(), -1);  // headless and no image configured: the open fails cleanly
  unsigned char tn[2] = {9, 9};
  EXPECT_EQ(plugin.getTN(tn), -1);
  EXPECT_EQ(tn[0], 1);
  EXPECT_EQ(tn[1], 1);
  unsigned char td[3] = {7, 7, 7};
  EXPECT_EQ(plugin.getTD(0, td), -1);
  EXPECT_EQ(td[0], 7);
  EXPECT_EQ(plugin.stop(), -1);
  EXPECT_EQ(plugin.readTrack(0, 2, 0), -1);
  EXPECT_EQ(plugin.buffer(), nullptr);
  EXPECT_EQ(plugin.fn<unsigned char*()>("CDRgetBufferSub")(), nullptr);
  EXPECT_EQ(plugin.fn<unsigned char*()>("CD_GetSeek")(), nullptr);
  unsigned char cdtn[3] = {5, 5, 5};
  EXPECT_EQ(plugin.fn<int32_t(unsigned char*)>("CD_GetTN")(cdtn), 0);
  EXPECT_EQ(cdtn[1], 5);
  const DriveStatus s = plugin.status();
  EXPECT_EQ(s.type, 1u);
  EXPECT_EQ(s.status, 0x20u);
  EXPECT_EQ(s.time[0] | s.time[1] | s.time[2], 0);
  EXPECT_EQ(plugin.close(), 0);
}

TEST(PluginHost, AFailedOpenLeavesNoDisc) {
  TempDir dir;
  Plugin plugin("autorun=" + dir.file("missing.cue") + "\n");
  EXPECT_EQ(plugin.open(), -1);
  unsigned char tn[2];
  EXPECT_EQ(plugin.getTN(tn), -1);
  EXPECT_EQ(plugin.readTrack(0, 2, 0), -1);
}

TEST(PluginHost, BareImage) {
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(300));
  Plugin plugin("autorun=" + dir.file("game.bin") + "\nsubenable=1\n");
  ASSERT_EQ(plugin.open(), 0);

  unsigned char tn[2];
  ASSERT_EQ(plugin.getTN(tn), 0);
  EXPECT_EQ(tn[0], 1);
  EXPECT_EQ(tn[1], 1);

  // Disc time 00:02:00 is the image's first sector; the host sees it from byte 12 on.
  ASSERT_EQ(plugin.readTrack(0x00, 0x02, 0x00), 0);
  const auto first = patternSector(0);
  EXPECT_EQ(std::memcmp(plugin.buffer(), first.data() + 12, 2340), 0);
  // BCD: 0x16 is frame 16.
  ASSERT_EQ(plugin.readTrack(0x00, 0x02, 0x16), 0);
  EXPECT_EQ(std::memcmp(plugin.buffer(), patternSector(16).data() + 12, 2340), 0);
  const DriveStatus s = plugin.status();
  EXPECT_EQ(s.time[0], 0x00);
  EXPECT_EQ(s.time[1], 0x02);
  EXPECT_EQ(s.time[2], 0x16);

  // CDRreadCDDA takes plain numbers and copies the whole raw sector.
  std::vector<unsigned char> raw(2352);
  ASSERT_EQ(plugin.readCDDA(0, 2, 16, raw.data()), 0);
  EXPECT_EQ(raw, patternSector(16));

  // The lead-out: 300 sectors after 00:02:00 is 00:06:00.
  unsigned char td[3];
  ASSERT_EQ(plugin.getTD(0, td), 0);
  if (plainHost()) {
    EXPECT_EQ(td[0], 0);  // frame, second, minute
    EXPECT_EQ(td[1], 6);
    EXPECT_EQ(td[2], 0);
  } else {
    EXPECT_EQ(td[0], 0x00);  // minute, second, frame in BCD
    EXPECT_EQ(td[1], 0x06);
    EXPECT_EQ(td[2], 0x00);
  }
  unsigned char m = 0, sec = 0, f = 0;
  ASSERT_EQ(plugin.fn<int32_t(unsigned char, unsigned char*, unsigned char*, unsigned char*)>("CDRgetTE")(0x01, &m, &sec, &f), 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(sec, 5);
  EXPECT_EQ(f, 74);

  // Subchannel Q computed for the last sector read.
  const unsigned char* sub = plugin.fn<unsigned char*()>("CDRgetBufferSub")();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub[12], 0x41);
  EXPECT_EQ(sub[21], 0x16);
  EXPECT_EQ(plugin.fn<unsigned char*()>("CD_GetSeek")(), sub + 12);

  EXPECT_EQ(plugin.readTrack(0x00, 0x06, 0x00), -1);  // past the end: an error, not a crash
  EXPECT_EQ(plugin.play(0, 2, 0), -1);                // no audio tracks
  EXPECT_EQ(plugin.stop(), -1);
  EXPECT_EQ(plugin.getTD(2, td), -1);                 // beyond the track list
  EXPECT_EQ(plugin.close(), 0);
  EXPECT_EQ(plugin.getTN(tn), -1);
}

// The two ways a host reads a sector: CDRreadTrack with a BCD time, then CDRgetBuffer; or
// CD_Read with plain numbers, which answers the buffer itself. Both answer null on failure.
struct SectorRead {
  const char* name;
  unsigned char* (*read)(Plugin& plugin, unsigned char minute, unsigned char second, unsigned char frame);
};
constexpr unsigned char bcd(unsigned char n) { return static_cast<unsigned char>((n / 10) << 4 | n % 10); }
const SectorRead kSectorReads[] = {
    {"CDRreadTrack",
     [](Plugin& p, unsigned char m, unsigned char s, unsigned char f) {
       return p.readTrack(bcd(m), bcd(s), bcd(f)) == 0 ? p.buffer() : nullptr;
     }},
    {"CD_Read",
     [](Plugin& p, unsigned char m, unsigned char s, unsigned char f) {
       unsigned char t[3] = {m, s, f};
       return p.fn<unsigned char*(unsigned char*)>("CD_Read")(t);
     }},
};

// 300 sectors, cut to 200 by truncate once the disc is open and its first sector read: a file
// that changed since the disc was opened, so every sector read from it fails; each damaged
// block (32 sectors of a plain file) is one line that says where and why, the first time; the
// sectors read before, still in memory, are served; past the end stays an error, a line each
// time.
TEST(PluginHost, SectorReadsOfBothFamiliesServeTheImageAndFailWhereItWasCutShort) {
  for (const SectorRead& way : kSectorReads) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::string image = dir.file("game.bin");
    writeFile(image, patternImage(300));
    Plugin plugin("autorun=" + image + "\n");
    testing::internal::CaptureStdout();
    ASSERT_EQ(plugin.open(), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(way.read(plugin, 0, 2, 0), nullptr);
    ASSERT_EQ(::truncate(image.c_str(), 200 * 2352), 0);

    const struct {
      unsigned char minute, second, frame;
      int sector;          // the pattern sector served, or -1 for a failed read
      const char* logged;  // what the failed read writes on standard error, after "KestrumCDR: "
    } cases[] = {
        {0, 2, 16, 16, ""},
        {0, 5, 25, -1, "sectors 00:05:25 to 00:05:25"},
        {0, 4, 49, -1, "sectors 00:04:49 to 00:04:49"},
        {0, 6, 0, -1, ""},  // the sector right after the disc: fails without a line
        {0, 6, 1, -1, "Seek past end of disc (FileInterface, line 468)"},
        {0, 5, 74, -1, "sectors 00:05:74 to 00:05:74"},
        {0, 5, 25, -1, "again"},  // its block was reported
        {0, 5, 26, -1, "again"},  // the same block
        {0, 6, 1, -1, "Seek past end of disc (FileInterface, line 468)"},
        {0, 2, 0, 0, ""},
    };
    const std::string cut = "the file holds 470400 bytes now, 705600 when it was opened";
    for (const auto& c : cases) {
      testing::internal::CaptureStderr();
      const unsigned char* got = way.read(plugin, c.minute, c.second, c.frame);
      const std::string logged = testing::internal::GetCapturedStderr();
      if (c.sector >= 0) {
        ASSERT_NE(got, nullptr) << c.sector;
        EXPECT_EQ(std::memcmp(got, patternSector(static_cast<uint32_t>(c.sector)).data() + 12, 2340), 0) << c.sector;
        EXPECT_EQ(logged, "");
      } else {
        EXPECT_EQ(got, nullptr) << c.logged;
        const bool lost = std::string(c.logged).rfind("sectors", 0) == 0;
        const std::string place = lost ? "Cannot read the disc at " + std::string(c.logged).substr(8, 8) + " (track 1): " : "";
        const std::string expected =
            lost ? place + "Cannot read file: " + image + ": " + c.logged + ": " + cut + " (FileInterface, line 470)"
            : std::string(c.logged) == "again" ? ""
                                               : c.logged;
        EXPECT_EQ(logged, expected.empty() ? "" : "KestrumCDR: " + expected + "\n");
        if (lost) {
          // A host that takes the buffer all the same finds zeros, not the sector read before.
          const unsigned char* after = plugin.buffer();
          ASSERT_NE(after, nullptr);
          EXPECT_EQ(std::count(after, after + 2340, 0), 2340);
        }
      }
    }
    EXPECT_EQ(plugin.close(), 0);
  }
}

// A host plays the buffer of CDRreadCDDA whatever the answer: every failed read fills it with
// silence (never the last sector again, which would buzz) and answers -1. Each damaged block
// is one line the first time.
TEST(PluginHost, FailedCdAudioReadsGiveSilence) {
  TempDir dir;
  const std::string image = dir.file("game.bin");
  writeFile(image, patternImage(300));
  Plugin plugin("autorun=" + image + "\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(plugin.open(), 0);
  testing::internal::GetCapturedStdout();
  std::vector<unsigned char> first(2352);
  ASSERT_EQ(plugin.readCDDA(0, 2, 0, first.data()), 0);
  // Changed since the disc was opened: every sector not read before fails.
  ASSERT_EQ(::truncate(image.c_str(), 200 * 2352), 0);
  const struct {
    unsigned char minute, second, frame;
    int sector;  // served, or -1
    size_t lines;
  } cases[] = {
      {0, 5, 25, -1, 1}, {0, 5, 25, -1, 0}, {0, 5, 26, -1, 0},
      {0, 5, 50, -1, 1}, {0, 6, 0, -1, 0} /* right after the disc */, {0, 4, 49, -1, 1},
      {0, 2, 0, 0, 0} /* read before, still in memory */,
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.second} << ":" << int{c.frame});
    std::vector<unsigned char> buffer(2352, 0xA5);
    testing::internal::CaptureStderr();
    const int32_t answer = plugin.readCDDA(c.minute, c.second, c.frame, buffer.data());
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<size_t>(std::count(logged.begin(), logged.end(), '\n')), c.lines) << logged;
    if (c.sector >= 0) {
      EXPECT_EQ(answer, 0);
      EXPECT_TRUE(buffer == patternSector(static_cast<uint32_t>(c.sector)));
    } else {
      EXPECT_EQ(answer, -1);
      EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 2352) << "not silence";
    }
  }
  EXPECT_EQ(plugin.close(), 0);
}

// Run headless, every error is shown once: a failed open as the message box's line (a person
// waits for the open), the routine calls of play as one plain line each, never a window.
TEST(PluginHost, EachErrorIsShownOnceAndPlayTimeErrorsAsOneLine) {
  TempDir dir;
  {
    Plugin missing("autorun=" + dir.file("missing.bin") + "\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(missing.open(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KestrumCDR: Cannot open file: " + dir.file("missing.bin") +
                                                          " | No such file or directory | On line: 205 | In file: FileInterface\n");
  }
  writeFile(dir.file("game.bin"), patternImage(300));
  Plugin plugin("autorun=" + dir.file("game.bin") + "\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(plugin.open(), 0);
  testing::internal::GetCapturedStdout();
  unsigned char td[3];
  testing::internal::CaptureStderr();
  // The sector right after the last, which hosts read after every last read: it fails
  // without a word. Any further one is reported.
  EXPECT_EQ(plugin.readTrack(0x00, 0x06, 0x00), -1);
  EXPECT_EQ(plugin.readTrack(0x00, 0x05, 0x74), 0);
  EXPECT_EQ(plugin.readTrack(0x00, 0x06, 0x00), -1);
  EXPECT_EQ(plugin.readTrack(0x00, 0x06, 0x01), -1);
  // The same for the track right after the last, which hosts ask for at start; the ones
  // after it are reported.
  unsigned char m = 0, s = 0, f = 0;
  unsigned char cdtd[3] = {0, 0, 0};
  EXPECT_EQ(plugin.getTD(2, td), -1);
  EXPECT_EQ(plugin.fn<int32_t(unsigned char, unsigned char*, unsigned char*, unsigned char*)>("CDRgetTE")(2, &m, &s, &f), -1);
  EXPECT_EQ(plugin.fn<int32_t(unsigned char*, unsigned char)>("CD_GetTD")(cdtd, 2), -1);
  EXPECT_EQ(plugin.getTD(3, td), -1);
  EXPECT_EQ(plugin.fn<int32_t(unsigned char, unsigned char*, unsigned char*, unsigned char*)>("CDRgetTE")(9, &m, &s, &f), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "KestrumCDR: Seek past end of disc (FileInterface, line 468)\n"
            "KestrumCDR: Track number out of bounds3 (CDInterface, line 162)\n"
            "KestrumCDR: Track number out of bounds9 (CDInterface, line 162)\n");
  EXPECT_EQ(plugin.close(), 0);
}

TEST(PluginHost, TwelveTracksInTheHostsEncoding) {
  TempDir dir;
  std::string sheet = "FILE \"game.bin\" BINARY\n";
  for (int t = 1; t <= 12; ++t) {
    char line[96];
    std::snprintf(line, sizeof line, "  TRACK %02d %s\n    INDEX 01 00:%02d:00\n", t, t == 1 ? "MODE2/2352" : "AUDIO",
                  t == 1 ? 0 : t * 2);
    sheet += line;
  }
  writeFile(dir.file("game.bin"), patternImage(75 * 30));
  writeFile(dir.file("game.cue"), sheet);
  Plugin plugin("autorun=" + dir.file("game.cue") + "\n");
  ASSERT_EQ(plugin.open(), 0);
  unsigned char tn[2];
  ASSERT_EQ(plugin.getTN(tn), 0);
  EXPECT_EQ(tn[1], plainHost() ? 12 : 0x12);
  unsigned char td[3];
  if (plainHost()) {
    ASSERT_EQ(plugin.getTD(10, td), 0);  // track 10 starts at 00:22:00 (file 00:20:00)
    EXPECT_EQ(td[0], 0);
    EXPECT_EQ(td[1], 22);
    EXPECT_EQ(td[2], 0);
  } else {
    ASSERT_EQ(plugin.getTD(0x10, td), 0);  // BCD 0x10 is entry 10
    EXPECT_EQ(td[0], 0x00);
    EXPECT_EQ(td[1], 0x22);
    EXPECT_EQ(td[2], 0x00);
  }
  unsigned char cd[3] = {0, 0, 0};
  ASSERT_EQ(plugin.fn<int32_t(unsigned char*, unsigned char)>("CD_GetTD")(cd, 0x10), 0);
  EXPECT_EQ(cd[1], 0);
  EXPECT_EQ(cd[2], 22);
  ASSERT_EQ(plugin.fn<int32_t(unsigned char*)>("CD_GetTN")(cd), 0);
  EXPECT_EQ(cd[1], 1);
  EXPECT_EQ(cd[2], 12);

  // 0x0A is no BCD number, though its digits would make track 10: refused, not misread.
  unsigned char untouched[3] = {7, 7, 7};
  if (!plainHost()) {
    EXPECT_EQ(plugin.getTD(0x0A, untouched), -1);
    EXPECT_EQ(plugin.getTD(0x1A, untouched), -1);
  }
  unsigned char m = 7, sec = 7, f = 7;
  EXPECT_EQ(plugin.fn<int32_t(unsigned char, unsigned char*, unsigned char*, unsigned char*)>("CDRgetTE")(0x0A, &m, &sec, &f),
            -1);
  EXPECT_EQ(plugin.fn<int32_t(unsigned char*, unsigned char)>("CD_GetTD")(untouched, 0x0A), -1);
  EXPECT_EQ(untouched[0] + untouched[1] + untouched[2] + m + sec + f, 6 * 7);
}

// Data track 1 (100 sectors), audio tracks 2 and 3 of one repeated sector; SDL's disk driver
// captures what the player plays into the file returned, fast.
std::string writeAudioDisc(TempDir& dir) {
  std::vector<uint8_t> image = patternImage(100);
  for (int i = 0; i < 600; ++i) {
    const auto s = audioSector(1000);
    image.insert(image.end(), s.begin(), s.end());
  }
  writeFile(dir.file("game.bin"), image);
  writeFile(dir.file("game.cue"),
            "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n  TRACK 03 AUDIO\n    INDEX 01 00:05:25\n");
  const std::string capture = dir.file("audio.raw");
  ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "1", 1);
  return capture;
}

// How many of this process's open file descriptors refer to the file name.
size_t descriptorsOf(const std::string& name) {
  size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::equivalent(entry.path(), name, ignored)) ++count;
  }
  return count;
}

// CD audio through SDL's disk driver: for a host that leaves CD audio to the plug-in (it asks
// the drive status and reads none itself) the player plays from the requested time, and goes
// quiet once the host reads CD audio itself.
TEST(PluginHost, PlaysAudioUntilTheHostReadsItItself) {
  TempDir dir;
  const std::string capture = writeAudioDisc(dir);
  Plugin plugin("autorun=" + dir.file("game.cue") + "\nvolume=100\nrepeat=repeatAll\n");
  ASSERT_EQ(plugin.open(), 0);
  ASSERT_EQ(plugin.play(0, 3, 25), 0);  // track 2's start (file 00:01:25 + 00:02:00)
  DriveStatus s = plugin.status();
  EXPECT_EQ(s.type, 2u);
  EXPECT_EQ(s.status, 0x80u);

  // The player holds its position, silent, until the host has shown that it reads no CD
  // audio itself; then it sounds from where the play began. Silent buffers come first.
  const auto expected = audioSector(1000);
  std::vector<uint8_t> played;
  size_t firstSound = 0;
  for (int i = 0; i < 2000; ++i) {
    played = fileExists(capture) ? readFile(capture) : std::vector<uint8_t>{};
    firstSound = 0;
    while (firstSound + 9408 <= played.size() &&
           std::all_of(played.begin() + static_cast<long>(firstSound),
                       played.begin() + static_cast<long>(firstSound + 9408), [](uint8_t b) { return b == 0; })) {
      firstSound += 9408;
    }
    if (played.size() >= firstSound + expected.size() + 9408) break;
    plugin.status();  // as a host polls the drive while the game plays
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(played.size(), firstSound + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin() + static_cast<long>(firstSound)))
      << "the first sector of track 2";
  // The player plays from the disc the host opened: the image is open once, not once more for it.
  EXPECT_LE(descriptorsOf(dir.file("game.bin")), 1u);
  EXPECT_EQ(descriptorsOf(dir.file("game.cue")), 0u);

  std::vector<unsigned char> raw(2352);
  ASSERT_EQ(plugin.readCDDA(0, 3, 30, raw.data()), 0);  // the host plays CD audio itself
  // The device is given back at once: nothing more is written.
  const size_t mutedAt = readFile(capture).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(readFile(capture).size(), mutedAt) << "the player still sounds after the host read CD audio";
  s = plugin.status();
  EXPECT_EQ(s.type, 2u);  // still playing, at the host's own position
  EXPECT_EQ(s.time[0], 0x00);
  EXPECT_EQ(s.time[1], 0x03);
  EXPECT_EQ(s.time[2], 0x30);
  EXPECT_EQ(plugin.stop(), 0);
  EXPECT_EQ(plugin.status().type, 1u);
}

// A host that reads CD audio itself (as PCSX-Reloaded does) sounds it itself: from the first
// play on the player adds no sample, however soon after the play the host reads.
TEST(PluginHost, AHostThatReadsCdAudioIsNeverDoubledByThePlayer) {
  TempDir dir;
  const std::string capture = writeAudioDisc(dir);
  Plugin plugin("autorun=" + dir.file("game.cue") + "\nvolume=100\nrepeat=repeatAll\n");
  ASSERT_EQ(plugin.open(), 0);
  const auto expected = audioSector(1000);
  std::vector<uint8_t> raw(2352);
  // Two plays, each followed by the host's reads, with status calls in between as the host's
  // drive emulation makes them, for about a second each. The host's first read comes a
  // moment after the play (PCSX-Reloaded's comes at its next play interrupt); a slower host
  // thread only makes that moment longer.
  for (const unsigned char second : {3, 6}) {
    ASSERT_EQ(plugin.play(0, second, 25), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (int frame = 25; frame < 75; ++frame) {
      ASSERT_EQ(plugin.readCDDA(0, second, static_cast<unsigned char>(frame), raw.data()), 0);
      EXPECT_TRUE(raw == expected) << "the host read no audio";
      EXPECT_EQ(plugin.status().type, 2u);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(plugin.stop(), 0);
    // No device is ever opened, so the host's own sound keeps its device: the disk driver
    // never wrote a byte.
    EXPECT_TRUE(!fileExists(capture) || readFile(capture).empty())
        << "the player opened a device after the play at 00:0" << int{second} << ":25";
  }
  EXPECT_EQ(plugin.close(), 0);
}

// Data track 1, audio track 2 with a pregap (INDEX 00 at 00:03:25, INDEX 01 at 00:05:25),
// audio track 3 from 00:07:25; the lead-out at 00:10:00.
std::string pregapSheet() {
  return "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:01:25\n    INDEX 01 00:03:25\n"
         "  TRACK 03 AUDIO\n    INDEX 01 00:05:25\n";
}

std::vector<uint8_t> qAt(Plugin& plugin, unsigned char m, unsigned char s, unsigned char f) {
  EXPECT_EQ(plugin.readTrack(m, s, f), 0);
  const unsigned char* sub = plugin.fn<unsigned char*()>("CDRgetBufferSub")();
  if (!sub) return {};
  return std::vector<uint8_t>(sub + 12, sub + 24);
}

std::vector<uint8_t> withCrc(std::vector<uint8_t> q) {
  const uint16_t crc = kestrum::subchannelQCrc(q.data(), 10);
  q.push_back(static_cast<uint8_t>(crc >> 8));
  q.push_back(static_cast<uint8_t>(crc & 0xFF));
  return q;
}

// Subchannel reading on (asked for, or "subenable" never stored), no subchannel file: Q
// follows the sheet's tracks and indexes. Stored empty (the box unticked), no Q is served.
TEST(PluginHost, ComputedQFollowsTheSheet) {
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(600));
  writeFile(dir.file("game.cue"), pregapSheet());
  {
    Plugin off("autorun=" + dir.file("game.cue") + "\nsubenable=\n");
    ASSERT_EQ(off.open(), 0);
    EXPECT_EQ(off.readTrack(0x00, 0x02, 0x10), 0);
    EXPECT_EQ(off.fn<unsigned char*()>("CDRgetBufferSub")(), nullptr);
  }
  for (const char* subchannel : {"subenable=1\n", ""}) {
    SCOPED_TRACE(*subchannel ? subchannel : "subenable never stored");
    Plugin plugin("autorun=" + dir.file("game.cue") + "\n" + subchannel);
    ASSERT_EQ(plugin.open(), 0);
    using Q = std::vector<uint8_t>;
    EXPECT_EQ(qAt(plugin, 0x00, 0x02, 0x10), withCrc(Q{0x41, 0x01, 0x01, 0x00, 0x00, 0x10, 0, 0x00, 0x02, 0x10}));
    EXPECT_EQ(qAt(plugin, 0x00, 0x04, 0x00), withCrc(Q{0x01, 0x02, 0x00, 0x00, 0x01, 0x24, 0, 0x00, 0x04, 0x00}));
    EXPECT_EQ(qAt(plugin, 0x00, 0x05, 0x24), withCrc(Q{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0, 0x00, 0x05, 0x24}));
    EXPECT_EQ(qAt(plugin, 0x00, 0x06, 0x00), withCrc(Q{0x01, 0x02, 0x01, 0x00, 0x00, 0x50, 0, 0x00, 0x06, 0x00}));
    EXPECT_EQ(qAt(plugin, 0x00, 0x08, 0x00), withCrc(Q{0x01, 0x03, 0x01, 0x00, 0x00, 0x50, 0, 0x00, 0x08, 0x00}));
    EXPECT_EQ(plugin.close(), 0);
  }
}

// An .sbi record replaces Q bytes 0-9 and keeps the computed Q's CRC (of the audio track's
// Q), which then does not match: as the protected sectors of the original discs read.
TEST(PluginHost, SbiRecordKeepsTheComputedCrc) {
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(600));
  writeFile(dir.file("game.cue"), pregapSheet());
  const std::vector<uint8_t> record{0x41, 0x01, 0x01, 0x00, 0x04, 0x00, 0, 0x00, 0x06, 0x00};
  std::vector<uint8_t> sbi{'S', 'B', 'I', 0, 0x00, 0x06, 0x00, 1};
  sbi.insert(sbi.end(), record.begin(), record.end());
  writeFile(dir.file("game.sbi"), sbi);
  for (const char* subchannel : {"subenable=1\n", ""}) {
    SCOPED_TRACE(*subchannel ? subchannel : "subenable never stored");
    Plugin plugin("autorun=" + dir.file("game.cue") + "\n" + subchannel);
    ASSERT_EQ(plugin.open(), 0);
    const auto computed = withCrc({0x01, 0x02, 0x01, 0x00, 0x00, 0x50, 0, 0x00, 0x06, 0x00});
    auto expected = record;
    expected.insert(expected.end(), computed.begin() + 10, computed.end());
    const auto q = qAt(plugin, 0x00, 0x06, 0x00);
    EXPECT_EQ(q, expected);
    EXPECT_NE(q, withCrc(record));
    EXPECT_EQ(qAt(plugin, 0x00, 0x06, 0x01), withCrc({0x01, 0x02, 0x01, 0x00, 0x00, 0x51, 0, 0x00, 0x06, 0x01}));
  }
}

// CDRinit while a disc is open (a host starting a new session) closes that disc: its
// player stops, and the next disc can play.
TEST(PluginHost, InitClosesAnOpenDisc) {
  TempDir dir;
  std::vector<uint8_t> image = patternImage(100);
  for (int i = 0; i < 300; ++i) {
    const auto s = audioSector(1000);
    image.insert(image.end(), s.begin(), s.end());
  }
  writeFile(dir.file("game.bin"), image);
  writeFile(dir.file("game.cue"),
            "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n  TRACK 03 AUDIO\n    INDEX 01 00:03:00\n");
  const std::string capture = dir.file("audio.raw");
  ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  Plugin plugin("autorun=" + dir.file("game.cue") + "\n");
  auto init = plugin.fn<int32_t()>("CDRinit");
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(plugin.open(), 0);
  ASSERT_EQ(plugin.play(0, 3, 25), 0);
  EXPECT_EQ(plugin.status().status, 0x80u);
  // The host asks the drive status and reads no CD audio: the player sounds.
  for (int i = 0; i < 300 && !(fileExists(capture) && !readFile(capture).empty()); ++i) {
    plugin.status();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fileExists(capture) && !readFile(capture).empty()) << "the player never sounded";
  ASSERT_EQ(init(), 0);
  unsigned char tn[2];
  EXPECT_EQ(plugin.getTN(tn), -1);
  EXPECT_EQ(plugin.status().status, 0x20u);
  // The first disc's device is closed: the capture file no longer grows.
  const size_t size = readFile(capture).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(readFile(capture).size(), size);
  ASSERT_EQ(plugin.open(), 0);
  EXPECT_EQ(plugin.play(0, 3, 25), 0);
  EXPECT_EQ(plugin.stop(), 0);
  EXPECT_EQ(plugin.close(), 0);
  ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
}

// Opening a disc with audio tracks starts SDL's audio in the plug-in; the host keeps its own
// handling of SIGINT and SIGTERM, and SDL's hint keeps the value the host gave it.
TEST(PluginHost, TheHostKeepsItsSignalHandlers) {
  void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(sdl, nullptr) << ::dlerror();
  auto getHint = reinterpret_cast<const char* (*)(const char*)>(::dlsym(sdl, "SDL_GetHint"));
  auto setHint = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(sdl, "SDL_SetHint"));
  ASSERT_TRUE(getHint && setHint);
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(600));
  writeFile(dir.file("game.cue"), pregapSheet());
  const auto handlerOf = [](int signal) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
  };
  for (const char* hostValue : {static_cast<const char*>(nullptr), "0"}) {
    SCOPED_TRACE(hostValue ? hostValue : "no hint");
    if (hostValue) setHint("SDL_NO_SIGNAL_HANDLERS", hostValue);
    Plugin plugin("autorun=" + dir.file("game.cue") + "\n");
    ASSERT_EQ(plugin.open(), 0);
    EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    const char* after = getHint("SDL_NO_SIGNAL_HANDLERS");
    if (hostValue) {
      ASSERT_NE(after, nullptr);
      EXPECT_STREQ(after, hostValue);
    } else {
      EXPECT_EQ(after, nullptr);
    }
    EXPECT_EQ(plugin.close(), 0);
  }
  ::dlclose(sdl);
}
namespace {

size_t threadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

unsigned char bcd(uint32_t v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); }

}  // namespace

TEST(PluginHost, ClosingOrUnloadingWhileReadingOrPlayingLeavesNoThreadBehind) {
  TempDir dir;
  std::vector<uint8_t> image = patternImage(400);
  for (int i = 0; i < 600; ++i) {
    const auto s = audioSector(static_cast<int16_t>(i));
    image.insert(image.end(), s.begin(), s.end());
  }
  writeFile(dir.file("game.bin"), image);
  writeFile(dir.file("game.cue"),
            "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:05:25\n  TRACK 03 AUDIO\n    INDEX 01 00:09:25\n");
  ASSERT_EQ(kestrum::compressTrack(std::make_unique<kestrum::RawFileSource>(dir.file("game.bin")), *kestrum::findCompressedFormat(".elzma"),
                                   dir.file("game.bin.elzma"), dir.file("game.bin.track"))
                .status,
            kestrum::TrackToolStatus::done);
  const size_t before = threadCount();
  for (bool closeFirst : {true, false}) {
    for (bool play : {false, true}) {
      SCOPED_TRACE(std::string(closeFirst ? "CDRclose, then unload" : "unload with the disc open") +
                   (play ? ", while playing" : ", while reading"));
      {
        Plugin plugin("autorun=" + dir.file("game.bin.elzma") + "\nvolume=100\nrepeat=repeatAll\n");
        ASSERT_EQ(plugin.open(), 0);
        for (uint32_t sector : {0u, 1u, 2u, 250u}) {  // a jump: the worker is in the middle of a block
          const uint32_t frame = 150 + sector;
          ASSERT_EQ(plugin.readTrack(bcd(frame / 4500), bcd(frame / 75 % 60), bcd(frame % 75)), 0);
          EXPECT_EQ(std::memcmp(plugin.buffer(), patternSector(sector).data() + 12, 2340), 0);
        }
        if (play) {
          ASSERT_EQ(plugin.play(0, 7, 25), 0);  // track 2's start
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(play ? 200 : 1));
        if (closeFirst) {
          EXPECT_EQ(plugin.close(), 0);
        }
      }
      // Threads end once joined; give the kernel a moment to drop their entries.
      for (int i = 0; i < 100 && threadCount() > before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(threadCount(), before);
    }
  }
}

namespace {

unsigned char bcdOf(uint32_t v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); }

// A host's emulation thread reading data sectors at the sector indexes it is given.
struct DataReads {
  Plugin& plugin;
  uint32_t mismatches = 0;
  uint32_t failures = 0;

  void read(uint32_t sector) {
    const uint32_t frame = 150 + sector;
    const unsigned char m = bcdOf(frame / 4500), s = bcdOf(frame / 75 % 60), f = bcdOf(frame % 75);
    if (plugin.readTrack(m, s, f) != 0) {
      ++failures;
      return;
    }
    const unsigned char* got = plugin.buffer();
    if (!got || std::memcmp(got, patternSector(sector).data() + 12, 2340) != 0) ++mismatches;
    // Q's absolute time is the sector just read.
    const unsigned char* sub = plugin.fn<unsigned char*()>("CDRgetBufferSub")();
    if (!sub || sub[12 + 7] != m || sub[12 + 8] != s || sub[12 + 9] != f) ++mismatches;
  }
};

}  // namespace

// The buffer CDRgetBuffer gave stays the sector that CDRreadTrack read, whatever CD audio is
// read meanwhile (another thread's CDRreadCDDA moves the reader to other sectors).
TEST(PluginHost, ReadingCDAudioLeavesTheDataSectorAndItsSubchannelAlone) {
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(600));
  writeFile(dir.file("game.cue"), pregapSheet());
  Plugin plugin("autorun=" + dir.file("game.cue") + "\nsubenable=1\n");
  ASSERT_EQ(plugin.open(), 0);
  ASSERT_EQ(plugin.readTrack(0x00, 0x02, 0x05), 0);
  const unsigned char* data = plugin.buffer();
  const unsigned char* sub = plugin.fn<unsigned char*()>("CDRgetBufferSub")();
  ASSERT_TRUE(data && sub);
  const std::vector<uint8_t> q(sub + 12, sub + 24);
  std::vector<unsigned char> raw(2352);
  ASSERT_EQ(plugin.readCDDA(0, 7, 40, raw.data()), 0);  // far from the reader's window
  EXPECT_EQ(raw, patternSector(5 * 75 + 40));
  EXPECT_EQ(std::memcmp(data, patternSector(5).data() + 12, 2340), 0);
  EXPECT_EQ(std::vector<uint8_t>(sub + 12, sub + 24), q);
  EXPECT_EQ(plugin.buffer(), data);
}

// Two threads as a host runs them: the emulation thread reads data sectors with their
// subchannel; the audio thread reads CD audio, asks for the drive status and the track list,
// and starts and stops the player. Every sector either reads is checked.
TEST(PluginHost, EmulationAndAudioThreadsCallAtOnce) {
  TempDir dir;
  constexpr uint32_t kData = 750, kAll = 1500;  // data track, then audio from 00:12:00
  writeFile(dir.file("game.bin"), patternImage(kAll));
  writeFile(dir.file("game.cue"),
            "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n");
  ASSERT_EQ(kestrum::compressTrack(std::make_unique<kestrum::RawFileSource>(dir.file("game.bin")), *kestrum::findCompressedFormat(".elzma"),
                                   dir.file("game.bin.elzma"), dir.file("game.bin.elzma.index"))
                .status,
            kestrum::TrackToolStatus::done);

  for (const std::string image : {"game.cue", "game.bin.elzma"}) {
    SCOPED_TRACE(image);
    const bool sheet = image == "game.cue";
    Plugin plugin("autorun=" + dir.file(image) + "\nsubenable=1\nrepeat=repeatAll\n");
    ASSERT_EQ(plugin.open(), 0);
    std::atomic<bool> done{false};
    DataReads emulation{plugin};
    uint32_t audioMismatches = 0, audioFailures = 0, audioReads = 0;
    std::thread audio([&] {
      std::vector<unsigned char> raw(2352);
      uint32_t state = 12345;
      for (uint32_t n = 0; !done || n < 200; ++n) {
        state = state * 1103515245u + 12345u;
        const uint32_t sector = (sheet ? kData : 0) + (state >> 8) % (sheet ? kAll - kData : kAll);
        const uint32_t frame = 150 + sector;
        const auto m = static_cast<unsigned char>(frame / 4500), s = static_cast<unsigned char>(frame / 75 % 60),
                   f = static_cast<unsigned char>(frame % 75);
        ++audioReads;
        if (plugin.readCDDA(m, s, f, raw.data()) != 0) {
          ++audioFailures;
        } else if (std::memcmp(raw.data(), patternSector(sector).data(), 2352) != 0) {
          ++audioMismatches;
        }
        DriveStatus status{};
        if (plugin.fn<int32_t(DriveStatus*)>("CDRgetStatus")(&status) != 0) ++audioFailures;
        unsigned char tn[2];
        if (plugin.getTN(tn) != 0) ++audioFailures;
        if (sheet && n % 50 == 0) {
          unsigned char at[3] = {0, 12, 0};
          if (plugin.fn<int32_t(unsigned char*)>("CDRplay")(at) != 0) ++audioFailures;
        } else if (sheet && n % 50 == 25) {
          if (plugin.stop() != 0) ++audioFailures;
        }
      }
    });
    uint32_t state = 777;
    for (uint32_t n = 0; n < 4000; ++n) {
      state = state * 1103515245u + 12345u;
      // Mostly reading on, now and then a jump, as a game loads.
      const uint32_t sector = n % 40 == 0 ? (state >> 8) % kData : (n * 3) % kData;
      emulation.read(sector);
    }
    done = true;
    audio.join();
    EXPECT_EQ(emulation.failures, 0u);
    EXPECT_EQ(emulation.mismatches, 0u);
    EXPECT_EQ(audioFailures, 0u) << "of " << audioReads;
    EXPECT_EQ(audioMismatches, 0u) << "of " << audioReads;
    if (sheet) {
      EXPECT_EQ(plugin.stop(), 0);
    }
    EXPECT_EQ(plugin.close(), 0);
  }
}

namespace {

// Resident memory of this process in KB.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

// A disc of 99 compressed track files keeps one file's decoding ready at a time (the one
// being read, for the drive and for the player), not 99 of each.
TEST(PluginHost, ADiscOfManyCompressedFilesKeepsThreadsAndMemoryBounded) {
  TempDir dir;
  std::string sheet;
  for (int t = 1; t <= 99; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "t%02d.bin", t);
    writeFile(dir.file(name), patternImage(40, static_cast<uint32_t>(t) * 40));
    ASSERT_EQ(kestrum::compressTrack(std::make_unique<kestrum::RawFileSource>(dir.file(name)), *kestrum::findCompressedFormat(".ebz"),
                                     dir.file(std::string(name) + ".ebz"), dir.file(std::string(name) + ".ebz.index"))
                  .status,
              kestrum::TrackToolStatus::done);
    std::remove(dir.file(name).c_str());
    sheet += "FILE \"" + std::string(name) + "\" BINARY\n  TRACK " + (t < 10 ? "0" : "") + std::to_string(t) +
             (t == 1 ? " MODE2/2352\n" : " AUDIO\n") + "    INDEX 01 00:00:00\n";
  }
  writeFile(dir.file("game.cue"), sheet);
  Plugin plugin("autorun=" + dir.file("game.cue") + "\n");
  const size_t threadsBefore = threadCount();
  const long memoryBefore = residentKb();
  const auto opening = std::chrono::steady_clock::now();
  ASSERT_EQ(plugin.open(), 0);
  std::printf("opened in %.2f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count());
  // Every file read once, from the first to the last and back to the first.
  for (uint32_t t : {1u, 2u, 50u, 99u, 1u}) {
    const uint32_t frame = 150 + (t - 1) * 40 + 3;
    ASSERT_EQ(plugin.readTrack(bcdOf(frame / 4500), bcdOf(frame / 75 % 60), bcdOf(frame % 75)), 0);
    EXPECT_EQ(std::memcmp(plugin.buffer(), patternSector(t * 40 + 3).data() + 12, 2340), 0) << t;
  }
  ASSERT_EQ(plugin.play(0, 2, 40), 0);  // track 2: the player reads its own file meanwhile
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const size_t threads = threadCount() - threadsBefore;
  const long grownKb = residentKb() - memoryBefore;
  std::printf("99 compressed files: %zu threads, %ld KB more resident after open and reads\n", threads, grownKb);
  EXPECT_LE(threads, 4u);
  EXPECT_LT(grownKb, 48 * 1024);
  EXPECT_EQ(plugin.stop(), 0);
  EXPECT_EQ(plugin.close(), 0);
}
