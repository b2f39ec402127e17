// A stand-in for PCSX-Reloaded driving the built plug-in (dlopen) through a disc change as that
// host makes it: CDRclose at Esc, CDRopen at Continue, then CDRgetStatus polled every 50 ms
// from the lid key on until the shell reads closed, and the new disc's table of contents and
// sectors. Also what the settings file says reaching the library: "disc", an "autorun" edited
// while the drive is closed, "preload" and "chdparents"; and CDRsetfilename.
#include <dlfcn.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Fixtures.h"
#include "support/PbpWriter.h"
#include "support/TempDir.h"

using namespace kestrum::test;
using Clock = std::chrono::steady_clock;

namespace {

struct DriveStatus {
  uint32_t type;
  uint32_t status;
  unsigned char time[3];
};

class Plugin {
 public:
  explicit Plugin(const std::string& settingsFile) {
    ::setenv("KESTRUMCDR_SETTINGS", settingsFile.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    handle_ = ::dlopen(KESTRUM_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(::dlerror());
    EXPECT_EQ(fn<int32_t()>("CDRinit")(), 0);
  }
  ~Plugin() {
    fn<int32_t()>("CDRshutdown")();
    ::dlclose(handle_);
  }
  template <typename F>
  F* fn(const char* name) {
    void* symbol = ::dlsym(handle_, name);
    if (!symbol) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F*>(symbol);
  }
  int32_t open() { return fn<int32_t()>("CDRopen")(); }
  int32_t close() { return fn<int32_t()>("CDRclose")(); }
  DriveStatus status() {
    DriveStatus s{};
    EXPECT_EQ(fn<int32_t(DriveStatus*)>("CDRgetStatus")(&s), 0);
    return s;
  }
  // The lead-out as CDRgetTD gives it (PCSX-Reloaded's getCdInfo after the lid key), as frames.
  uint32_t leadOutFrames() {
    unsigned char t[3] = {};
    EXPECT_EQ((fn<int32_t(unsigned char, unsigned char*)>("CDRgetTD")(0, t)), 0);
    // This host's name starts with "pcsx": plain numbers, reversed (frame, second, minute).
    return (uint32_t{t[2]} * 60 + t[1]) * 75 + t[0];
  }
  // The sector at 00:02:00 + lba, its bytes from 12 on.
  std::vector<uint8_t> sector(uint32_t lba) {
    const uint32_t frame = lba + 150;
    const auto bcd = [](uint32_t v) { return static_cast<unsigned char>((v / 10) << 4 | v % 10); };
    unsigned char t[3] = {bcd(frame / 75 / 60), bcd(frame / 75 % 60), bcd(frame % 75)};
    if (fn<int32_t(unsigned char*)>("CDRreadTrack")(t) != 0) return {};
    const unsigned char* data = fn<unsigned char*()>("CDRgetBuffer")();
    return data ? std::vector<uint8_t>(data, data + 2340) : std::vector<uint8_t>();
  }
  int32_t setFileName(const std::string& name) {
    return fn<int32_t(char*)>("CDRsetfilename")(const_cast<char*>(name.c_str()));
  }

 private:
  void* handle_ = nullptr;
};

std::vector<uint8_t> patternFrom12(uint32_t index) {
  const std::vector<uint8_t> s = patternSector(index);
  return std::vector<uint8_t>(s.begin() + 12, s.end());
}

// Two discs of 100 and 160 sectors, a playlist of both, and the settings file.
class MultiDiscHost : public testing::Test {
 protected:
  void SetUp() override {
    for (int n : {1, 2}) {
      const std::string base = dir.file("Saga (Disc " + std::to_string(n) + ")");
      writeFile(base + ".bin", n == 1 ? patternImage(100) : patternImage(160, 1000));
      writeFile(base + ".cue", "FILE \"Saga (Disc " + std::to_string(n) +
                                   ").bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    }
    writeFile(dir.file("Saga.m3u"), "Saga (Disc 1).cue\nSaga (Disc 2).cue\n");
  }
  void settings(const std::string& text) { writeFile(dir.file("settings.ini"), text); }
  std::string settingsFile() const { return dir.file("settings.ini"); }

  // What the host sees polling every 50 ms after its lid key: how many polls read the shell
  // open, and whether every poll made within 2 s of the first read it open. Gives up (a
  // failure) when the shell is still open after 30 s.
  struct LidSeen {
    unsigned openPolls = 0;
    bool openThroughout2s = true;
    bool closedAtLast = false;
  };
  static LidSeen pollLid(Plugin& plugin) {
    LidSeen seen;
    const Clock::time_point first = Clock::now();
    while (Clock::now() - first < std::chrono::seconds(30)) {
      const DriveStatus s = plugin.status();
      const Clock::time_point after = Clock::now();
      const bool open = (s.status & 0x10) != 0;
      if (!open) {
        // A poll that ended within 2 s of the first one's start was made within 2 s of the
        // library's first status, whatever the machine's load: it must have read open.
        if (after - first < std::chrono::seconds(2)) seen.openThroughout2s = false;
        seen.closedAtLast = true;
        EXPECT_EQ(s.status, 0x20u);
        return seen;
      }
      EXPECT_EQ(s.status, 0x10u);  // the shell open alone: neither seeking nor playing
      EXPECT_EQ(s.type, 1u);       // still a data disc in PCSX-Reloaded's CdlID
      ++seen.openPolls;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen;
  }
  // The host's disc change: CDRclose, the settings file rewritten, CDRopen. The new disc's
  // lead-out is read at once, then the lid polled: open for three polls or more, then closed.
  void changeDisc(Plugin& plugin, const std::string& text, uint32_t leadOutFrames, LidSeen& seen) {
    ASSERT_EQ(plugin.close(), 0);
    settings(text);
    ASSERT_EQ(plugin.open(), 0);
    EXPECT_EQ(plugin.leadOutFrames(), leadOutFrames);
    seen = pollLid(plugin);
    EXPECT_GE(seen.openPolls, 3u);
    EXPECT_TRUE(seen.closedAtLast);
  }
  static void expectNoLid(Plugin& plugin) {
    for (int poll = 0; poll < 5; ++poll) {
      EXPECT_EQ(plugin.status().status & 0x10, 0u) << poll;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  TempDir dir;
};

}  // namespace

TEST_F(MultiDiscHost, ChangingTheDiscOfAPlaylistOpensAndClosesTheLid) {
  settings("autorun=" + dir.file("Saga.m3u") + "\n");
  Plugin plugin(settingsFile());
  ASSERT_EQ(plugin.open(), 0);
  expectNoLid(plugin);  // the first open after the library loads
  EXPECT_EQ(plugin.leadOutFrames(), 150u + 100);
  EXPECT_EQ(plugin.sector(7), patternFrom12(7));

  // Esc, then "disc" set to 2 in the settings file, then Continue.
  // Disc 2 is in from the open on, while the lid still reads open.
  LidSeen seen;
  ASSERT_NO_FATAL_FAILURE(changeDisc(plugin, "autorun=" + dir.file("Saga.m3u") + "\ndisc=2\n", 150u + 160, seen));
  EXPECT_TRUE(seen.openThroughout2s);
  EXPECT_EQ(plugin.sector(0), patternFrom12(1000));
  EXPECT_EQ(plugin.sector(159), patternFrom12(1159));
  EXPECT_TRUE(plugin.sector(160).empty());  // past disc 2's end
  expectNoLid(plugin);

  // A pause and continue with nothing changed: no lid.
  ASSERT_EQ(plugin.close(), 0);
  ASSERT_EQ(plugin.open(), 0);
  expectNoLid(plugin);
  EXPECT_EQ(plugin.leadOutFrames(), 150u + 160);

  // "autorun" edited while the drive is closed: that image opens, with the lid.
  LidSeen again;
  ASSERT_NO_FATAL_FAILURE(changeDisc(plugin, "autorun=" + dir.file("Saga (Disc 1).cue") + "\n", 150u + 100, again));
  EXPECT_EQ(plugin.sector(99), patternFrom12(99));
}

TEST_F(MultiDiscHost, ANameGivenBeforeTheOpenIsTheImageItTakes) {
  settings("autorun=" + dir.file("Saga (Disc 2).cue") + "\ndisc=2\n");
  Plugin plugin(settingsFile());
  ASSERT_EQ(plugin.setFileName(dir.file("Saga (Disc 1).bin")), 0);
  ASSERT_EQ(plugin.open(), 0);
  EXPECT_EQ(plugin.leadOutFrames(), 150u + 100);
  ASSERT_EQ(plugin.close(), 0);
  ASSERT_EQ(plugin.setFileName(dir.file("Saga.m3u")), 0);  // a playlist too: "disc" picks its disc
  ASSERT_EQ(plugin.open(), 0);
  EXPECT_EQ(plugin.leadOutFrames(), 150u + 160);
  EXPECT_NE(plugin.status().status & 0x10, 0u);
  ASSERT_EQ(plugin.close(), 0);
  EXPECT_EQ(plugin.fn<int32_t(char*)>("CDRsetfilename")(nullptr), 0);  // back to "autorun"
  ASSERT_EQ(plugin.open(), 0);
  EXPECT_EQ(plugin.leadOutFrames(), 150u + 160);
  EXPECT_EQ(plugin.sector(3), patternFrom12(1003));
}

// The Q bytes 0-9 the host reads with the sector at 00:02:00 + lba.
std::vector<uint8_t> qAt(Plugin& plugin, uint32_t lba) {
  if (plugin.sector(lba).empty()) return {};
  const unsigned char* sub = plugin.fn<unsigned char*()>("CDRgetBufferSub")();
  return sub ? std::vector<uint8_t>(sub + 12, sub + 22) : std::vector<uint8_t>();
}

// An .sbi of one record (type 1: Q bytes 0-9) at 00:02:00 + lba (below 75).
std::vector<uint8_t> sbiAt(uint32_t lba, const std::vector<uint8_t>& q) {
  std::vector<uint8_t> sbi(8 + q.size());
  const uint8_t head[8] = {'S', 'B', 'I', 0, 0x00, 0x02, static_cast<uint8_t>((lba / 10) << 4 | lba % 10), 1};
  std::copy(head, head + 8, sbi.begin());
  std::copy(q.begin(), q.end(), sbi.begin() + 8);
  return sbi;
}

// The same game as one PBP of two discs: "disc" selects, the lid shows at the change, and each
// disc takes its own .sbi ("Saga.sbi", "Saga_2.sbi").
TEST_F(MultiDiscHost, ChangingTheDiscOfAPbpOpensAndClosesTheLidAndTakesEachDiscsSbi) {
  writeFile(dir.file("Saga.pbp"),
            kestrum::test::pbpfile::writePbp(
                {kestrum::test::pbpfile::patternDisc({{false, 100}}, 0, kestrum::test::pbpfile::Blocks::deflated),
                 kestrum::test::pbpfile::patternDisc({{false, 160}}, 1000, kestrum::test::pbpfile::Blocks::alternating)})
                .bytes);
  const std::vector<uint8_t> q1{0x41, 0x01, 0x01, 0x00, 0x00, 0x55, 0, 0x00, 0x02, 0x05};
  const std::vector<uint8_t> q2{0x41, 0x01, 0x01, 0x00, 0x00, 0x66, 0, 0x00, 0x02, 0x10};
  writeFile(dir.file("Saga.sbi"), sbiAt(5, q1));
  writeFile(dir.file("Saga_2.sbi"), sbiAt(10, q2));
  settings("autorun=" + dir.file("Saga.pbp") + "\nsubenable=1\n");
  Plugin plugin(settingsFile());
  ASSERT_EQ(plugin.open(), 0);
  expectNoLid(plugin);
  EXPECT_EQ(plugin.leadOutFrames(), 150u + 100);
  EXPECT_EQ(plugin.sector(7), patternFrom12(7));
  EXPECT_EQ(qAt(plugin, 5), q1);
  EXPECT_NE(qAt(plugin, 10), q2);

  LidSeen seen;
  ASSERT_NO_FATAL_FAILURE(changeDisc(plugin, "autorun=" + dir.file("Saga.pbp") + "\nsubenable=1\ndisc=2\n", 150u + 160, seen));
  EXPECT_EQ(plugin.sector(0), patternFrom12(1000));
  EXPECT_EQ(plugin.sector(159), patternFrom12(1159));
  EXPECT_TRUE(plugin.sector(160).empty());
  EXPECT_EQ(qAt(plugin, 10), q2);
  EXPECT_NE(qAt(plugin, 5), q1);
}

// "preload" from the settings file: a disc larger than it allows is said so; one that fits is not.
TEST_F(MultiDiscHost, PreloadFromTheSettingsFile) {
  writeFile(dir.file("big.bin"), patternImage(1000));  // 2.2 MB
  for (const char* megabytes : {"1", "4"}) {
    settings("autorun=" + dir.file("big.bin") + "\npreload=" + megabytes + "\n");
    Plugin plugin(settingsFile());
    testing::internal::CaptureStderr();
    ASSERT_EQ(plugin.open(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    const bool refused = said.find("the disc is not preloaded: it takes 3 MB, more than the 1 MB") != std::string::npos;
    EXPECT_EQ(refused, std::string(megabytes) == "1") << megabytes << ": " << said;
    EXPECT_EQ(plugin.sector(999), patternFrom12(999));
  }
}

// "chdparents" from the settings file: a child CHD whose parent is kept in another folder.
TEST_F(MultiDiscHost, ChdParentsFromTheSettingsFile) {
  ::mkdir(dir.file("parents").c_str(), 0755);
  ::mkdir(dir.file("games").c_str(), 0755);
  std::vector<uint8_t> child = patternImage(80);
  const std::vector<uint8_t> changed = patternSector(7777);
  std::copy(changed.begin(), changed.end(), child.begin() + 5 * 2352);
  writeFile(dir.file("parent.bin"), patternImage(80));
  writeFile(dir.file("child.bin"), child);
  for (const char* name : {"parent", "child"}) {
    writeFile(dir.file(std::string(name) + ".cue"),
              "FILE \"" + std::string(name) + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  }
  const std::string parent = dir.file("parents/parent.chd");
  const std::string made =
      commandOutput("chdman createcd -f -i '" + dir.file("parent.cue") + "' -o '" + parent + "' 2>&1; chdman createcd -f -i '" +
                    dir.file("child.cue") + "' -o '" + dir.file("games/child.chd") + "' --outputparent '" + parent + "' 2>&1");
  ASSERT_NE(made.find("Compression complete"), std::string::npos) << made;
  {
    settings("autorun=" + dir.file("games/child.chd") + "\n");
    Plugin plugin(settingsFile());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(plugin.open(), -1);  // its parent is in no folder it looks in
    testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("parent CHD file (SHA-1"), std::string::npos) << said;
  }
  settings("autorun=" + dir.file("games/child.chd") + "\nchdparents=" + dir.file("parents") + "\n");
  Plugin plugin(settingsFile());
  ASSERT_EQ(plugin.open(), 0);
  EXPECT_EQ(plugin.sector(5), patternFrom12(7777));
  EXPECT_EQ(plugin.sector(6), patternFrom12(6));
}
