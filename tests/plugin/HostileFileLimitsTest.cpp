// Files whose counts and sizes claim far more than they hold, run as a user meets them (the
// kestrum tool's info and hash, the plug-in's open sequence and sector reads), each in a
// process of its own under an address-space limit of 512 MB and a CPU-time limit. Each must
// end in a clear error naming the file or serve the right bytes, never be killed, and stay
// within 100 MB of memory beyond the file's own size (beyond what the same run takes for a
// one-sector image).
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/HandMadeChd.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "plugin/CDInterface.h"
#include "platform/Settings.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

constexpr rlim_t kAddressSpace = rlim_t{512} << 20;
constexpr rlim_t kCpuSeconds = 20;
constexpr long kSlackKb = 100 * 1024;

struct Outcome {
  bool exited = false;  // ended by itself, not by a signal (an abort, the CPU limit)
  int status = -1;
  long maxRssKb = 0;
  double seconds = 0;
  std::string output;
};

// Runs body in a child process under the limits; body's return value is the exit status.
Outcome runLimited(const std::string& outputFile, const std::function<int()>& body) {
  const auto start = std::chrono::steady_clock::now();
  std::fflush(nullptr);
  ::malloc_trim(0);  // what the parent freed is not counted in the child's memory
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit memory{kAddressSpace, kAddressSpace}, cpu{kCpuSeconds, kCpuSeconds};
    ::setrlimit(RLIMIT_AS, &memory);
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (std::FILE* out = std::freopen(outputFile.c_str(), "w", stdout)) ::dup2(::fileno(out), 2);
    const int status = body();
    std::fflush(nullptr);
    ::_exit(status);
  }
  Outcome outcome;
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return outcome;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.exited = WIFEXITED(status);
  outcome.status = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  outcome.maxRssKb = usage.ru_maxrss;
  const auto text = readFile(outputFile);
  outcome.output.assign(text.begin(), text.end());
  return outcome;
}

int runTool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(KESTRUM_TOOL)};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(KESTRUM_TOOL, argv.data());
  return 127;
}

// The plug-in's open, then reads of sectors: every one of the first 600 and, when expected is
// given, each compared with it; then a host's jumps between the two ends of the disc.
int openAndRead(const std::string& image, const std::vector<uint8_t>& expected) {
  try {
    CDInterface disc;
    disc.open(image);
    const uint32_t end = disc.disc->length().getAbsoluteFrame();
    std::vector<uint32_t> frames;
    for (uint32_t f = kLeadInFrames; f < end && f < kLeadInFrames + 600; ++f) frames.push_back(f);
    for (int i = 0; i < 200; ++i) frames.push_back(i % 2 ? end - 1 : kLeadInFrames);
    for (uint32_t f : frames) {
      if (!disc.readSector(CDTime::fromFrames(f))) {
        std::printf("sector %u is past the disc's end\n", f);
        return 2;
      }
      const size_t at = size_t{f - kLeadInFrames} * kSectorSize;
      if (at + kSectorSize <= expected.size() &&
          std::memcmp(disc.sectorBuffer(), expected.data() + at, kSectorSize) != 0) {
        std::printf("sector %u differs\n", f);
        return 2;
      }
    }
    return 0;
  } catch (const Exception& e) {
    std::printf("%s\n", e.summary().c_str());
    return 1;
  }
}

struct HostileCase {
  std::string name;         // the file, in the test's folder
  std::vector<uint8_t> bytes;
  std::string refusal;      // text the error must hold; empty: the file is served
  std::vector<uint8_t> sectors;  // what a served file holds, when it is checked
};

std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
  return bytes;
}

HandMadeChd::Hunk storedHunk(uint32_t hunkBytes, uint32_t seed) {
  HandMadeChd::Hunk h;
  h.bytes = pattern(hunkBytes, seed);
  return h;
}

// The sectors (without subchannel) of stored hunks, in order.
std::vector<uint8_t> sectorsOf(const HandMadeChd& chd) {
  std::vector<uint8_t> out;
  for (const auto& h : chd.hunks) {
    for (size_t at = 0; at < h.bytes.size(); at += 2448) out.insert(out.end(), h.bytes.begin() + at, h.bytes.begin() + at + 2352);
  }
  return out;
}

// Each case is made when it runs: a forked child counts the parent's memory as its own.
std::vector<std::function<HostileCase()>> hostileCases() {
  std::vector<std::function<HostileCase()>> cases;
  {
    // 4 KB claiming the logical size of 2^40 bytes of hunks.
    HandMadeChd chd;
    chd.tracks = {dataTrackText(1, 8)};
    chd.hunks = {storedHunk(chd.hunkBytes, 1)};
    chd.logicalBytes = uint64_t{1} << 40;
    cases.push_back([chd] { return HostileCase{"huge-logical.chd", chd.bytes(), "the logical size 1099511627776 is more than a CD holds", {}}; });
    // As many hunks as a CD may hold, with a map of a few bytes.
    chd.logicalBytes = uint64_t{450000} * 2448;
    cases.push_back([chd] { return HostileCase{"short-map.chd", chd.bytes(), "hunk map is damaged", {}}; });
  }
  cases.push_back([] {
    // Every hunk refers to the one before it: 450000 of them, the CRC right.
    HandMadeChd chd;
    chd.hunkBytes = 2448;
    chd.tracks = {dataTrackText(1, 450000)};
    chd.hunks.push_back(storedHunk(chd.hunkBytes, 2));
    HandMadeChd::Hunk first;
    first.kind = HandMadeChd::Hunk::refersTo;
    chd.hunks.push_back(first);
    HandMadeChd::Hunk next;
    next.kind = HandMadeChd::Hunk::refersToNextOfLast;
    chd.hunks.resize(450000, next);
    return HostileCase{"chain.chd", chd.bytes(), "refers to hunk 1, which refers to another hunk in turn", {}};
  });
  {
    // A reference to itself.
    HandMadeChd chd;
    chd.hunkBytes = 2448;
    chd.tracks = {dataTrackText(1, 3)};
    chd.hunks.resize(3);
    chd.hunks[0] = storedHunk(chd.hunkBytes, 2);
    chd.hunks[1].kind = chd.hunks[2].kind = HandMadeChd::Hunk::refersTo;
    chd.hunks[2].target = 2;
    cases.push_back([chd] { return HostileCase{"loop.chd", chd.bytes(), "hunk 2 refers to a hunk that does not come before it", {}}; });
  }
  {
    // Hunks of 16 MB, and of the most chdman writes: two of them each, read in turn.
    HandMadeChd chd;
    chd.hunkBytes = 6853 * 2448;
    chd.tracks = {dataTrackText(1, 8)};
    chd.hunks = {storedHunk(2448 * 8, 3)};
    chd.logicalBytes = uint64_t{chd.hunkBytes} * 2;
    cases.push_back([chd] { return HostileCase{"16mb-hunks.chd", chd.bytes(), "the hunk size 16776144 is not one a CD CHD uses", {}}; });
    chd.hunkBytes = 428 * 2448;
    chd.logicalBytes = 0;
    chd.tracks = {dataTrackText(1, 2 * 428)};
    chd.hunks = {storedHunk(chd.hunkBytes, 4), storedHunk(chd.hunkBytes, 5)};
    cases.push_back([chd] { return HostileCase{"largest-hunks.chd", chd.bytes(), "", sectorsOf(chd)}; });
  }
  {
    HandMadeChd chd;
    for (int t = 1; t <= 150; ++t) chd.tracks.push_back(dataTrackText(t, 4));
    chd.hunks.assign(75, storedHunk(chd.hunkBytes, 6));
    cases.push_back([chd] {
      return HostileCase{"150-tracks.chd", chd.bytes(), "Too many tracks: the CHD file @ lists 150, a disc holds at most 99", {}};
    });
  }
  cases.push_back([] {
    // A whole-image ECM file of one-byte records: 8 M of them, restoring 8 MB.
    const size_t records = size_t{8} << 20;
    std::vector<uint8_t> ecm = {'E', 'C', 'M', 0};
    std::vector<uint8_t> image = pattern(records, 7);
    ecm.reserve(4 + 2 * records + 9);
    for (uint8_t byte : image) {
      ecm.push_back(0);  // a literal record of one byte
      ecm.push_back(byte);
    }
    for (uint8_t b : {0xFC, 0xFF, 0xFF, 0xFF, 0x3F}) ecm.push_back(b);  // the end marker
    for (int i = 0; i < 4; ++i) ecm.push_back(0);  // a checksum the reads do not look at
    return HostileCase{"one-byte-records.bin.ecm", std::move(ecm), "", std::move(image)};
  });
  return cases;
}

TEST(HostileFileLimitsTest, EveryHostileFileEndsInAClearErrorOrTheRightBytesWithinBoundedMemoryAndTime) {
  TempDir dir;
  const std::string small = dir.file("small.bin");
  writeFile(small, std::vector<uint8_t>(kSectorSize, 1));
  const auto runsOf = [](const std::string& file, const std::vector<uint8_t>& sectors) {
    return std::vector<std::pair<std::string, std::function<int()>>>{
        {"kestrum info", [=] { return runTool({"info", file}); }},
        {"kestrum hash", [=] { return runTool({"hash", file}); }},
        {"plug-in", [=] { return openAndRead(file, sectors); }},
    };
  };
  std::vector<long> baselineKb;
  for (const auto& [how, body] : runsOf(small, {})) {
    const Outcome o = runLimited(dir.file("output.txt"), body);
    ASSERT_EQ(o.status, 0) << how << ": " << o.output;
    baselineKb.push_back(o.maxRssKb);
  }
  for (const auto& make : hostileCases()) {
    HostileCase c = make();
    const std::string file = dir.file(c.name);
    writeFile(file, c.bytes);
    const size_t fileBytes = c.bytes.size();
    std::vector<uint8_t>().swap(c.bytes);
    std::string refusal = c.refusal;
    if (const size_t at = refusal.find('@'); at != std::string::npos) refusal.replace(at, 1, file);
    const auto runs = runsOf(file, c.sectors);
    for (size_t r = 0; r < runs.size(); ++r) {
      const auto& [how, body] = runs[r];
      SCOPED_TRACE(c.name + " through " + how);
      const Outcome o = runLimited(dir.file("output.txt"), body);
      std::printf("%-26s %-13s %6.2f s %7ld KB\n", c.name.c_str(), how.c_str(), o.seconds, o.maxRssKb - baselineKb[r]);
      ASSERT_TRUE(o.exited) << "killed by signal " << o.status << "\n" << o.output;
      EXPECT_LE(o.maxRssKb - baselineKb[r], static_cast<long>(fileBytes / 1024) + kSlackKb) << o.output;
      if (refusal.empty()) {
        EXPECT_EQ(o.status, 0) << o.output;
        continue;
      }
      EXPECT_NE(o.status, 0) << o.output;
      EXPECT_NE(o.output.find(file), std::string::npos) << o.output;
      EXPECT_NE(o.output.find(refusal), std::string::npos) << o.output;
    }
  }
}

// Disc databases cost memory by their elements and attributes, not their bytes: one of more
// than a database holds is refused before it is parsed; the largest accepted one stays in
// bounds.
TEST(HostileFileLimitsTest, DiscDatabasesOfManyElementsStayWithinBoundedMemory) {
  TempDir dir;
  writeFile(dir.file("track.bin"), std::vector<uint8_t>(kSectorSize, 1));
  const Outcome baseline = runLimited(dir.file("output.txt"), [&] { return runTool({"hash", dir.file("track.bin")}); });
  ASSERT_EQ(baseline.status, 0) << baseline.output;
  const auto dat = [](size_t roms, const std::string& rom) {
    std::string text = "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"g\">\n";
    text.reserve(text.size() + roms * (rom.size() + 1) + 32);
    for (size_t i = 0; i < roms; ++i) text += rom + "\n";
    return text + "</game>\n</datafile>\n";
  };
  const std::string fullRom = "<rom name=\"t.bin\" size=\"1\" crc=\"0\" md5=\"0\" sha1=\"0\"/>";
  const struct {
    const char* name;
    size_t roms;
    std::string rom;
    const char* expected;
  } cases[] = {
      {"elements.dat", 300000, "<a/>", "Not a disc database: @: it holds 300005 elements"},
      {"attributes.dat", 110000, fullRom, "Not a disc database: @: it holds 110005 elements and 550002 attributes"},
      {"largest.dat", 104000, fullRom, "track.bin: not in the DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    size_t fileBytes = 0;
    {
      const std::string text = dat(c.roms, c.rom);
      writeFile(file, text);
      fileBytes = text.size();
    }
    std::string expected = c.expected;
    if (const size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, file);
    const Outcome o = runLimited(dir.file("output.txt"), [&] { return runTool({"hash", "--dat", file, dir.file("track.bin")}); });
    std::printf("%-26s %-13s %6.2f s %7ld KB\n", c.name, "kestrum hash", o.seconds, o.maxRssKb - baseline.maxRssKb);
    ASSERT_TRUE(o.exited) << "killed by signal " << o.status << "\n" << o.output;
    EXPECT_LE(o.maxRssKb - baseline.maxRssKb, static_cast<long>(fileBytes / 1024) + kSlackKb);
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.output.find(expected), std::string::npos) << o.output;
  }
}

}  // namespace
}  // namespace kestrum::test
