// CHD files as collections hold them: zstd-coded hunks and codecs mixed hunk by hunk, stored
// subchannel data, children that take hunks from a parent, and CHDs of discs that are not CDs.
// The files with zstd hunks are written by make_chd.py (chdman here cannot write zstd), which
// knows the format on its own terms; chdman checks the files it can read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/SectorFixtures.h"
#include "base/Exception.h"
#include "chd/ChdFile.h"
#include "subchannel/ComputedQ.h"
#include "support/Fixtures.h"
#include "chd/ChdFile.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

constexpr uint32_t kDataFrames = 45, kSilentFrames = 48, kAudioFrames = 20, kRawSubFrames = 9;
// A sector whose Q is altered and keeps the CRC of the unaltered one, as LibCrypt discs have.
constexpr uint32_t kLibCryptFrame = 17;

std::string run(const std::string& command) { return commandOutput(command + " 2>&1"); }

std::string makeChd(const std::string& out, const std::string& arguments) {
  return run(std::string(KESTRUM_PYTHON3) + " '" + KESTRUM_MAKE_CHD + "' '" + out + "' " + arguments);
}

// The cooked subchannel of a frame: P empty, Q a position with its CRC, R-W a pattern.
Bytes cookedSubchannel(uint32_t frame) {
  Bytes sub(96, 0);
  writeComputedQ(sub.data(), CDTime::fromFrames(kLeadInFrames + frame));  // bytes 12-23: Q
  for (uint32_t i = 24; i < 96; ++i) sub[i] = static_cast<uint8_t>(frame * 3 + i);
  if (frame == kLibCryptFrame) sub[12 + 3] ^= 0x01;  // relative frame changed, CRC not
  return sub;
}

Bytes interleaved(const Bytes& cooked) {
  Bytes raw(96, 0);
  for (uint32_t i = 0; i < 96; ++i)
    for (uint32_t c = 0; c < 8; ++c)
      if (cooked[c * 12 + i / 8] & (0x80u >> (i % 8))) raw[i] |= static_cast<uint8_t>(0x80u >> c);
  return raw;
}

// Track 1: Mode 2 data with cooked subchannel (RW); track 2: audio, long silence (hunks that
// repeat) then noise; track 3: Mode 1 data with interleaved subchannel (RW_RAW).
struct ScriptDisc {
  TempDir dir;
  Bytes raw;                      // the disc's sectors, audio little-endian
  std::vector<Bytes> subchannel;  // cooked, per disc frame; empty where none is stored
  std::string tracks;             // the script's --track arguments

  ScriptDisc() {
    Bytes data, audio, mode1;
    for (uint32_t f = 0; f < kDataFrames; ++f) {
      const Bytes sector = mode2Sector(kLeadInFrames + f, f, f % 3 == 2);
      append(raw, sector);
      append(data, sector);
      subchannel.push_back(cookedSubchannel(f));
      append(data, subchannel.back());
    }
    for (uint32_t f = 0; f < kSilentFrames + kAudioFrames; ++f) {
      const Bytes sector = f < kSilentFrames ? Bytes(kSectorSize, 0) : noise(kSectorSize, 500 + f);
      append(raw, sector);
      append(audio, sector);
      subchannel.emplace_back();
    }
    for (uint32_t f = 0; f < kRawSubFrames; ++f) {
      const uint32_t frame = static_cast<uint32_t>(subchannel.size());
      const Bytes sector = mode1Sector(kLeadInFrames + frame, frame);
      append(raw, sector);
      append(mode1, sector);
      subchannel.push_back(cookedSubchannel(frame));
      append(mode1, interleaved(subchannel.back()));
    }
    writeFile(dir.file("t1.bin"), data);
    writeFile(dir.file("t2.bin"), audio);
    writeFile(dir.file("t3.bin"), mode1);
    tracks = "--track 'MODE2_RAW:RW:" + dir.file("t1.bin") + "' --track 'AUDIO:NONE:" + dir.file("t2.bin") +
             "' --track 'MODE1_RAW:RW_RAW:" + dir.file("t3.bin") + "'";
  }
  uint32_t frames() const { return static_cast<uint32_t>(raw.size() / kSectorSize); }
};

// Every sector through the plug-in's reader equals the raw disc, and every stored subchannel
// is served as it was stored.
void expectDiscServed(const std::string& chd, const ScriptDisc& disc) {
  OpenedImage image = openImage(chd);
  ASSERT_EQ(image.reader->length.getAbsoluteFrame(), kLeadInFrames + disc.frames());
  ASSERT_TRUE(image.reader->hasSubchannel());
  for (uint32_t f = 0; f < disc.frames(); ++f) {
    const CDTime t = CDTime::fromFrames(kLeadInFrames + f);
    image.reader->seek(t);
    ASSERT_EQ(0, std::memcmp(image.reader->getBuffer(), disc.raw.data() + size_t{f} * kSectorSize, kSectorSize))
        << "sector " << f;
    uint8_t sub[96];
    image.reader->readSubchannel(t, sub);
    const Bytes want = disc.subchannel[f].empty() ? Bytes(96, 0) : disc.subchannel[f];
    ASSERT_TRUE(Bytes(sub, sub + 96) == want) << "subchannel of frame " << f;
  }
}

class ChdScriptCodecTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ChdScriptCodecTest, EverySectorAndStoredSubchannelAreServed) {
  ScriptDisc disc;
  const std::string chd = disc.dir.file("disc.chd");
  const std::string made = makeChd(chd, disc.tracks + " --codecs " + GetParam());
  ASSERT_EQ(made.size(), 41u) << made;  // the SHA-1 and a line break
  expectDiscServed(chd, disc);
  ChdFile file(chd);
  // The silence is written once and referred to; the LibCrypt-like Q, CRC wrong, stays as stored.
  size_t references = 0;
  bool used[4] = {};
  for (const auto& entry : file.hunkMap()) {
    references += entry.kind == chd::HunkKind::self;
    if (entry.kind <= chd::HunkKind::codec3) used[static_cast<size_t>(entry.kind)] = true;
  }
  EXPECT_GE(references, 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(used[k], file.header().compressors[k] != 0) << "codec " << k;
  const uint8_t* q = file.frame(kLibCryptFrame) + kSectorSize + 12;
  EXPECT_NE(subchannelQCrc(q, 10), (q[10] << 8) | q[11]);
  EXPECT_EQ(0, std::memcmp(q, disc.subchannel[kLibCryptFrame].data() + 12, 12));
  // chdman, which cannot read zstd here, checks both SHA-1s of the files it can read.
  const std::string codecs = GetParam();
  if (codecs.find("cdzs") == std::string::npos && codecs.find("zstd") == std::string::npos) {
    const std::string verify = run("chdman verify -i '" + chd + "'");
    EXPECT_NE(verify.find("Overall SHA1 verification successful"), std::string::npos) << verify;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdScriptCodecTest,
                         ::testing::Values("cdzs", "cdzs,cdzl,none,cdlz,zstd", "cdlz,none,cdzl"));

TEST(ChdCollectionTest, DamagedZstdHunkFailsNamingTheHunk) {
  ScriptDisc disc;
  const std::string chd = disc.dir.file("disc.chd");
  ASSERT_EQ(makeChd(chd, disc.tracks + " --codecs cdzs").size(), 41u);
  Bytes bytes = readFile(chd);
  const chd::HunkEntry first = ChdFile(chd).hunkMap().front();
  for (size_t i = 0; i < 8; ++i) bytes[first.offset + first.length / 3 + i] ^= 0xA5;
  writeFile(chd, bytes);
  ChdFile file(chd);
  try {
    file.frame(0);
    FAIL() << "a damaged hunk was served";
  } catch (const Exception& e) {
    EXPECT_NE(e.summary().find(chd), std::string::npos) << e.summary();
    EXPECT_NE(e.summary().find("hunk 0"), std::string::npos) << e.summary();
  }
}

// A disc of one Mode 1 track; the child drops hunk 2 of the parent (frames 16-23) and changes
// one sector, so its hunks come from the parent at their own place, at other places, and from
// itself.
TEST(ChdCollectionTest, ChildMadeHereReadsWithItsParent) {
  TempDir dir;
  Bytes parent, child;
  for (uint32_t f = 0; f < 64; ++f) append(parent, mode1Sector(kLeadInFrames + f, 7 * f));
  child.assign(parent.begin(), parent.begin() + 16 * kSectorSize);
  child.insert(child.end(), parent.begin() + 24 * kSectorSize, parent.end());
  const Bytes changed = mode1Sector(999, 999);
  std::copy(changed.begin(), changed.end(), child.begin() + 30 * kSectorSize);
  writeFile(dir.file("parent.bin"), parent);
  writeFile(dir.file("child.bin"), child);
  const std::string parentTrack = "'MODE1_RAW:NONE:" + dir.file("parent.bin") + "'";
  ASSERT_EQ(makeChd(dir.file("parent.chd"), "--track " + parentTrack + " --codecs cdzs,cdlz").size(), 41u);
  const std::string made = makeChd(dir.file("child.chd"), "--track 'MODE1_RAW:NONE:" + dir.file("child.bin") +
                                                              "' --codecs cdzs --parent '" + dir.file("parent.chd") +
                                                              "' --parent-track " + parentTrack);
  ASSERT_EQ(made.size(), 41u) << made;
  ChdFile file(dir.file("child.chd"));
  ASSERT_NE(file.parent(), nullptr);
  size_t fromParent = 0;
  for (const auto& entry : file.hunkMap()) fromParent += entry.kind == chd::HunkKind::parent;
  EXPECT_EQ(fromParent, 6u);  // all 7 hunks but the changed one
  const uint32_t frames = static_cast<uint32_t>(child.size() / kSectorSize);
  for (uint32_t f = 0; f < frames; ++f) {
    ASSERT_EQ(0, std::memcmp(file.frame(f), child.data() + size_t{f} * kSectorSize, kSectorSize)) << "frame " << f;
  }
}

struct ChdmanFamily {
  TempDir dir;
  Bytes parentRaw, childRaw;
  std::string parent = dir.file("parent.chd"), child = dir.file("child.chd");

  // Sectors that compress: chdman 0.251 cannot open as a parent a CHD that holds a hunk stored
  // as it is ("Decompression error").
  static Bytes patterned(uint32_t seed) {
    Bytes sector(kSectorSize);
    for (uint32_t i = 0; i < kSectorSize; ++i) sector[i] = static_cast<uint8_t>(i / (seed % 7 + 2) + 3 * seed);
    return sector;
  }
  ChdmanFamily() {
    for (uint32_t f = 0; f < 80; ++f) append(parentRaw, patterned(f));
    childRaw = parentRaw;
    for (uint32_t f : {5u, 41u, 42u}) {
      const Bytes sector = patterned(5000 + f);
      std::copy(sector.begin(), sector.end(), childRaw.begin() + f * kSectorSize);
    }
    for (const char* name : {"parent", "child"}) {
      writeFile(dir.file(std::string(name) + ".bin"), std::string(name) == "parent" ? parentRaw : childRaw);
      writeFile(dir.file(std::string(name) + ".cue"),
                "FILE \"" + std::string(name) + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    }
  }
  // chdman's messages when it fails, else empty.
  std::string make() {
    std::string made = run("chdman createcd -f -i '" + dir.file("parent.cue") + "' -o '" + parent + "'");
    made += run("chdman createcd -f -i '" + dir.file("child.cue") + "' -o '" + child + "' --outputparent '" + parent + "'");
    return made.find("Compression complete") != std::string::npos && made.find("rror") == std::string::npos ? "" : made;
  }
  // The same family with the child written by make_chd.py: chdman 0.251's --outputparent can
  // spin for good on a loaded machine (its main thread polling, its workers idle, once the walk
  // of the parent's hunks is done), so the tests of how a parent is looked for, which need a
  // child and not chdman's, make it here; the test above keeps chdman's own child.
  std::string makeWithChildWrittenHere() {
    std::string made = run("chdman createcd -f -i '" + dir.file("parent.cue") + "' -o '" + parent + "'");
    if (made.find("Compression complete") == std::string::npos || made.find("rror") != std::string::npos) return made;
    made = makeChd(child, "--track 'MODE2_RAW:NONE:" + dir.file("child.bin") + "' --codecs cdlz,cdzl --parent '" +
                              parent + "' --parent-track 'MODE2_RAW:NONE:" + dir.file("parent.bin") + "'");
    return made.size() == 41 ? "" : made;  // the SHA-1 and a line break
  }
  std::string parentSha1() const {
    const Bytes header = readFile(parent);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 84; i < 104; ++i) text += std::string{kDigits[header[i] >> 4], kDigits[header[i] & 15]};
    return text;
  }
};

void expectChildEqualsItsDisc(const std::string& child, const std::vector<std::string>& folders, const Bytes& raw) {
  ChdFile file(child, folders);
  ASSERT_NE(file.parent(), nullptr);
  size_t fromParent = 0;
  for (const auto& entry : file.hunkMap()) fromParent += entry.kind == chd::HunkKind::parent;
  EXPECT_GT(fromParent, 5u);
  for (uint32_t f = 0; f < raw.size() / kSectorSize; ++f) {
    ASSERT_EQ(0, std::memcmp(file.frame(f), raw.data() + size_t{f} * kSectorSize, kSectorSize)) << "frame " << f;
  }
}

TEST(ChdCollectionTest, ChdmanChildReadsWithItsParentBesideItOrInAFolderGiven) {
  ChdmanFamily family;
  ASSERT_EQ(family.make(), "");
  expectChildEqualsItsDisc(family.child, {}, family.childRaw);
  TempDir parents;
  ASSERT_EQ(0, std::rename(family.parent.c_str(), parents.file("elsewhere.chd").c_str()));
  expectChildEqualsItsDisc(family.child, {parents.path()}, family.childRaw);
  // The plug-in's reader too.
  ASSERT_EQ(0, std::rename(parents.file("elsewhere.chd").c_str(), family.parent.c_str()));
  OpenedImage image = openImage(family.child);
  image.reader->seek(CDTime::fromFrames(kLeadInFrames + 41));
  EXPECT_EQ(0, std::memcmp(image.reader->getBuffer(), family.childRaw.data() + 41 * kSectorSize, kSectorSize));
}

std::string openError(const std::string& name, const std::vector<std::string>& folders = {}) {
  try {
    ChdFile file(name, folders);
  } catch (const Exception& e) {
    return e.summary();
  }
  return "(opened)";
}

// chdman can spin for good (seen with --outputparent under load): every command the tests
// start is bounded, and one that does not end fails the test within seconds, named, with
// whatever it started ended too.
TEST(ChdCollectionTest, ACommandThatNeverEndsIsStoppedAndNamed) {
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  try {
    commandOutput("echo started; sleep 40 & echo $! > '" + dir.file("pid") + "'; sleep 30", 1);
    FAIL() << "a command that never ended was waited for to its end";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("did not finish within 1 s"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("sleep 30"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("started"), std::string::npos) << e.what();
  }
  // What it started in the background is ended too: gone, or a zombie not yet reaped.
  const Bytes pidText = readFile(dir.file("pid"));
  const pid_t background = static_cast<pid_t>(std::stol(std::string(pidText.begin(), pidText.end())));
  auto ended = [&] {
    std::ifstream stat("/proc/" + std::to_string(background) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(") ");
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
  };
  bool gone = false;
  for (int i = 0; i < 100 && !(gone = ended()); ++i) ::usleep(50000);
  EXPECT_TRUE(gone) << "process " << background << " still runs";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(commandOutput("printf 'it'\\''s done'"), "it's done");
}

TEST(ChdCollectionTest, MissingOrWrongParentIsNamedWithWhereItWasLookedFor) {
  ChdmanFamily family;
  ASSERT_EQ(family.makeWithChildWrittenHere(), "");
  const std::string sha1 = family.parentSha1();
  TempDir away, empty;
  ASSERT_EQ(0, std::rename(family.parent.c_str(), away.file("parent.chd").c_str()));
  std::string text = openError(family.child, {empty.path()});
  for (const std::string& part : {family.child, sha1, family.dir.path() + " and " + empty.path(), std::string("(0 CHD files checked)")}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
  }
  // Another disc's CHD in the parent's place.
  const std::string other = run("chdman createcd -f -i '" + family.dir.file("child.cue") + "' -o '" + family.parent + "'");
  ASSERT_NE(other.find("Compression complete"), std::string::npos) << other;
  text = openError(family.child);
  EXPECT_NE(text.find(sha1), std::string::npos) << text;
  EXPECT_NE(text.find("(1 CHD file checked)"), std::string::npos) << text;
}

// Every file with the parent's SHA-1 is tried until one opens whole: a damaged copy found
// first (a.chd, its header whole, the rest cut) hides no good one; when none opens, each is
// named with its reason, and a .chd that cannot be read at all (here a folder) is named too.
TEST(ChdCollectionTest, EveryCandidateParentIsTriedAndEachUnusableOneNamed) {
  ChdmanFamily family;
  ASSERT_EQ(family.makeWithChildWrittenHere(), "");
  Bytes cut = readFile(family.parent);
  cut.resize(200);
  writeFile(family.dir.file("a.chd"), cut);
  ASSERT_EQ(0, ::mkdir(family.dir.file("0.chd").c_str(), 0755));
  expectChildEqualsItsDisc(family.child, {}, family.childRaw);

  ASSERT_EQ(0, std::remove(family.parent.c_str()));
  const std::string text = openError(family.child);
  EXPECT_NE(text.find("cannot be used: " + family.dir.file("a.chd") + ": "), std::string::npos) << text;
  EXPECT_EQ(text.find("was not found"), std::string::npos) << text;
  ASSERT_EQ(0, std::remove(family.dir.file("a.chd").c_str()));
  const std::string missing = openError(family.child);
  EXPECT_NE(missing.find(family.dir.file("0.chd") + " could not be read: "), std::string::npos) << missing;
}

// Files that name a parent without needing a hunk of it: a file that names itself, and two
// that name each other.
TEST(ChdCollectionTest, ParentThatIsTheChildItselfOrALoopIsRefused) {
  ScriptDisc disc;
  const std::string a = disc.dir.file("a.chd"), b = disc.dir.file("b.chd");
  const std::string tracksA = "--track 'MODE2_RAW:RW:" + disc.dir.file("t1.bin") + "'";
  const std::string tracksB = "--track 'AUDIO:NONE:" + disc.dir.file("t2.bin") + "'";
  const std::string sha1A = makeChd(a, tracksA).substr(0, 40), sha1B = makeChd(b, tracksB).substr(0, 40);
  ASSERT_NE(sha1A, sha1B);
  makeChd(a, tracksA + " --parent-sha1 " + sha1A);
  std::string text = openError(a);
  EXPECT_NE(text.find("cannot be its own parent"), std::string::npos) << text;
  makeChd(a, tracksA + " --parent-sha1 " + sha1B);
  makeChd(b, tracksB + " --parent-sha1 " + sha1A);
  text = openError(a);
  EXPECT_NE(text.find(a), std::string::npos) << text;
  EXPECT_NE(text.find("a loop"), std::string::npos) << text;
}

// Six files, each the parent of the one before: the first has five parents above it, one too
// many; the second, four, and opens.
TEST(ChdCollectionTest, ParentChainIsBounded) {
  TempDir dir;
  std::vector<std::string> tracks, sha1s;
  for (int k = 0; k < 6; ++k) {
    writeFile(dir.file(std::to_string(k) + ".bin"), noise(4 * kSectorSize, 70 + k));
    tracks.push_back("--track 'MODE1_RAW:NONE:" + dir.file(std::to_string(k) + ".bin") + "'");
    sha1s.push_back(makeChd(dir.file("level" + std::to_string(k) + ".chd"), tracks.back()).substr(0, 40));
  }
  for (int k = 0; k < 5; ++k) makeChd(dir.file("level" + std::to_string(k) + ".chd"), tracks[k] + " --parent-sha1 " + sha1s[k + 1]);
  const std::string text = openError(dir.file("level0.chd"));
  EXPECT_NE(text.find("more than 4 levels"), std::string::npos) << text;
  EXPECT_EQ(openError(dir.file("level1.chd")), "(opened)");
}

TEST(ChdCollectionTest, DvdAndHardDiskChdsAreRefusedAsWhatTheyAre) {
  TempDir dir;
  writeFile(dir.file("disc.iso"), noise(2048 * 40, 3));
  writeFile(dir.file("disk.img"), noise(512 * 128, 4));
  const struct {
    const char* command;
    const char* name;
    const char* expected;
  } cases[] = {
      // What chdman createdvd writes: 2048-byte units and a 'DVD ' metadata entry (this chdman
      // has no createdvd).
      {"chdman createraw -i disc.iso -o dvd.chd --hunksize 4096 --unitsize 2048 -c none && "
       "chdman addmeta -i dvd.chd --tag 'DVD ' --valuetext ''",
       "dvd.chd", "is a DVD image (chdman createdvd), not a CD"},
      {"chdman createhd -i disk.img -o hd.chd", "hd.chd", "is a hard disk image (chdman createhd), not a CD"},
  };
  for (const auto& c : cases) {
    const std::string name = dir.file(c.name);
    const std::string command = "cd '" + dir.path() + "' && (" + c.command + ") >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    const std::string text = openError(name);
    EXPECT_NE(text.find(name), std::string::npos) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kestrum::test
