// The CHD format's pieces that are both read and written here: what one side writes, the
// other reads back as it was, and the header as it is laid out reads and writes chdman's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chd/ChdBitReader.h"
#include "chd/ChdBitWriter.h"
#include "chd/ChdHeader.h"
#include "chd/ChdHuffman.h"
#include "chd/ChdHunkMap.h"
#include "chd/ChdMetadata.h"
#include "support/ChdDisc.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

using chd::SubchannelType;
using chd::TrackType;

// Parses the header chdman wrote, writes it back and compares the bytes, then does the reverse:
// sets a field in the parsed header, writes it and parses the result. Between them the two
// directions check parseHeader and writeHeader against a real file as well as against each other.
TEST(ChdFormat, TheHeaderOfAChdmanFileIsWrittenBackByteForByte) {
  ChdDisc disc;
  const std::string name = disc.makeChd("");
  ASSERT_FALSE(name.empty());
  const Bytes file = readFile(name);
  const chd::Header header = chd::parseHeader(file.data(), file.size(), file.size());
  uint8_t written[chd::kHeaderSize];
  chd::writeHeader(header, written);
  // Comparing all kHeaderSize bytes also catches a field that parseHeader drops or writeHeader
  // puts elsewhere, which comparing parsed fields would miss.
  EXPECT_EQ(std::memcmp(written, file.data(), chd::kHeaderSize), 0);

  // A child's header: the parent's SHA-1 lies in its own field, and reads back as a parent.
  chd::Header child = header;
  // Every byte is different and nonzero (0xA0, 0xA1 and so on), so a shifted or reversed copy
  // can't pass.
  for (size_t i = 0; i < child.parentSha1.size(); ++i) child.parentSha1[i] = static_cast<uint8_t>(0xA0 + i);
  chd::writeHeader(child, written);
  // Only the header's bytes are passed, but with the size of the whole file, since the other
  // fields still describe that file.
  const chd::Header back = chd::parseHeader(written, sizeof written, file.size());
  // The test never sets hasParent itself; the parser has to work it out from the bytes written.
  EXPECT_TRUE(back.hasParent);
  EXPECT_EQ(back.parentSha1, child.parentSha1);
  EXPECT_EQ(back.sha1, header.sha1);
  EXPECT_EQ(back.rawSha1, header.rawSha1);
  EXPECT_EQ(back.compressors, header.compressors);
  EXPECT_EQ(back.hunkCount, header.hunkCount);
}

// Counts of the map's 16 symbols, for codes the writer builds and the reader takes back.
struct CodeCase {
  const char* what;
  // Indexed by symbol; a list may stop early, and the symbols after it count as zero.
  std::vector<uint64_t> counts;
};

TEST(ChdFormat, EveryHuffmanCodeBuiltReadsBackAndDecodesItsSymbols) {
  std::vector<uint64_t> fibonacci(16);
  fibonacci[0] = fibonacci[1] = 1;
  // Fibonacci counts, here 1 up to 987, give the most lopsided Huffman tree: 15 bits deep for 16
  // symbols if nothing limits it.
  for (size_t i = 2; i < 16; ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  const CodeCase cases[] = {
      {"one symbol alone (a 1-bit code)", {0, 0, 0, 0, 9}},
      {"two symbols", {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"all sixteen alike (one run of 16 equal lengths)", std::vector<uint64_t>(16, 3)},
      {"counts whose code is deeper than 8 bits until halved", fibonacci},
      {"a stored run, long runs and self references", {900, 0, 0, 0, 12, 40, 0, 7, 3, 200, 150}},
  };
  for (const auto& c : cases) {
    std::vector<uint64_t> counts = c.counts;
    counts.resize(chd::kMapSymbols, 0);
    chd::Huffman code(chd::kMapSymbols, chd::kMapCodeBits);
    code.build(counts);
    std::vector<uint32_t> symbols;
    for (uint32_t s = 0; s < counts.size(); ++s) {
      // At most 50 of each symbol are coded, so a count of 900 gives 50; a symbol with count zero
      // is never encoded.
      for (uint64_t n = 0; n < std::min<uint64_t>(counts[s], 50); ++n) symbols.push_back(s);
    }
    chd::BitWriter out;
    code.writeLengths(out);
    for (uint32_t s : symbols) code.encode(out, s);

    chd::BitReader in(out.bytes().data(), out.bytes().size());
    // This second code starts empty and learns the lengths only from the stream, which must be
    // read to their exact end for the symbols after them to decode.
    chd::Huffman read(chd::kMapSymbols, chd::kMapCodeBits);
    ASSERT_NO_THROW(read.readLengths(in)) << c.what;
    for (size_t i = 0; i < symbols.size(); ++i) ASSERT_EQ(read.decode(in), symbols[i]) << c.what << " symbol " << i;
    EXPECT_FALSE(in.overflowed()) << c.what;
  }
}

TEST(ChdFormat, TheTrackListWrittenReadsBackTrackForTrack) {
  std::vector<chd::ChdTrack> tracks(5);
  // number, type, subchannel, frames, stored pregap, pregap
  tracks[0] = {1, TrackType::mode2Raw, SubchannelType::none, 4500, 0, 0};
  tracks[1] = {2, TrackType::audio, SubchannelType::none, 1353, 150, 150};  // pregap in the image
  tracks[2] = {3, TrackType::audio, SubchannelType::none, 30, 0, 75};       // a PREGAP not stored
  tracks[3] = {4, TrackType::mode1Raw, SubchannelType::cooked, 7, 2, 2};
  tracks[4] = {5, TrackType::mode1, SubchannelType::raw, 99, 0, 0};
  const uint64_t at = chd::kHeaderSize;
  // Zeros stand in for the header, so the chain lies at the same offset that trackMetadata was
  // given.
  Bytes file(at, 0);
  const Bytes chain = chd::trackMetadata(tracks, at);
  file.insert(file.end(), chain.begin(), chain.end());
  const auto read = [&file](uint64_t offset, uint8_t* out, size_t size) {
    if (offset + size > file.size()) return false;
    std::memcpy(out, file.data() + offset, size);
    return true;
  };
  const std::vector<chd::ChdTrack> back = chd::readTracks(at, file.size(), read);
  // Must stop the test on a mismatch, because the loop indexes back by the size of tracks.
  ASSERT_EQ(back.size(), tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    EXPECT_EQ(back[i].number, tracks[i].number) << i;
    EXPECT_EQ(back[i].type, tracks[i].type) << i;
    EXPECT_EQ(back[i].subchannel, tracks[i].subchannel) << i;
    EXPECT_EQ(back[i].frames, tracks[i].frames) << i;
    EXPECT_EQ(back[i].storedPregap, tracks[i].storedPregap) << i;
    EXPECT_EQ(back[i].pregap, tracks[i].pregap) << i;
  }
  // A round trip would pass if both sides shared a mistake, so the text itself is pinned. It has a
  // single PREGAP number; the V in VAUDIO marks those 150 frames as stored in the image.
  EXPECT_EQ(chd::trackText(tracks[1]), "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:1353 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0");
}

}  // namespace
}  // namespace kestrum::test
