#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ErrorDisplay.h"
#include "base/Exception.h"
#include "plugin/CDInterface.h"
#include "subchannel/ComputedQ.h"
#include "subchannel/DisabledSubchannelData.h"
#include "subchannel/M3SSubchannelData.h"
#include "subchannel/NoSubchannelData.h"
#include "subchannel/SBISubchannelData.h"
#include "subchannel/SUBSubchannelData.h"
#include "support/HeadlessScope.h"
#include "support/TempDir.h"
#include "platform/Settings.h"

namespace kestrum {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TempDir;
using test::writeFile;

// Buffer bytes 12-23: the Q channel.
Bytes qOf(const uint8_t* buffer) { return Bytes(buffer + kQOffset, buffer + kQOffset + 12); }

Bytes computedQ(const CDTime& t) {
  uint8_t buffer[kSubchannelSize] = {};
  writeComputedQ(buffer, t);
  return qOf(buffer);
}

// Bytes from..to-1 of b.
Bytes slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}
Bytes slice(const uint8_t* b, size_t from, size_t to) { return Bytes(b + from, b + to); }

// The Q bytes that the computed Q writes (everything but the CRC).
Bytes computedQWithoutCrc(const CDTime& t) { return slice(computedQ(t), 0, 10); }

// One .sbi record: BCD time, type, payload.
Bytes sbiRecord(uint8_t m, uint8_t s, uint8_t f, uint8_t type, const Bytes& payload) {
  Bytes r{toBCD(m), toBCD(s), toBCD(f), type};
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

Bytes sbiFile(const std::vector<Bytes>& records) {
  Bytes file{'S', 'B', 'I', 0};
  for (const auto& r : records) file.insert(file.end(), r.begin(), r.end());
  return file;
}

// 16-byte .m3s records whose every byte tells the record: byte j of record k = (k + j * 31) & 0xFF.
Bytes m3sFile(size_t bytes) {
  Bytes file(bytes);
  for (size_t i = 0; i < bytes; ++i) file[i] = static_cast<uint8_t>(i / 16 + (i % 16) * 31);
  return file;
}

// 96-byte .sub records: byte j of record n = (n * 3 + j) & 0xFF, never a computed Q.
Bytes subFile(size_t bytes) {
  Bytes file(bytes);
  for (size_t i = 0; i < bytes; ++i) file[i] = static_cast<uint8_t>((i / 96) * 3 + i % 96);
  return file;
}

Bytes subRecord(uint32_t n) {
  Bytes all = subFile((n + 1) * 96);
  return Bytes(all.end() - 96, all.end());
}

class Subchannel : public ::testing::Test {
 protected:
  void SetUp() override {
    test::clearSettings();
    test::cleanDialogs();
    Settings::values["subenable"] = "1";
  }
  void TearDown() override { test::clearSettings(); }

  std::unique_ptr<SubchannelData> create() {
    return SubchannelData::create(!Settings::values["subenable"].empty(), base);
  }
  std::string name(const std::string& ext) const { return base + ext; }

  TempDir dir;
  std::string base = dir.file("demo");
};

// What an error looked like on its way out: thrown without a window, then shown once where
// it leaves the system's code (the open's guard).
void expectReported(const Exception& e, const std::vector<std::string>& messages, uint32_t line) {
  EXPECT_EQ(e.file, "SubchannelData");
  EXPECT_EQ(e.line, line);
  ASSERT_GE(e.messages.size(), messages.size());
  for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(e.messages[i], messages[i]);
  const auto& log = headlessDialogs()->log;
  EXPECT_TRUE(log.empty());
  callGuarded(ErrorDisplay::messageBox, 0, [&]() -> int { throw e; });
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.back(), "message: " + e.getText());
  EXPECT_NE(log.back().find("On line: " + std::to_string(line) + "\nIn file: SubchannelData\n"), std::string::npos);
}

// The Q of t: bytes 0-9 as given, then their CRC, high byte first.
Bytes withCrc(Bytes q) {
  const uint16_t crc = subchannelQCrc(q.data(), 10);
  q.push_back(static_cast<uint8_t>(crc >> 8));
  q.push_back(static_cast<uint8_t>(crc & 0xFF));
  return q;
}

TEST(ComputedQ, CrcIsCcittInvertedHighByteFirst) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(subchannelQCrc(check, sizeof check), 0xCE3C);  // CRC-16/XMODEM 0x31C3, inverted
  const Bytes q = computedQ(CDTime(0, 2, 0));
  EXPECT_EQ(q, withCrc(slice(q, 0, 10)));
  EXPECT_NE(slice(q, 10, 12), (Bytes{0, 0}));
}

TEST(ComputedQ, WithoutTrackListOneDataTrackFromTwoSeconds) {
  struct Case {
    CDTime t;
    Bytes q;
  } cases[] = {
      {CDTime(0, 2, 0), {0x41, 1, 1, 0x00, 0x00, 0x00, 0, 0x00, 0x02, 0x00}},
      {CDTime(12, 34, 56), {0x41, 1, 1, 0x12, 0x32, 0x56, 0, 0x12, 0x34, 0x56}},
      {CDTime(0, 2, 1), {0x41, 1, 1, 0x00, 0x00, 0x01, 0, 0x00, 0x02, 0x01}},
      {CDTime(74, 59, 74), {0x41, 1, 1, 0x74, 0x57, 0x74, 0, 0x74, 0x59, 0x74}},
      // Before 00:02:00: index 0, counting down to 00:00:00 at the last sector of the pregap.
      {CDTime(0, 1, 74), {0x41, 1, 0, 0x00, 0x00, 0x00, 0, 0x00, 0x01, 0x74}},
      {CDTime(0, 1, 0), {0x41, 1, 0, 0x00, 0x00, 0x74, 0, 0x00, 0x01, 0x00}},
      {CDTime(0, 0, 0), {0x41, 1, 0, 0x00, 0x01, 0x74, 0, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(computedQ(c.t), withCrc(c.q)) << c.t.msfText();
}

// Data track 1 from 00:02:00; audio track 2 with INDEX 00 at 00:08:00 and INDEX 01 at
// 00:10:00; audio track 3 without INDEX 00 at 00:15:00; the lead-out at 00:20:00.
std::vector<Track> mixedDisc() {
  std::vector<Track> list(4);
  list[0].start = CDTime(0, 20, 0);
  list[1].start = CDTime(0, 2, 0);
  list[2].start = CDTime(0, 10, 0);
  list[2].index0 = CDTime(0, 8, 0);
  list[2].audio = true;
  list[3].start = CDTime(0, 15, 0);
  list[3].audio = true;
  for (int n = 1; n <= 3; ++n) list[n].number = n;
  return list;
}

TEST(ComputedQ, FollowsTheTrackList) {
  struct Case {
    CDTime t;
    Bytes q;
  } cases[] = {
      {CDTime(0, 0, 0), {0x41, 0x01, 0, 0x00, 0x01, 0x74, 0, 0x00, 0x00, 0x00}},
      {CDTime(0, 1, 74), {0x41, 0x01, 0, 0x00, 0x00, 0x00, 0, 0x00, 0x01, 0x74}},
      {CDTime(0, 2, 0), {0x41, 0x01, 1, 0x00, 0x00, 0x00, 0, 0x00, 0x02, 0x00}},
      {CDTime(0, 7, 74), {0x41, 0x01, 1, 0x00, 0x05, 0x74, 0, 0x00, 0x07, 0x74}},
      // Audio track 2's pregap, then its INDEX 01.
      {CDTime(0, 8, 0), {0x01, 0x02, 0, 0x00, 0x01, 0x74, 0, 0x00, 0x08, 0x00}},
      {CDTime(0, 9, 74), {0x01, 0x02, 0, 0x00, 0x00, 0x00, 0, 0x00, 0x09, 0x74}},
      {CDTime(0, 10, 0), {0x01, 0x02, 1, 0x00, 0x00, 0x00, 0, 0x00, 0x10, 0x00}},
      {CDTime(0, 14, 74), {0x01, 0x02, 1, 0x00, 0x04, 0x74, 0, 0x00, 0x14, 0x74}},
      // Track 3 has no INDEX 00: index 1 from its first sector.
      {CDTime(0, 15, 0), {0x01, 0x03, 1, 0x00, 0x00, 0x00, 0, 0x00, 0x15, 0x00}},
      {CDTime(0, 16, 10), {0x01, 0x03, 1, 0x00, 0x01, 0x10, 0, 0x00, 0x16, 0x10}},
      {CDTime(0, 20, 0), {0x01, 0xAA, 1, 0x00, 0x00, 0x00, 0, 0x00, 0x20, 0x00}},
  };
  const std::vector<Track> list = mixedDisc();
  for (const auto& c : cases) {
    uint8_t buffer[kSubchannelSize] = {};
    writeComputedQ(buffer, c.t, list);
    EXPECT_EQ(qOf(buffer), withCrc(c.q)) << c.t.msfText();
  }
}

TEST(ComputedQ, TrackTenIsBcd) {
  std::vector<Track> list(11);
  for (int n = 1; n <= 10; ++n) list[n].start = CDTime(0, static_cast<uint8_t>(2 + n), 0);
  list[0].start = CDTime(0, 20, 0);
  uint8_t buffer[kSubchannelSize] = {};
  writeComputedQ(buffer, CDTime(0, 12, 5), list);
  EXPECT_EQ(buffer[kQOffset + 1], 0x10);
}

TEST(ComputedQ, WritesOnlyBytes12To23) {
  uint8_t buffer[kSubchannelSize];
  std::memset(buffer, 0xAA, sizeof buffer);
  writeComputedQ(buffer, CDTime(1, 2, 3));
  for (size_t i = 0; i < kSubchannelSize; ++i) {
    if (i < 12 || i > 23) {
      EXPECT_EQ(buffer[i], 0xAA) << i;
    }
  }
  EXPECT_EQ(buffer[18], 0);
}

TEST_F(Subchannel, ChoiceOrderSubThenSbiThenM3s) {
  writeFile(name(".sub"), subFile(96 * 4));
  writeFile(name(".sbi"), sbiFile({}));
  writeFile(name(".m3s"), m3sFile(72000));
  struct Case {
    const char* removeFirst;
    const char* output;
    bool (*isExpected)(SubchannelData*);
  } cases[] = {
      {nullptr, ".sub\n", [](SubchannelData* s) { return dynamic_cast<SUBSubchannelData*>(s) != nullptr; }},
      {".sub", ".sbi", [](SubchannelData* s) { return dynamic_cast<SBISubchannelData*>(s) != nullptr; }},
      {".sbi", ".m3s", [](SubchannelData* s) { return dynamic_cast<M3SSubchannelData*>(s) != nullptr; }},
      {".m3s", nullptr, [](SubchannelData* s) { return dynamic_cast<NoSubchannelData*>(s) != nullptr; }},
  };
  for (const auto& c : cases) {
    if (c.removeFirst) std::remove(name(c.removeFirst).c_str());
    testing::internal::CaptureStdout();
    auto source = create();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(c.isExpected(source.get())) << (c.output ? c.output : "none");
    EXPECT_EQ(out, c.output ? "Subchannel data: " + base + c.output : "");
    ASSERT_NE(source->getBuffer(), nullptr);
  }
}

TEST_F(Subchannel, SwitchedOffUnlessSubenableHoldsText) {
  writeFile(name(".sub"), subFile(96 * 4));
  Settings::values["subenable"] = "";
  auto off = create();
  EXPECT_NE(dynamic_cast<DisabledSubchannelData*>(off.get()), nullptr);
  EXPECT_EQ(off->getBuffer(), nullptr);
  off->seek(CDTime(0, 2, 0));
  off->openFile(name(".sub"));

  Settings::values["subenable"] = "0";  // not empty: on
  testing::internal::CaptureStdout();
  auto on = create();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(dynamic_cast<SUBSubchannelData*>(on.get()), nullptr);
}

TEST_F(Subchannel, NoFileComputesQAndKeepsTheRestZero) {
  auto source = create();
  source->seek(CDTime(12, 34, 56));
  const uint8_t* b = source->getBuffer();
  EXPECT_EQ(qOf(b), computedQ(CDTime(12, 34, 56)));
  for (size_t i = 0; i < kSubchannelSize; ++i) {
    if (i < 12 || i > 23) {
      EXPECT_EQ(b[i], 0) << i;
    }
  }
}

TEST_F(Subchannel, SbiRecordsOverlayTheComputedQ) {
  writeFile(name(".sbi"), sbiFile({
                              sbiRecord(0, 2, 16, 3, {0x00, 0x02, 0x17}),
                              sbiRecord(0, 3, 0, 1, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}),
                              sbiRecord(0, 4, 0, 2, {0x00, 0x05, 0x05}),
                          }));
  SBISubchannelData source;
  source.openFile(name(".sbi"));
  EXPECT_EQ(source.recordCount(), 3u);
  const uint8_t* b = source.getBuffer();

  // Bytes 22-23 keep the computed Q's CRC, which no longer matches: as on the original disc.
  source.seek(CDTime(0, 2, 16));
  EXPECT_EQ(slice(b, 12, 22), (Bytes{0x41, 1, 1, 0x00, 0x00, 0x16, 0, 0x00, 0x02, 0x17}));
  EXPECT_EQ(slice(b, 22, 24), slice(computedQ(CDTime(0, 2, 16)), 10, 12));
  EXPECT_NE(qOf(b), withCrc(slice(b, 12, 22)));
  source.seek(CDTime(0, 2, 17));
  EXPECT_EQ(qOf(b), computedQ(CDTime(0, 2, 17)));
  source.seek(CDTime(0, 3, 0));
  EXPECT_EQ(qOf(b), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, b[22], b[23]}));
  EXPECT_EQ(slice(b, 22, 24), slice(computedQ(CDTime(0, 3, 0)), 10, 12));
  source.seek(CDTime(0, 4, 0));
  EXPECT_EQ(slice(b, 12, 22), (Bytes{0x41, 1, 1, 0x00, 0x05, 0x05, 0, 0x00, 0x04, 0x00}));
  EXPECT_EQ(slice(b, 22, 24), slice(computedQ(CDTime(0, 4, 0)), 10, 12));
  // Matched by the sector, whichever form the time was built from.
  source.seek(CDTime(CDTime(0, 2, 16).getAbsoluteByte(), absByteType));
  EXPECT_EQ(b[kQOffset + 9], 0x17);
}

TEST_F(Subchannel, SbiLaterRecordForTheSameTimeWins) {
  writeFile(name(".sbi"), sbiFile({
                              sbiRecord(0, 2, 16, 3, {0x00, 0x02, 0x17}),
                              sbiRecord(0, 2, 16, 2, {0x00, 0x00, 0x20}),
                              sbiRecord(0, 5, 0, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
                              sbiRecord(0, 5, 0, 1, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}),
                          }));
  SBISubchannelData source;
  source.openFile(name(".sbi"));
  EXPECT_EQ(source.recordCount(), 2u);
  source.seek(CDTime(0, 2, 16));
  // The type 2 record replaced the type 3 one whole: the absolute time is computed again.
  EXPECT_EQ(slice(source.getBuffer(), 12, 22), (Bytes{0x41, 1, 1, 0x00, 0x00, 0x20, 0, 0x00, 0x02, 0x16}));
  source.seek(CDTime(0, 5, 0));
  EXPECT_EQ(slice(source.getBuffer(), 12, 22), (Bytes{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
}

TEST_F(Subchannel, SbiEndOfFileEndsLoadingWhereverItFalls) {
  const Bytes whole =
      sbiFile({sbiRecord(0, 2, 16, 3, {0x00, 0x02, 0x17}), sbiRecord(0, 3, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})});
  // Cut inside the second record's head, inside its payload, and one byte short of its end.
  for (size_t cut : {size_t{4 + 7 + 2}, size_t{4 + 7 + 4 + 5}, whole.size() - 1}) {
    writeFile(name(".sbi"), Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    SBISubchannelData source;
    source.openFile(name(".sbi"));
    EXPECT_EQ(source.recordCount(), 1u) << cut;
    source.seek(CDTime(0, 3, 0));
    EXPECT_EQ(qOf(source.getBuffer()), computedQ(CDTime(0, 3, 0))) << cut;
  }
  for (size_t size = 0; size < 4; ++size) {
    writeFile(name(".sbi"), Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
    SBISubchannelData source;
    source.openFile(name(".sbi"));
    EXPECT_EQ(source.recordCount(), 0u) << size;
  }
  EXPECT_TRUE(headlessDialogs()->log.empty());
}

TEST_F(Subchannel, SbiErrorsAreShownThenThrown) {
  writeFile(name(".sbi"), Bytes{'S', 'B', 'X', 0, 0, 2, 0, 1});
  try {
    SBISubchannelData().openFile(name(".sbi"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    expectReported(e, {name(".sbi") + " isn't an SBI file"}, 136);
    EXPECT_EQ(e.messages.size(), 1u);
  }

  test::cleanDialogs();
  writeFile(name(".sbi"), sbiFile({sbiRecord(0, 2, 16, 3, {0, 2, 17}), sbiRecord(0, 2, 17, 4, {0, 2, 18})}));
  try {
    SBISubchannelData().openFile(name(".sbi"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    expectReported(e, {"Unknown buffer type in SBI file"}, 160);
  }

  // A folder opens but cannot be read: an error other than the end of the file.
  test::cleanDialogs();
  std::remove(name(".sbi").c_str());
  ASSERT_EQ(::mkdir(name(".sbi").c_str(), 0700), 0);
  try {
    SBISubchannelData().openFile(name(".sbi"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    expectReported(e, {"Error reading SBI file"}, 176);
    ASSERT_EQ(e.messages.size(), 2u);
    EXPECT_FALSE(e.messages[1].empty());
  }
}

// A companion that cannot be used does not keep the disc from opening: it is left out with
// one line that names it and says why, and Q is computed as if it were not there.
TEST_F(Subchannel, AnUnusableCompanionIsLeftOutWithOneLine) {
  const struct {
    const char* extension;
    Bytes bytes;
    const char* why;
  } cases[] = {
      {".sbi", Bytes{'S', 'B', 'X', 0, 0, 2, 0, 1}, "isn't an SBI file"},
      {".sbi", sbiFile({sbiRecord(0, 2, 16, 4, {0, 2, 17})}), "Unknown buffer type in SBI file"},
      {".m3s", m3sFile(71984), "Error reading M3S file"},
      {".m3s", m3sFile(3), "Error reading M3S file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + ": " + c.why);
    std::remove(name(".sbi").c_str());
    std::remove(name(".m3s").c_str());
    writeFile(name(c.extension), c.bytes);
    testing::internal::CaptureStderr();
    std::unique_ptr<SubchannelData> source;
    EXPECT_NO_THROW(source = create());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(source);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(name(c.extension) + " is left out"), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    source->seek(CDTime(0, 2, 16));
    EXPECT_EQ(qOf(source->getBuffer()), computedQ(CDTime(0, 2, 16)));
    EXPECT_TRUE(headlessDialogs()->log.empty());
  }
}

TEST_F(Subchannel, M3sRecordsCoverTheFourthMinute) {
  writeFile(name(".m3s"), m3sFile(72000));
  M3SSubchannelData source;
  source.openFile(name(".m3s"));
  EXPECT_EQ(source.recordCount(), 4500u);
  uint8_t* b = source.getBuffer();

  source.seek(CDTime(3, 0, 0));
  const Bytes first = slice(b, 12, 28);
  EXPECT_EQ(first, Bytes(m3sFile(16)));
  for (size_t i = 0; i < kSubchannelSize; ++i) {
    if (i < 12 || i >= 28) {
      EXPECT_EQ(b[i], 0) << i;
    }
  }

  // Outside the table only the Q bytes 12-23 change.
  source.seek(CDTime(0, 2, 0));
  EXPECT_EQ(slice(b, 12, 24), computedQ(CDTime(0, 2, 0)));
  EXPECT_EQ(slice(b, 24, 28), slice(first, 12, 16));

  source.seek(CDTime(3, 59, 74));
  const Bytes all = m3sFile(72000);
  EXPECT_EQ(slice(b, 12, 28), slice(all, all.size() - 16, all.size()));
  source.seek(CDTime(4, 0, 0));
  EXPECT_EQ(slice(b, 12, 22), computedQWithoutCrc(CDTime(4, 0, 0)));
}

TEST_F(Subchannel, M3sOfWrongLength) {
  // Extra bytes after the 4500th record are never read.
  writeFile(name(".m3s"), m3sFile(80000));
  M3SSubchannelData longer;
  longer.openFile(name(".m3s"));
  EXPECT_EQ(longer.recordCount(), 4500u);
  longer.seek(CDTime(4, 0, 0));
  EXPECT_EQ(qOf(longer.getBuffer()), computedQ(CDTime(4, 0, 0)));

  for (size_t size : {size_t{71984}, size_t{0}, size_t{3}}) {
    test::cleanDialogs();
    writeFile(name(".m3s"), m3sFile(size));
    try {
      M3SSubchannelData().openFile(name(".m3s"));
      ADD_FAILURE() << size << ": no exception";
    } catch (const Exception& e) {
      expectReported(e, {"Error reading M3S file"}, 228);
      EXPECT_EQ(e.messages.size(), 2u) << size;
    }
  }
}

TEST_F(Subchannel, SubServesItsRecordsAndComputesTheRest) {
  writeFile(name(".sub"), subFile(96 * 100));
  SUBSubchannelData source;
  source.openFile(name(".sub"));
  uint8_t* b = source.getBuffer();
  const CDTime start(0, 2, 0);
  for (uint32_t n : {0u, 1u, 50u, 99u}) {
    source.seek(start + CDTime::fromFrames(n));
    EXPECT_EQ(slice(b, 0, 96), subRecord(n)) << n;
  }
  source.seek(CDTime(0, 3, 24));
  EXPECT_EQ(slice(b, 0, 96), subRecord(99));

  for (const CDTime& t : {CDTime(0, 3, 25), CDTime(0, 1, 74), CDTime(0, 0, 0), CDTime(60, 0, 0)}) {
    source.seek(t);
    EXPECT_EQ(slice(b, 12, 22), computedQWithoutCrc(t)) << t.msfText();
    // The rest of the buffer is what the last record read left.
    EXPECT_EQ(slice(b, 0, 12), slice(subRecord(99), 0, 12)) << t.msfText();
  }
  // The file is still served after failed reads.
  source.seek(CDTime(0, 2, 5));
  EXPECT_EQ(slice(b, 0, 96), subRecord(5));
}

TEST_F(Subchannel, SubLastRecordCutShort) {
  writeFile(name(".sub"), subFile(96 * 2 + 50));
  SUBSubchannelData source;
  source.openFile(name(".sub"));
  uint8_t* b = source.getBuffer();
  source.seek(CDTime(0, 2, 0));
  source.seek(CDTime(0, 2, 2));
  const Bytes cut = subRecord(2);
  const Bytes before = subRecord(0);
  EXPECT_EQ(slice(b, 0, 12), slice(cut, 0, 12));
  EXPECT_EQ(slice(b, 12, 24), computedQ(CDTime(0, 2, 2)));
  EXPECT_EQ(slice(b, 24, 50), slice(cut, 24, 50));
  EXPECT_EQ(slice(b, 50, 96), slice(before, 50, 96));
}

// Rewrites record n of the .sub file in place (the source keeps the file open).
void overwriteSubRecord(const std::string& path, uint32_t n, uint8_t value) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(n) * 96);
  const std::string record(96, static_cast<char>(value));
  f.write(record.data(), 96);
  ASSERT_TRUE(f.good());
}

// The plug-in takes the .sub cache's size from "cachesize"; the source keeps what it is given.
TEST_F(Subchannel, SubCacheCapacityFromCachesize) {
  struct Case {
    const char* setting;
    uint32_t capacity;
  } cases[] = {{"", 1}, {"0", 1}, {"abc", 1}, {"-5", 1}, {"3", 3}, {"445", 445}, {"12MB", 12}};
  for (const auto& c : cases) {
    Settings::values["cachesize"] = c.setting;
    const uint32_t records = discSettingsFromSettings().subCacheRecords;
    EXPECT_EQ(records, c.capacity) << c.setting;
    EXPECT_EQ(SUBSubchannelData(records).getCache().capacity(), c.capacity) << c.setting;
  }
  EXPECT_EQ(SubchannelCache(0).capacity(), 1u);
}

TEST_F(Subchannel, SubReadsThroughItsCache) {
  writeFile(name(".sub"), subFile(96 * 10));
  SUBSubchannelData source(2);
  source.openFile(name(".sub"));
  uint8_t* b = source.getBuffer();
  const CDTime t0(0, 2, 0), t1(0, 2, 1), t2(0, 2, 2);

  source.seek(t0);
  source.seek(t1);
  overwriteSubRecord(name(".sub"), 0, 0xE0);
  overwriteSubRecord(name(".sub"), 1, 0xE1);
  source.seek(t0);  // cached: the old record, and now the most recently used
  EXPECT_EQ(slice(b, 0, 96), subRecord(0));
  source.seek(t2);  // evicts t1, the least recently used
  EXPECT_EQ(source.getCache().size(), 2u);
  source.seek(t1);
  EXPECT_EQ(slice(b, 0, 96), Bytes(96, 0xE1));
  source.seek(t0);  // evicted by t1 in turn
  EXPECT_EQ(slice(b, 0, 96), Bytes(96, 0xE0));
  // Computed answers are not cached: once the file grows, the record is served.
  source.seek(CDTime(0, 2, 10));
  std::ofstream(name(".sub"), std::ios::binary | std::ios::app).write(std::string(96, '\x5A').data(), 96);
  source.seek(CDTime(0, 2, 10));
  EXPECT_EQ(slice(b, 0, 96), Bytes(96, 0x5A));
}

TEST_F(Subchannel, BufferAddressNeverChanges) {
  writeFile(name(".sub"), subFile(96 * 3));
  writeFile(name(".sbi"), sbiFile({sbiRecord(0, 2, 16, 3, {0, 2, 17})}));
  writeFile(name(".m3s"), m3sFile(72000));
  std::vector<std::unique_ptr<SubchannelData>> sources;
  sources.emplace_back(new NoSubchannelData);
  sources.emplace_back(new SUBSubchannelData);
  sources.emplace_back(new SBISubchannelData);
  sources.emplace_back(new M3SSubchannelData);
  const char* files[] = {"", ".sub", ".sbi", ".m3s"};
  for (size_t i = 0; i < sources.size(); ++i) {
    uint8_t* before = sources[i]->getBuffer();
    ASSERT_NE(before, nullptr);
    sources[i]->openFile(name(files[i]));
    for (const CDTime& t : {CDTime(0, 2, 16), CDTime(3, 0, 0), CDTime(0, 0, 0), CDTime(99, 59, 74), CDTime(0, 2, 16)}) {
      sources[i]->seek(t);
    }
    EXPECT_EQ(sources[i]->getBuffer(), before) << files[i];
  }
}

// Files of 0 to 3 bytes and of random bytes: a clear Exception at open or a working source.
// Whatever the companion file holds, the disc gets a working source: a companion that cannot
// be used is left out with one line.
TEST_F(Subchannel, BadFilesGiveAWorkingSourceAndAtMostOneLine) {
  std::mt19937 random(20261215);
  auto randomBytes = [&](size_t n, const Bytes& prefix) {
    Bytes b = prefix;
    while (b.size() < n) b.push_back(static_cast<uint8_t>(random()));
    return b;
  };
  struct Case {
    const char* ext;
    Bytes content;
    int expectedLines;  // on standard error: 0 when the file is used, 1 when left out, -1 either
  };
  std::vector<Case> cases;
  for (size_t n = 0; n < 4; ++n) {
    const Bytes small(n, 0x53);
    cases.push_back({".sub", small, 0});
    cases.push_back({".sbi", small, 0});
    cases.push_back({".m3s", small, 1});
  }
  for (int round = 0; round < 8; ++round) {
    cases.push_back({".sub", randomBytes(1000, {}), 0});
    cases.push_back({".sbi", randomBytes(1000, {0x00}), 1});
    cases.push_back({".sbi", randomBytes(1000, {'S', 'B', 'I', 0}), -1});
    cases.push_back({".m3s", randomBytes(1000, {}), 1});
    cases.push_back({".m3s", randomBytes(72000, {}), 0});
  }
  const CDTime probes[] = {CDTime(0, 0, 0),  CDTime(0, 2, 0),    CDTime(0, 2, 9),
                           CDTime(3, 30, 0), CDTime(99, 59, 74), CDTime(165, 165, 165)};
  for (const auto& c : cases) {
    for (const char* ext : {".sub", ".sbi", ".m3s"}) std::remove(name(ext).c_str());
    writeFile(name(c.ext), c.content);
    test::cleanDialogs();
    std::unique_ptr<SubchannelData> source;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(source = create()) << c.ext << " " << c.content.size();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const auto lines = std::count(err.begin(), err.end(), '\n');
    if (c.expectedLines >= 0) {
      EXPECT_EQ(lines, c.expectedLines) << c.ext << " " << c.content.size() << ": " << err;
    } else {
      EXPECT_LE(lines, 1) << err;
    }
    EXPECT_TRUE(headlessDialogs()->log.empty());  // a line, never a window
    ASSERT_TRUE(source);
    for (const CDTime& t : probes) {
      source->seek(t);
      // Without a record of their own these times always carry their absolute time.
      if (c.content.size() < 4) {
        EXPECT_EQ(source->getBuffer()[kQOffset + 7], toBCD(t.getMinute()));
      }
    }
  }
}

TEST_F(Subchannel, OpenFileOfAMissingFile) {
  // No standard-library exception leaks: every source raises Exception, naming the file.
  const std::string missing = dir.file("nowhere.sbi");
  SBISubchannelData sbi;
  EXPECT_THROW(sbi.openFile(missing), Exception);
  M3SSubchannelData m3s;
  EXPECT_THROW(m3s.openFile(missing), Exception);
  SUBSubchannelData sub;
  try {
    sub.openFile(missing);
    ADD_FAILURE() << "a missing .sub file opened";
  } catch (const Exception& e) {
    EXPECT_EQ(e.messages, (std::vector<std::string>{"Cannot open file: " + missing, "No such file or directory"}));
  }
}

}  // namespace
}  // namespace kestrum
