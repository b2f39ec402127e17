// The five block codecs, one table of formats: stored-block layout checked by unwrapping it
// with the plain libraries (liblzma for LZMA, independent of the SDK the codec uses), round
// trips of full and short blocks, and each failure with its message and line.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <thread>

#include "support/SectorFixtures.h"
#include "codec/BlockCodec.h"
#include "codec/CompressedFormats.h"
#include "codec/BlockLength.h"
#include "codec/Ecm.h"
#include "base/Exception.h"
#include "platform/ErrorDisplay.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Checks each codec as two layers: raw sectors become an ECM stream, which an outer compressor
// then packs into the stored block. The wrap and unwrap helpers do the outer layer alone with the
// plain libraries, so a test can look at the ECM stream inside a codec's output or plant a damaged
// one. A table row joins a codec to its helpers and expected errors, and the parameterised tests
// run once per row. Failures are judged by the text they leave in the headless dialog log.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- the stored formats, through the plain libraries ----

bool unwrapZ(const Bytes& stored, Bytes& ecm) {
  // The stored block carries no uncompressed length, so the output goes into 1 MiB and is cut
  // afterwards. Even 200 raw sectors, 470,400 bytes, fit.
  ecm.resize(1 << 20);
  uLongf size = ecm.size();
  if (uncompress(ecm.data(), &size, stored.data(), stored.size()) != Z_OK) return false;
  ecm.resize(size);
  return true;
}
Bytes wrapZ(const Bytes& ecm) {
  Bytes out(compressBound(ecm.size()));
  uLongf size = out.size();
  EXPECT_EQ(compress2(out.data(), &size, ecm.data(), ecm.size(), 4), Z_OK);
  out.resize(size);
  return out;
}

bool unwrapBZ(const Bytes& stored, Bytes& ecm) {
  ecm.resize(1 << 20);
  unsigned size = static_cast<unsigned>(ecm.size());
  // bzlib takes its source through a non-const pointer, hence the copy.
  Bytes in = stored;
  if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(ecm.data()), &size, reinterpret_cast<char*>(in.data()),
                                 static_cast<unsigned>(in.size()), 0, 0) != BZ_OK)
    return false;
  ecm.resize(size);
  return true;
}
Bytes wrapBZ(const Bytes& ecm) {
  Bytes out(ecm.size() * 2 + 1024), in = ecm;
  unsigned size = static_cast<unsigned>(out.size());
  // The 1 is the block size in units of 100,000 bytes; bzip2 writes that digit into its header,
  // which is why the format's prefix ends in '1'.
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, reinterpret_cast<char*>(in.data()),
                                     static_cast<unsigned>(in.size()), 1, 0, 30),
            BZ_OK);
  out.resize(size);
  return out;
}

// Length, five property bytes, raw LZMA without end marker: decoded with liblzma's LZMA1
// decoder told the uncompressed size.
bool unwrapLzma(const Bytes& stored, Bytes& ecm) {
  if (stored.size() < 9) return false;
  const uint32_t size = le32(stored.data());
  const uint8_t p = stored[4];
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  // The byte packs (pb * 5 + lp) * 9 + lc. For 0x5D = 93: lc = 93 % 9 = 3, lp = 10 % 5 = 0, pb =
  // 93 / 45 = 2.
  opt.lc = p % 9;
  opt.lp = p / 9 % 5;
  opt.pb = p / 45;
  opt.dict_size = le32(&stored[5]);
  // No end marker is allowed, so the decoder can tell where the stream ends only from the size
  // given next.
  opt.ext_flags = 0;
  opt.ext_size_low = size;
  opt.ext_size_high = 0;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&strm, filters) != LZMA_OK) return false;
  ecm.resize(size);
  strm.next_in = stored.data() + 9;
  strm.avail_in = stored.size() - 9;
  strm.next_out = ecm.data();
  strm.avail_out = ecm.size();
  const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
  // Full output is not enough: leftover input would mean the stored block is longer than its
  // stream.
  const bool ok = ret == LZMA_STREAM_END && strm.avail_out == 0 && strm.avail_in == 0;
  lzma_end(&strm);
  return ok;
}

Bytes wrapLzma(const Bytes& ecm) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  opt.ext_flags = 0;  // no end marker
  opt.ext_size_low = opt.ext_size_high = 0;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&strm, filters), LZMA_OK);
  // The stream is written after the nine header bytes, and total_out doesn't count them, so they
  // are added again when the buffer is cut.
  Bytes out(9 + ecm.size() * 2 + 1024);
  const uint32_t size = static_cast<uint32_t>(ecm.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(size >> (8 * i));
  out[4] = static_cast<uint8_t>((opt.pb * 5 + opt.lp) * 9 + opt.lc);
  for (int i = 0; i < 4; ++i) out[5 + i] = static_cast<uint8_t>(opt.dict_size >> (8 * i));
  strm.next_in = ecm.data();
  strm.avail_in = ecm.size();
  strm.next_out = out.data() + 9;
  strm.avail_out = out.size() - 9;
  EXPECT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(9 + strm.total_out);
  lzma_end(&strm);
  return out;
}

// This format has no outer layer: the stored block is the ECM stream, so both helpers pass it
// through.
bool unwrapSecm(const Bytes& stored, Bytes& ecm) {
  ecm = stored;
  return true;
}
Bytes wrapSecm(const Bytes& ecm) { return ecm; }

bool unwrapLzo(const Bytes& stored, Bytes& ecm) {
  ecm.resize(1 << 20);
  lzo_uint size = ecm.size();
  if (lzo1x_decompress_safe(stored.data(), stored.size(), ecm.data(), &size, nullptr) != LZO_E_OK) return false;
  ecm.resize(size);
  return true;
}
Bytes wrapLzo(const Bytes& ecm) {
  // LZO's worst case for incompressible input is a sixteenth more plus 67 bytes. The compressor
  // also needs caller-supplied work memory.
  Bytes out(ecm.size() + ecm.size() / 16 + 67), work(LZO1X_1_MEM_COMPRESS);
  lzo_uint size = out.size();
  EXPECT_EQ(lzo1x_1_compress(ecm.data(), ecm.size(), out.data(), &size, work.data()), LZO_E_OK);
  out.resize(size);
  return out;
}

struct Format {
  const char* name;
  const CompressedFormat* codec;  // its row: the compressor and the one-shot decoder
  Bytes prefix;  // every stored block starts so
  std::function<bool(const Bytes&, Bytes&)> unwrap;
  std::function<Bytes(const Bytes&)> wrap;
  uint32_t encodeLine, codecCompressLine, decodeLine, codecDecompressLine;
  const char* compressError;
  const char* decompressError;
};

const Format kFormats[] = {
    {"ez", &compressedFormat(BlockFormat::ez), {0x78, 0x5E}, unwrapZ, wrapZ, 339, 350, 385, 378, "ZCompress error", "ZDecompress error"},
    {"ebz", &compressedFormat(BlockFormat::ebz), {'B', 'Z', 'h', '1'}, unwrapBZ, wrapBZ, 512, 524, 561, 554, "BZCompress error",
     "BZDecompress error"},
    {"elzma", &compressedFormat(BlockFormat::elzma), {}, unwrapLzma, wrapLzma, 740, 764, 857, 850, "LZMACompress error",
     "LZMADecompress error"},
    {"secm", &compressedFormat(BlockFormat::secm), {0x45, 0x43, 0x4D, 0x00}, unwrapSecm, wrapSecm, 977, 977, 998, 998, "EcmEncode error",
     "EcmDecode error"},
    {"elzo", &compressedFormat(BlockFormat::elzo), {}, unwrapLzo, wrapLzo, 1120, 1132, 1172, 1164, "LZOCompress error",
     "LZODecompress error"},
};

// S sectors of every kind in turn: Mode 1, raw Mode 2 Form 1 and Form 2, audio, noise.
Bytes mixedBlock(uint32_t sectors) {
  Bytes b;
  for (uint32_t i = 0; i < sectors; ++i) {
    // Ten sectors give two of each kind, while a block of one sector holds Mode 1 only.
    switch (i % 5) {
      case 0: append(b, mode1Sector(i, i)); break;
      case 1: append(b, mode2Sector(i, i, false)); break;
      case 2: append(b, mode2Sector(i, i, true)); break;
      case 3: append(b, audioSector(static_cast<int16_t>(i * 100))); break;
      default: append(b, noise(2352, i)); break;
    }
  }
  return b;
}

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

// Compresses with the given capacity into a buffer with guard bytes past it.
Bytes compress(const Format& f, const Bytes& raw, uint32_t capacity) {
  Bytes out(capacity + kGuardBytes, kGuard);
  uint32_t size = capacity;
  f.codec->codec->compress(raw.data(), out.data(), static_cast<uint32_t>(raw.size()), size);
  EXPECT_LE(size, capacity);
  for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "written past capacity at " << i;
  out.resize(size);
  return out;
}

Bytes compress(const Format& f, const Bytes& raw) { return compress(f, raw, (f.codec->sectorsPerBlock() + 1) * 2352); }

Bytes decompress(const Format& f, const Bytes& stored, uint32_t capacity) {
  Bytes out(capacity);
  uint32_t size = capacity;
  f.codec->oracleDecompress(out.data(), stored.data(), static_cast<uint32_t>(stored.size()), size);
  out.resize(size);
  return out;
}

Bytes decompress(const Format& f, const Bytes& stored) {
  return decompress(f, stored, f.codec->sectorsPerBlock() * 2352);
}

// Runs action, which must raise message at line (file "FileInterface"); shown where it leaves
// the system's code, the user sees its text once.
void expectRaised(const std::function<void()>& action, const std::string& message, uint32_t line) {
  // Emptied first, so that the single entry expected below can only come from this action.
  HeadlessDialogs& dialogs = cleanDialogs();
  // The guarded call yields the fallback 0 when the action throws and 1 when it returns, so 0
  // proves that something was raised.
  const int result = callGuarded(ErrorDisplay::messageBox, 0, [&] {
    action();
    return 1;
  });
  EXPECT_EQ(result, 0) << "no exception, expected " << message;
  ASSERT_EQ(dialogs.log.size(), 1u);
  EXPECT_EQ(dialogs.log[0], "message: " + message + "\nOn line: " + std::to_string(line) + "\nIn file: FileInterface\n");
}

// Without this, gtest would print a Format as raw bytes. It must stay in Format's namespace to be
// found by argument-dependent lookup.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

class BlockCodecTest : public ::testing::TestWithParam<Format> {};

}  // namespace

TEST_P(BlockCodecTest, FullAndShortBlocksRoundTripInTheStoredFormat) {
  const Format& f = GetParam();
  const uint32_t S = f.codec->sectorsPerBlock();
  for (uint32_t sectors : {S, S - 3, 1u}) {
    SCOPED_TRACE(sectors);
    const Bytes raw = mixedBlock(sectors);
    const Bytes stored = compress(f, raw);
    ASSERT_GE(stored.size(), f.prefix.size());
    EXPECT_TRUE(std::equal(f.prefix.begin(), f.prefix.end(), stored.begin()));
    Bytes ecm;
    ASSERT_TRUE(f.unwrap(stored, ecm));
    EXPECT_TRUE(ecm == ecmOf(raw));
    EXPECT_TRUE(decompress(f, stored) == raw);
  }
}

TEST_P(BlockCodecTest, BlockWithoutSectorsRoundTripsThoughItsStreamGrows) {
  const Format& f = GetParam();
  const uint32_t S = f.codec->sectorsPerBlock();
  Bytes raw;
  for (uint32_t i = 0; i < S; ++i) append(raw, i % 2 ? audioSector(static_cast<int16_t>(i * 37)) : noise(2352, i));
  EXPECT_EQ(ecmOf(raw).size(), raw.size() + 16);
  const Bytes stored = compress(f, raw);
  EXPECT_TRUE(decompress(f, stored) == raw);
}

TEST_P(BlockCodecTest, TruncatedBlockFailsInTheOuterLayer) {
  const Format& f = GetParam();
  Bytes stored = compress(f, mixedBlock(f.codec->sectorsPerBlock()));
  stored.pop_back();
  expectRaised([&] { decompress(f, stored); }, f.decompressError, f.codecDecompressLine);
}

TEST_P(BlockCodecTest, DamagedEcmStreamInIntactBlockFailsInTheEcmStep) {
  const Format& f = GetParam();
  Bytes ecm = ecmOf(mixedBlock(5));
  ecm[100] ^= 0x10;  // user data of the first (Mode 1) sector
  // Wrapped with the plain library because the codec encodes raw sectors itself and couldn't be
  // handed a damaged stream. The outer layer unpacks without error, leaving the ECM step to
  // object.
  const Bytes stored = f.wrap(ecm);
  expectRaised([&] { decompress(f, stored); }, "EcmDecode error", f.decodeLine);
}

// A block's stored bytes are its stream and nothing more: a second stream after it (an index
// that lets one block run into the next) fails in the outer layer, bytes after the ECM stream
// inside an intact outer layer in the ECM step.
TEST_P(BlockCodecTest, BytesAfterTheStreamFail) {
  const Format& f = GetParam();
  Bytes twoBlocks = compress(f, mixedBlock(f.codec->sectorsPerBlock()));
  const Bytes next = compress(f, mixedBlock(3));
  twoBlocks.insert(twoBlocks.end(), next.begin(), next.end());
  expectRaised([&] { decompress(f, twoBlocks); }, f.decompressError, f.codecDecompressLine);

  Bytes ecm = ecmOf(mixedBlock(5));
  ecm.push_back(0);
  expectRaised([&] { decompress(f, f.wrap(ecm)); }, "EcmDecode error", f.decodeLine);
}

TEST_P(BlockCodecTest, OutputTooSmallFails) {
  const Format& f = GetParam();
  const Bytes raw = noise(2352 * 4, 99);  // incompressible: every codec's output outgrows its input
  const uint32_t ecmSize = static_cast<uint32_t>(ecmOf(raw).size());
  // Room for less than the ECM stream: the ECM step fails.
  expectRaised([&] { compress(f, raw, ecmSize - 1); }, "EcmEncode error", f.encodeLine);
  // Room for the ECM stream but not for what the codec makes of it.
  if (f.codec != &compressedFormat(BlockFormat::secm))
    expectRaised([&] { compress(f, raw, ecmSize + 4); }, f.compressError, f.codecCompressLine);
  // Room for less than the restored block.
  const Bytes stored = compress(f, raw);
  expectRaised([&] { decompress(f, stored, static_cast<uint32_t>(raw.size()) - 2352); }, "EcmDecode error",
               f.decodeLine);
}

// A track's last block tells its length at open: what decompressBlock restores, known from the
// ECM stream's record headers; nothing where the block does not restore.
TEST_P(BlockCodecTest, RestoredLengthIsWhatTheBlockRestores) {
  const Format& f = GetParam();
  const BlockFormat format = f.codec->format;
  const uint32_t S = f.codec->sectorsPerBlock();
  Bytes noSectors;
  for (uint32_t i = 0; i < 3; ++i) append(noSectors, noise(2352, i));
  const Bytes sound[] = {compress(f, mixedBlock(S)), compress(f, mixedBlock(S - 3)), compress(f, mixedBlock(1)),
                         compress(f, noSectors), f.wrap(ecmOf(noise(1001, 5)))};
  for (const Bytes& stored : sound) {
    const auto length = restoredBlockLength(format, stored.data(), static_cast<uint32_t>(stored.size()));
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(*length, decompress(f, stored).size());
  }
  Bytes truncated = compress(f, mixedBlock(S));
  truncated.pop_back();
  Bytes twoBlocks = compress(f, mixedBlock(4));
  const Bytes next = compress(f, mixedBlock(3));
  twoBlocks.insert(twoBlocks.end(), next.begin(), next.end());
  Bytes ecmCut = ecmOf(mixedBlock(5));
  ecmCut.resize(ecmCut.size() - 1);
  Bytes ecmLonger = ecmOf(mixedBlock(5));
  ecmLonger.push_back(0);
  for (const Bytes& broken : {truncated, twoBlocks, f.wrap(ecmCut), f.wrap(ecmLonger), Bytes{}}) {
    EXPECT_FALSE(restoredBlockLength(format, broken.data(), static_cast<uint32_t>(broken.size())).has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BlockCodecTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& p) { return std::string(p.param.name); });

TEST(LzmaBlock, HeaderHoldsStreamLengthAndProperties) {
  // A dictionary of 0 in the cases below means the expected size is worked out from the stream
  // length; a single sector gets the smallest size, 4096.
  const Format& f = kFormats[2];
  struct Case {
    uint32_t sectors;
    uint32_t dictionary;
  } cases[] = {{1, 4096}, {200, 0}};
  for (const auto& c : cases) {
    const Bytes raw = mixedBlock(c.sectors);
    const uint32_t ecmSize = static_cast<uint32_t>(ecmOf(raw).size());
    const Bytes stored = compress(f, raw);
    EXPECT_EQ(le32(stored.data()), ecmSize);
    EXPECT_EQ(stored[4], 0x5D);
    // The first of 2 x 2^i, 3 x 2^i (i >= 11) that holds the stream.
    uint32_t expected = c.dictionary;
    // Candidates run 4096, 6144, 8192, 12288 and so on. A 5000-byte stream is too long for 4096
    // and gets 6144.
    for (uint32_t i = 11; expected == 0; ++i) {
      if (ecmSize <= (2u << i)) expected = 2u << i;
      else if (ecmSize <= (3u << i)) expected = 3u << i;
    }
    EXPECT_EQ(le32(&stored[5]), expected) << c.sectors;
  }
}

TEST(LzmaBlock, WrongStoredLengthFails) {
  const Format& f = kFormats[2];
  const Bytes stored = compress(f, mixedBlock(10));
  const uint32_t length = le32(stored.data());
  auto withLength = [&](uint32_t value) {
    Bytes b = stored;
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  // One byte short, the LZMA layer delivers what it was asked for without complaint, and the
  // incomplete ECM stream fails in the next step.
  expectRaised([&] { decompress(f, withLength(length - 1)); }, "EcmDecode error", 857);
  // Here the input runs out before the promised 100 extra bytes appear, so the outer layer fails.
  expectRaised([&] { decompress(f, withLength(length + 100)); }, "LZMADecompress error", 850);
  // A length close to 4 GiB must end in the same ordinary error.
  expectRaised([&] { decompress(f, withLength(0xFFFFFFF0u)); }, "LZMADecompress error", 850);
  // Eight bytes are one short of the header: four of length, five of properties.
  expectRaised([&] { decompress(f, Bytes(stored.begin(), stored.begin() + 8)); }, "LZMADecompress error", 850);
}

TEST(BlockCodecThreads, DecompressOnTwoThreadsAtOnce) {
  // The host's reader and the audio player's reader restore blocks at the same time.
  const Bytes rawA = mixedBlock(200), rawB = mixedBlock(100);
  const Bytes a = compress(kFormats[2], rawA), b = compress(kFormats[0], rawB);
  // Each flag is written by one thread only and read after the join, so neither needs a lock.
  bool okA = true, okB = true;
  std::thread t([&] {
    for (int i = 0; i < 4; ++i) okA = okA && decompress(kFormats[2], a) == rawA;
  });
  // Eight rounds of 100 sectors match the other thread's four of 200, giving both 800 sectors to
  // restore.
  for (int i = 0; i < 8; ++i) okB = okB && decompress(kFormats[0], b) == rawB;
  t.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}
