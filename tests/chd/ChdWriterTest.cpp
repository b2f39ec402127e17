// CHD images written by kestrum compress --format chd from a small Redump-style disc made
// here (a Mode 2 data track and two audio tracks, each in a file of its own, the audio tracks
// with their pregaps in the file): chdman verifies them and restores the disc byte for byte,
// with the same SHA-1s as its own createcd; the plug-in's reader reads every sector equal;
// cdzs hunks (which this chdman cannot read) are checked with the reader and the SHA-1s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/SectorFixtures.h"
#include "SampleTrack.h"
#include "support/ContainerFixtures.h"
#include "drive/Disc.h"
#include "chd/ChdFile.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"
#include "chd/ChdMapEncoder.h"
#include "tool/ChdWriter.h"

namespace kestrum::test {
namespace {

constexpr uint32_t kDataFrames = 61, kPregapFrames = 10;

std::string run(const std::string& command) { return commandOutput(command + " 2>&1; echo \"status $?\""); }

// A sound: two tones and a little noise, little-endian stereo as a disc image holds it.
Bytes music(uint32_t frames, uint32_t seed) {
  Bytes out;
  const Bytes hiss = noise(size_t{frames} * 588, seed);
  for (uint32_t n = 0; n < frames * 588; ++n) {
    const auto left = static_cast<int16_t>(((n * (seed + 3)) % 4000) * 2 + hiss[n] - 4000);
    const auto right = static_cast<int16_t>(((n * 7) % 900) * 9 - 4000 - hiss[n]);
    for (int16_t v : {left, right}) {
      out.push_back(static_cast<uint8_t>(v & 0xFF));
      out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  return out;
}

struct RedumpDisc {
  TempDir dir;
  std::vector<Bytes> files;  // track 1, 2, 3
  std::string cue = dir.file("disc.cue");

  // changed: a child's disc, the same with a few sectors changed and three put in.
  explicit RedumpDisc(bool changed = false) {
    // Form 1 data of several kinds, Form 2 streams, with their EDC and ECC.
    Bytes data = sample::makeTrack(kDataFrames);
    if (changed) {
      data[20 * kSectorSize + 100] ^= 0xFF;
      Bytes inserted;
      for (uint32_t f = 0; f < 3; ++f) append(inserted, mode2Sector(150 + 40 + f, 9000 + f, false));
      data.insert(data.begin() + 40 * kSectorSize, inserted.begin(), inserted.end());
    }
    files.push_back(data);
    // Track 2: a pregap of silence, sound, a long silence (hunks that repeat), sound again.
    Bytes two(size_t{kPregapFrames} * kSectorSize, 0);
    append(two, music(30, 1));
    two.resize(two.size() + 40 * kSectorSize, 0);
    append(two, music(13, 2));
    files.push_back(two);
    Bytes three = music(kPregapFrames, 3);
    append(three, music(47, 4));
    files.push_back(three);
    std::string sheet;
    for (size_t t = 0; t < files.size(); ++t) {
      const std::string name = "disc (Track " + std::to_string(t + 1) + ").bin";
      writeFile(dir.file(name), files[t]);
      sheet += "FILE \"" + name + "\" BINARY\r\n  TRACK 0" + std::to_string(t + 1) + (t == 0 ? " MODE2/2352" : " AUDIO") +
               "\r\n" + (t == 0 ? "" : "    INDEX 00 00:00:00\r\n") + "    INDEX 01 " +
               (t == 0 ? "00:00:00" : "00:00:10") + "\r\n";
    }
    writeFile(cue, sheet);
  }
  Bytes raw() const {
    Bytes all;
    for (const auto& f : files) append(all, f);
    return all;
  }
};

Bytes headerBytes(const std::string& chd, size_t from, size_t to) {
  const Bytes file = readFile(chd);
  return Bytes(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(to));
}
Bytes rawSha1(const std::string& chd) { return headerBytes(chd, 64, 84); }
Bytes sha1(const std::string& chd) { return headerBytes(chd, 84, 104); }

// Every sector of the image read through the plug-in's disc equals raw, and its tracks are the
// sheet's.
void expectReadsAs(const std::string& image, const RedumpDisc& disc, const Bytes& raw) {
  DriveSettings drive;
  drive.readAhead = false;
  auto read = Disc::open(image, drive);
  auto sheet = Disc::open(disc.cue, drive);
  ASSERT_EQ(read->length(), sheet->length());
  ASSERT_EQ(read->tracks().size(), sheet->tracks().size());
  for (size_t t = 0; t < sheet->tracks().size(); ++t) {
    EXPECT_EQ(read->tracks()[t].start, sheet->tracks()[t].start) << "track " << t;
    EXPECT_EQ(read->tracks()[t].audio, sheet->tracks()[t].audio) << "track " << t;
  }
  uint8_t sector[kSectorSize];
  for (uint32_t s = 0; s < raw.size() / kSectorSize; ++s) {
    read->read(CDTime::fromFrames(kLeadInFrames + s), sector);
    ASSERT_EQ(0, std::memcmp(sector, raw.data() + size_t{s} * kSectorSize, kSectorSize)) << "sector " << s;
  }
}

struct CodecCase {
  const char* option;  // --codecs, empty for the default
  uint32_t firstTag;   // the header's first codec
  bool chdmanReads;
};

class ChdWriterCodecTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ChdWriterCodecTest, ChdmanAndTheReaderRestoreTheDiscWithChdmansSha1s) {
  const CodecCase& c = GetParam();
  RedumpDisc disc;
  const std::string chd = disc.dir.file("disc.chd");
  const std::string codecs = *c.option ? std::string(" --codecs ") + c.option : "";
  const std::string made = run("cd '" + disc.dir.path() + "' && '" KESTRUM_TOOL "' compress --format chd" + codecs + " disc.cue");
  ASSERT_NE(made.find("status 0"), std::string::npos) << made;
  const Bytes raw = disc.raw();
  expectReadsAs(chd, disc, raw);

  ChdFile file(chd);
  EXPECT_EQ(file.header().compressors[0], c.firstTag);
  EXPECT_EQ(file.header().hunkBytes, 8u * 2448);
  size_t byFirstCodec = 0, repeated = 0;
  for (const auto& e : file.hunkMap()) {
    byFirstCodec += e.kind == chd::HunkKind::codec0;
    repeated += e.kind == chd::HunkKind::self;
  }
  // The tool's line counts the hunks as it wrote them: a difference from the map read here
  // tells a writer's fault from a reader's.
  EXPECT_GT(byFirstCodec, 0u) << made;
  EXPECT_GT(repeated, 0u) << made;  // the silence of track 2

  // chdman's own CHD of the disc: the same data and metadata, so the same two SHA-1s, whatever
  // the codecs.
  const std::string theirs = disc.dir.file("chdman.chd");
  ASSERT_NE(run("chdman createcd -i '" + disc.cue + "' -o '" + theirs + "'").find("status 0"), std::string::npos);
  EXPECT_EQ(rawSha1(chd), rawSha1(theirs));
  EXPECT_EQ(sha1(chd), sha1(theirs));
  if (!c.chdmanReads) return;
  const std::string verified = run("chdman verify -i '" + chd + "'");
  EXPECT_NE(verified.find("Raw SHA1 verification successful"), std::string::npos) << verified;
  EXPECT_NE(verified.find("Overall SHA1 verification successful"), std::string::npos) << verified;
  const std::string extracted = run("chdman extractcd -i '" + chd + "' -o '" + disc.dir.file("out.cue") + "' -ob '" +
                                    disc.dir.file("out.bin") + "'");
  ASSERT_NE(extracted.find("status 0"), std::string::npos) << extracted;
  EXPECT_TRUE(readFile(disc.dir.file("out.bin")) == raw);
  expectReadsAs(disc.dir.file("out.cue"), disc, raw);  // its sheet has the tracks of ours
  // And chdman's default file is no smaller than ours.
  EXPECT_LE(readFile(chd).size(), readFile(theirs).size());
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdWriterCodecTest,
                         ::testing::Values(CodecCase{"", 0x63646C7A /* cdlz */, true},
                                           CodecCase{"cdzs,cdzl,cdfl", 0x63647A73 /* cdzs */, false}));

// Maps of every kind of entry and run, encoded and read back by the reader's decoder.
TEST(ChdMapEncoderTest, EveryKindAndRunReadsBackAsEncoded) {
  using chd::HunkKind;
  struct Run {
    HunkKind kind;
    uint32_t count;
    int64_t reference;  // self: the hunk; parent: the unit (-1: the hunk's own place, -2: after the last)
  };
  const std::vector<std::vector<Run>> maps = {
      {{HunkKind::codec0, 1, 0}},
      {{HunkKind::codec0, 600, 0}},  // from the first hunk on, longer than one run symbol holds
      {{HunkKind::codec1, 2, 0}, {HunkKind::uncompressed, 3, 0}, {HunkKind::codec2, 18, 0}, {HunkKind::self, 1, 0},
       {HunkKind::self, 4, 1}, {HunkKind::codec0, 19, 0}, {HunkKind::self, 2, 3}, {HunkKind::parent, 300, -1},
       {HunkKind::parent, 2, 5}, {HunkKind::parent, 3, -2}, {HunkKind::parent, 1, 77777}, {HunkKind::codec3, 275, 0},
       {HunkKind::uncompressed, 1, 0}}};
  for (size_t m = 0; m < maps.size(); ++m) {
    std::vector<chd::HunkEntry> map;
    uint64_t offset = 1000, lastParent = 0;
    for (const Run& run : maps[m]) {
      for (uint32_t k = 0; k < run.count; ++k) {
        chd::HunkEntry e;
        e.kind = run.kind;
        const uint32_t i = static_cast<uint32_t>(map.size());
        if (run.kind == HunkKind::self) {
          e.offset = static_cast<uint64_t>(run.reference);
        } else if (run.kind == HunkKind::parent) {
          e.offset = run.reference == -1 ? uint64_t{i} * 8 : run.reference == -2 ? lastParent + 8 : static_cast<uint64_t>(run.reference);
          lastParent = e.offset;
        } else {
          e.length = run.kind == HunkKind::uncompressed ? 19584 : 100 + (i * 37) % 19000;
          e.offset = offset;
          e.crc = static_cast<uint16_t>(i * 2654435761u);
          offset += e.length;
        }
        map.push_back(e);
      }
    }
    const Bytes coded = chd::encodeHunkMap(map, 8 * 2448, 2448, 1000);
    chd::Header header;
    header.hunkBytes = 8 * 2448;
    header.unitBytes = 2448;
    header.hunkCount = static_cast<uint32_t>(map.size());
    header.compressors = {1, 2, 3, 4};
    const auto decoded = chd::decodeCompressedMap(header, coded.data(), coded.data() + 16, coded.size() - 16, offset);
    ASSERT_EQ(decoded.size(), map.size()) << "map " << m;
    for (size_t i = 0; i < map.size(); ++i) {
      EXPECT_EQ(decoded[i].kind, map[i].kind) << "map " << m << " hunk " << i;
      EXPECT_EQ(decoded[i].offset, map[i].offset) << "map " << m << " hunk " << i;
      if (map[i].kind <= HunkKind::uncompressed) {
        EXPECT_EQ(decoded[i].length, map[i].length) << "map " << m << " hunk " << i;
        EXPECT_EQ(decoded[i].crc, map[i].crc) << "map " << m << " hunk " << i;
      }
    }
  }
}

// One file for the whole disc: a pregap in the file (INDEX 00) in the middle, a PREGAP the
// file does not hold, a Mode 1 track, a last track of a length that is not a multiple of 4.
TEST(ChdWriterTest, OneFileSheetWithBothKindsOfPregapGetsChdmansSha1s) {
  cleanDialogs();
  TempDir dir;
  Bytes raw = sample::makeTrack(60);
  for (uint32_t lba = 60; lba < 65; ++lba) append(raw, mode1Sector(lba + 150, lba));
  append(raw, music(10 + 30 + 23, 9));
  for (uint32_t lba = 128; lba < 135; ++lba) append(raw, mode1Sector(lba + 150, lba));
  writeFile(dir.file("disc.bin"), raw);
  writeFile(dir.file("disc.cue"),
            "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:00:65\n    INDEX 01 00:01:00\n"
            "  TRACK 03 AUDIO\n    PREGAP 00:00:20\n    INDEX 01 00:01:30\n"
            "  TRACK 04 MODE1/2352\n    INDEX 01 00:01:53\n");
  const std::string ours = dir.file("ours.chd"), theirs = dir.file("theirs.chd");
  const ChdWriteResult result = writeChd(dir.file("disc.cue"), ours, ChdWriteOptions{});
  ASSERT_EQ(result.status, TrackToolStatus::done) << result.error;
  ASSERT_NE(run("chdman createcd -i '" + dir.file("disc.cue") + "' -o '" + theirs + "'").find("status 0"), std::string::npos);
  EXPECT_EQ(rawSha1(ours), rawSha1(theirs));
  EXPECT_EQ(sha1(ours), sha1(theirs));
  EXPECT_LE(readFile(ours).size(), readFile(theirs).size());
  std::string why;
  EXPECT_TRUE(chdReadsBackIdentical(dir.file("disc.cue"), ours, ImageSettings{}, why)) << why;
}

// chdman's own file of a disc of data and audio, byte for byte: its map's Huffman code, and its
// last hunk past the disc's end, which keeps the bytes of the hunk 256 before it (chdman's ring
// of hunks) or zeros on a smaller disc.
TEST(ChdWriterTest, ADiscOfDataAndAudioIsChdmansFileByteForByte) {
  cleanDialogs();
  RedumpDisc small;  // 28 hunks, the last one half past the disc's end
  TempDir dir;       // 282 hunks: a data track of 1500 sectors, an audio track of 2 s pregap and 601 frames
  Bytes data = sample::makeTrack(1765);
  data.resize(size_t{1500} * kSectorSize);  // its data and streams, as a disc's data track holds
  writeFile(dir.file("data.bin"), data);
  Bytes audio(size_t{150} * kSectorSize, 0);
  append(audio, music(601, 5));
  writeFile(dir.file("audio.bin"), audio);
  writeFile(dir.file("disc.cue"), "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                  "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
  for (const std::string& cue : {small.cue, dir.file("disc.cue")}) {
    const std::string ours = cue + ".ours.chd", theirs = cue + ".chdman.chd";
    ChdWriteOptions options;
    options.threads = 4;
    const ChdWriteResult result = writeChd(cue, ours, options);
    ASSERT_EQ(result.status, TrackToolStatus::done) << result.error;
    ASSERT_NE(run("chdman createcd -i '" + cue + "' -o '" + theirs + "'").find("status 0"), std::string::npos);
    const Bytes a = readFile(ours), b = readFile(theirs);
    EXPECT_EQ(a.size(), b.size()) << cue;
    EXPECT_TRUE(a == b) << cue << ": the first byte that differs is " << (std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    std::string why;
    EXPECT_TRUE(chdReadsBackIdentical(cue, ours, ImageSettings{}, why)) << why;
  }
}

TEST(ChdWriterTest, TheSameBytesForOneAndFourThreads) {
  cleanDialogs();
  RedumpDisc disc;
  for (const char* codecs : {"cdlz,cdzl,cdfl", "cdzs,cdzl,cdfl"}) {
    std::vector<Bytes> files;
    for (unsigned threads : {1u, 4u}) {
      ChdWriteOptions options;
      std::string why;
      ASSERT_TRUE(parseChdCodecs(codecs, options.codecs, why)) << why;
      options.threads = threads;
      const std::string out = disc.dir.file("t" + std::to_string(threads) + ".chd");
      const ChdWriteResult result = writeChd(disc.cue, out, options);
      ASSERT_EQ(result.status, TrackToolStatus::done) << result.error;
      files.push_back(readFile(out));
    }
    EXPECT_TRUE(files[0] == files[1]) << codecs;
  }
}

TEST(ChdWriterTest, ChildTakesWhatItSharesFromItsParentAndReadsAsItsOwnDisc) {
  RedumpDisc parentDisc, childDisc(/*changed=*/true);
  const std::string parent = parentDisc.dir.file("parent.chd");
  const std::string child = childDisc.dir.file("child.chd"), alone = childDisc.dir.file("alone.chd");
  for (const auto& [disc, out, parentName] : {std::tuple{&parentDisc, parent, std::string()},
                                              std::tuple{&childDisc, child, parent}, std::tuple{&childDisc, alone, std::string()}}) {
    ChdWriteOptions options;
    options.parentName = parentName;
    options.threads = 2;
    const ChdWriteResult result = writeChd(disc->cue, out, options);
    ASSERT_EQ(result.status, TrackToolStatus::done) << result.error;
  }
  EXPECT_EQ(headerBytes(child, 104, 124), sha1(parent));
  EXPECT_EQ(sha1(child), sha1(alone));
  EXPECT_LT(readFile(child).size() * 4, readFile(alone).size());
  ChdFile file(child, {parentDisc.dir.path()});
  size_t fromParent = 0;
  for (const auto& e : file.hunkMap()) fromParent += e.kind == chd::HunkKind::parent;
  EXPECT_GT(fromParent, file.hunkMap().size() / 2);  // also the hunks after the three sectors put in
  ImageSettings image;
  image.chdParentFolders = {parentDisc.dir.path()};
  std::string why;
  EXPECT_TRUE(chdReadsBackIdentical(childDisc.cue, child, image, why)) << why;
  const std::string verified = run("chdman verify -i '" + child + "' -ip '" + parent + "'");
  EXPECT_NE(verified.find("Overall SHA1 verification successful"), std::string::npos) << verified;
}

TEST(ChdWriterTest, CloneCdSubchannelIsStoredAndReadsBack) {
  TempDir dir;
  Bytes image, sub;
  for (uint32_t f = 0; f < 40; ++f) append(image, mode2Sector(150 + f, f, false));
  append(image, music(30, 5));
  for (uint32_t f = 0; f < 70; ++f) append(sub, noise(96, 77 + f));
  writeFile(dir.file("disc.img"), image);
  writeFile(dir.file("disc.sub"), sub);
  writeFile(dir.file("disc.ccd"), std::string("[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n[TRACK 2]\nMODE=0\n"
                                             "INDEX 0=40\nINDEX 1=45\n"));
  const std::string chd = dir.file("disc.chd");
  const ChdWriteResult result = writeChd(dir.file("disc.ccd"), chd, ChdWriteOptions{});
  ASSERT_EQ(result.status, TrackToolStatus::done) << result.error;
  DriveSettings drive;
  drive.readAhead = false;
  auto read = Disc::open(chd, drive);
  ASSERT_TRUE(read->hasSubchannel());
  uint8_t out[96];
  for (uint32_t f = 0; f < 70; ++f) {
    read->readSubchannel(CDTime::fromFrames(kLeadInFrames + f), out);
    ASSERT_EQ(0, std::memcmp(out, sub.data() + size_t{f} * 96, 96)) << "frame " << f;
  }
  std::string why;
  EXPECT_TRUE(chdReadsBackIdentical(dir.file("disc.ccd"), chd, ImageSettings{}, why)) << why;
  EXPECT_NE(run("chdman verify -i '" + chd + "'").find("Overall SHA1 verification successful"), std::string::npos);
}

TEST(ChdWriterTest, ASourceThatCannotBeReadLeavesNoOutput) {
  cleanDialogs();
  RedumpDisc disc;
  const std::string out = disc.dir.file("disc.chd");
  {
    // A data file that fails half-way through.
    ReadFaultScope fault(disc.dir.file("disc (Track 2).bin"), 20 * kSectorSize, EIO);
    const ChdWriteResult result = writeChd(disc.cue, out, ChdWriteOptions{});
    EXPECT_EQ(result.status, TrackToolStatus::failed);
    EXPECT_NE(result.error.find("disc (Track 2).bin"), std::string::npos) << result.error;
  }
  // A data file that is not there, through the command.
  std::remove(disc.dir.file("disc (Track 3).bin").c_str());
  const std::string made = run("cd '" + disc.dir.path() + "' && '" KESTRUM_TOOL "' compress --format chd disc.cue");
  EXPECT_NE(made.find("status 1"), std::string::npos) << made;
  EXPECT_NE(made.find("disc (Track 3).bin"), std::string::npos) << made;
  for (const auto& name : listFolder(disc.dir.path())) EXPECT_EQ(name.find(".chd"), std::string::npos) << name;
}

// The disc's track files compressed, each into the format given (empty: left raw), their raw
// files removed.
void compressTracks(const RedumpDisc& disc, const std::vector<std::string>& formats) {
  for (size_t t = 0; t < formats.size(); ++t) {
    if (formats[t].empty()) continue;
    const std::string track = disc.dir.file("disc (Track " + std::to_string(t + 1) + ").bin");
    ASSERT_EQ(compressFile(track, formats[t], 2).status, TrackToolStatus::done) << formats[t];
    std::remove(track.c_str());
  }
}

// A disc whose files are compressed (every format, a CHD, an .ecm) converts to the CHD its raw
// files give, byte for byte, whatever the threads decoding it.
TEST(ChdWriterTest, ACompressedDiscConvertsToTheChdOfItsRawFiles) {
  cleanDialogs();
  RedumpDisc raw;
  ChdWriteOptions options;
  options.threads = 3;
  const std::string expected = raw.dir.file("raw.chd");
  ASSERT_EQ(writeChd(raw.cue, expected, options).status, TrackToolStatus::done);
  const Bytes wanted = readFile(expected);
  const std::vector<std::vector<std::string>> cases{{".elzma", ".ebz", ".secm"}, {".ez", "", ".elzo"}};
  for (const auto& formats : cases) {
    RedumpDisc disc;
    compressTracks(disc, formats);
    for (unsigned threads : {1u, 4u}) {
      options.threads = threads;
      const std::string out = disc.dir.file("t" + std::to_string(threads) + ".chd");
      const ChdWriteResult result = writeChd(disc.cue, out, options);
      ASSERT_EQ(result.status, TrackToolStatus::done) << result.error;
      EXPECT_TRUE(readFile(out) == wanted) << formats[0] << " at " << threads << " threads";
    }
  }
  // A CHD of the disc (hunks of another size) into one of 8 frames again.
  options.hunkFrames = 37;
  const std::string big = raw.dir.file("big.chd");
  ASSERT_EQ(writeChd(raw.cue, big, options).status, TrackToolStatus::done);
  options.hunkFrames = 0;
  ASSERT_EQ(writeChd(big, raw.dir.file("again.chd"), options).status, TrackToolStatus::done);
  EXPECT_EQ(rawSha1(raw.dir.file("again.chd")), rawSha1(expected));
  EXPECT_EQ(sha1(raw.dir.file("again.chd")), sha1(expected));
  // A whole-image .ecm of the data track, as the CHD of the track itself.
  writeFile(raw.dir.file("data.bin.ecm"), ecmOf(raw.files[0]));
  writeFile(raw.dir.file("data.bin"), raw.files[0]);
  ASSERT_EQ(writeChd(raw.dir.file("data.bin"), raw.dir.file("data.chd"), options).status, TrackToolStatus::done);
  ASSERT_EQ(writeChd(raw.dir.file("data.bin.ecm"), raw.dir.file("ecm.chd"), options).status, TrackToolStatus::done);
  EXPECT_TRUE(readFile(raw.dir.file("ecm.chd")) == readFile(raw.dir.file("data.chd")));
}

// A damaged block of a compressed track fails the conversion with the file's name, on any
// thread count, and leaves no CHD.
TEST(ChdWriterTest, ADamagedCompressedTrackFailsTheConversion) {
  cleanDialogs();
  RedumpDisc disc;
  compressTracks(disc, {".elzma", "", ""});
  const std::string track = disc.dir.file("disc (Track 1).bin.elzma");
  Bytes bytes = readFile(track);
  bytes[bytes.size() / 2] ^= 0x55;
  writeFile(track, bytes);
  for (unsigned threads : {1u, 4u}) {
    ChdWriteOptions options;
    options.threads = threads;
    const ChdWriteResult result = writeChd(disc.cue, disc.dir.file("disc.chd"), options);
    EXPECT_EQ(result.status, TrackToolStatus::failed);
    EXPECT_NE(result.error.find("disc (Track 1).bin.elzma"), std::string::npos) << result.error;
    EXPECT_FALSE(pathExists(disc.dir.file("disc.chd")));
  }
}

// Hunks of other sizes, as chdman -hs makes them: chdman verifies and restores ours byte for
// byte, our reader reads them, and a size chdman cannot read is refused.
TEST(ChdWriterTest, LargerHunksAreReadByChdmanAndTheReader) {
  RedumpDisc disc;
  const Bytes raw = disc.raw();
  for (uint32_t frames : {1u, 7u, 64u, 256u, 428u}) {
    SCOPED_TRACE(frames);
    const std::string made = run("cd '" + disc.dir.path() + "' && '" KESTRUM_TOOL
                                 "' compress --format chd --force --hunk-frames " + std::to_string(frames) + " disc.cue");
    ASSERT_NE(made.find("status 0"), std::string::npos) << made;
    const std::string chd = disc.dir.file("disc.chd");
    EXPECT_EQ(ChdFile(chd).header().hunkBytes, frames * 2448);
    expectReadsAs(chd, disc, raw);
    const std::string verified = run("chdman verify -i '" + chd + "'");
    EXPECT_NE(verified.find("Overall SHA1 verification successful"), std::string::npos) << verified;
    const std::string out = disc.dir.file("out.bin");
    ASSERT_NE(run("chdman extractcd -f -i '" + chd + "' -o '" + disc.dir.file("out.cue") + "' -ob '" + out + "'")
                  .find("status 0"),
              std::string::npos);
    EXPECT_TRUE(readFile(out) == raw);
  }
  for (const char* bad : {"0", "429", "8x", "-8", ""}) {
    const std::string refused = run("cd '" + disc.dir.path() + "' && '" KESTRUM_TOOL
                                    "' compress --format chd --force --hunk-frames '" + std::string(bad) + "' disc.cue");
    EXPECT_NE(refused.find("status 2"), std::string::npos) << bad << ": " << refused;
  }
  // A child's hunks are its parent's.
  ChdWriteOptions options;
  options.hunkFrames = 64;
  const std::string parent = disc.dir.file("parent.chd");
  ASSERT_EQ(writeChd(disc.cue, parent, options).status, TrackToolStatus::done);
  options.parentName = parent;
  options.hunkFrames = 8;
  cleanDialogs();
  const ChdWriteResult child = writeChd(disc.cue, disc.dir.file("child.chd"), options);
  EXPECT_EQ(child.status, TrackToolStatus::failed);
  EXPECT_NE(child.error.find("64 frames"), std::string::npos) << child.error;
}

// FLAC alone is tried on every hunk, data too, as chdman's -c cdfl: with chdman's hunks the
// file is chdman's own, with larger ones no larger than chdman's, and chdman verifies it.
TEST(ChdWriterTest, FlacAloneMakesNoLargerFileThanChdmans) {
  RedumpDisc disc;
  for (uint32_t frames : {8u, 64u}) {
    const std::string ours = disc.dir.file("ours.chd"), theirs = disc.dir.file("theirs.chd");
    ASSERT_NE(run("cd '" + disc.dir.path() + "' && '" KESTRUM_TOOL "' compress --format chd --force --codecs cdfl " +
                  "--hunk-frames " + std::to_string(frames) + " disc.cue && mv disc.chd ours.chd")
                  .find("status 0"),
              std::string::npos);
    ASSERT_NE(run("chdman createcd -f -c cdfl -hs " + std::to_string(frames * 2448) + " -i '" + disc.cue + "' -o '" +
                  theirs + "'")
                  .find("status 0"),
              std::string::npos);
    if (frames == 8) {
      EXPECT_TRUE(readFile(ours) == readFile(theirs));
    }
    EXPECT_LE(readFile(ours).size(), readFile(theirs).size()) << frames << " frames";
    EXPECT_NE(run("chdman verify -i '" + ours + "'").find("Overall SHA1 verification successful"), std::string::npos);
  }
}

// The read-back check sees one changed byte of a compressed disc, on any thread count.
TEST(ChdWriterTest, ReadBackFindsTheSectorThatDiffers) {
  cleanDialogs();
  RedumpDisc disc;
  const std::string chd = disc.dir.file("disc.chd");
  ASSERT_EQ(writeChd(disc.cue, chd, ChdWriteOptions{}).status, TrackToolStatus::done);
  Bytes two = disc.files[1];
  two[33 * kSectorSize + 7] ^= 1;
  writeFile(disc.dir.file("disc (Track 2).bin"), two);
  compressTracks(disc, {".elzma", ".ebz", ""});
  for (unsigned threads : {1u, 3u}) {
    std::string why;
    EXPECT_FALSE(chdReadsBackIdentical(disc.cue, chd, ImageSettings{}, why, threads));
    EXPECT_EQ(why, "sector " + std::to_string(kDataFrames + 33) + " differs");
  }
}

TEST(ChdWriterTest, DeleteSourceRemovesTheDiscOnlyOnceTheChdReadsBackIdentical) {
  RedumpDisc disc;
  const Bytes raw = disc.raw();
  compressTracks(disc, {".elzma", "", ".ez"});  // a compressed file goes with its index
  const std::string made =
      run("cd '" + disc.dir.path() + "' && '" KESTRUM_TOOL "' compress --format chd --delete-source disc.cue");
  ASSERT_NE(made.find("status 0"), std::string::npos) << made;
  EXPECT_EQ(listFolder(disc.dir.path()), std::vector<std::string>{"disc.chd"});
  // The CHD is the disc now: its tracks and sectors, through the tool's own restore.
  ASSERT_NE(run("cd '" + disc.dir.path() + "' && '" KESTRUM_TOOL "' decompress disc.chd").find("status 0"),
            std::string::npos);
  Bytes restored;
  for (int t = 1; t <= 3; ++t) append(restored, readFile(disc.dir.file("disc (Track " + std::to_string(t) + ").bin")));
  EXPECT_TRUE(restored == raw);
}

}  // namespace
}  // namespace kestrum::test
