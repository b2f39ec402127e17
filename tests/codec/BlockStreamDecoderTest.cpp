// Decoding front to back must give what the one-shot block codecs give: the same bytes, or the
// same error (message and line), for intact, short, cut and damaged blocks of every format,
// with one decoder reused across all of them (also after failures). What it announces as
// ready must already be final.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <thread>

#include "support/SectorFixtures.h"
#include "codec/CompressedFormats.h"
#include "codec/BlockCodec.h"
#include "codec/BlockStreamDecoder.h"
#include "codec/Ecm.h"
#include "base/ErrorSites.h"
#include "base/Exception.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

Bytes block(uint32_t sectors) {
  Bytes b;
  for (uint32_t i = 0; i < sectors; ++i) {
    switch (i % 4) {
      case 0: append(b, mode1Sector(i, i)); break;
      case 1: append(b, mode2Sector(i, i, false)); break;
      case 2: append(b, mode2Sector(i, i, true)); break;
      default: append(b, audioSector(static_cast<int16_t>(i * 100))); break;
    }
  }
  return b;
}

struct Outcome {
  Bytes raw;
  std::string error;  // "message@line", empty on success
};

Outcome oneShot(BlockFormat format, const Bytes& stored) {
  Outcome o;
  o.raw.resize(compressedFormat(format).sectorsPerBlock() * 2352);
  uint32_t size = static_cast<uint32_t>(o.raw.size());
  try {
    compressedFormat(format).oracleDecompress(o.raw.data(), stored.data(), static_cast<uint32_t>(stored.size()), size);
    o.raw.resize(size);
  } catch (const Exception& e) {
    o.raw.clear();
    o.error = e.messages.front() + "@" + std::to_string(e.line);
  }
  return o;
}

// Checks at every announcement that the bytes announced are those of the one-shot result.
class CheckedProgress final : public BlockStreamDecoder::Progress {
 public:
  CheckedProgress(const uint8_t* out, const Bytes* expected) : out_(out), expected_(expected) {}
  void ready(uint32_t bytes) override {
    EXPECT_GE(bytes, last_);
    last_ = bytes;
    if (expected_) {
      ASSERT_LE(bytes, expected_->size());
      EXPECT_EQ(std::memcmp(out_, expected_->data(), bytes), 0) << "announced " << bytes << " bytes not final";
    }
    ++calls_;
  }
  uint32_t calls() const { return calls_; }

 private:
  const uint8_t* out_;
  const Bytes* expected_;
  uint32_t last_ = 0, calls_ = 0;
};

// Runs each job on a thread of its own, as the decode-ahead worker does.
class ThreadHelper final : public BlockStreamDecoder::Helper {
 public:
  bool post(Job& job) override {
    thread_ = std::thread([&job] { job.run(); });
    ++posted;
    return true;
  }
  void finish(Job&) override { thread_.join(); }
  uint32_t posted = 0;

 private:
  std::thread thread_;
};

// Takes every job and never begins it: the caller runs it itself when it finishes.
class LateHelper final : public BlockStreamDecoder::Helper {
 public:
  bool post(Job&) override { return true; }
  void finish(Job& job) override { job.run(); }
};

Outcome streamed(BlockStreamDecoder& decoder, const Bytes& stored, const Outcome& expected, uint32_t* calls,
                 BlockStreamDecoder::Helper* helper = nullptr) {
  Outcome o;
  o.raw.resize(compressedFormat(decoder.format()).sectorsPerBlock() * 2352);
  uint32_t size = static_cast<uint32_t>(o.raw.size());
  CheckedProgress progress(o.raw.data(), expected.error.empty() ? &expected.raw : nullptr);
  try {
    decoder.decode(o.raw.data(), stored.data(), static_cast<uint32_t>(stored.size()), size, progress, helper);
    o.raw.resize(size);
  } catch (const Exception& e) {
    o.raw.clear();
    o.error = e.messages.front() + "@" + std::to_string(e.line);
  }
  if (calls) *calls = progress.calls();
  return o;
}

// A zlib stream of data at level 4, as .ez blocks are stored, with a preset dictionary if one
// is given.
Bytes zlibStream(const Bytes& data, const Bytes& dictionary = {}) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 4), Z_OK);
  if (!dictionary.empty()) {
    EXPECT_EQ(deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())), Z_OK);
  }
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// Every way the zlib layer of a stored .ez block can be wrong fails there, in the one-shot
// codec and the streaming decoder alike; only a stream that fits the block's capacity reaches
// the ECM step.
TEST(EzBlock, DamagedZlibStreamsFailInTheZlibLayer) {
  test::cleanDialogs();
  const uint32_t S = compressedFormat(BlockFormat::ez).sectorsPerBlock();
  const Bytes raw = block(S);
  Bytes ecm(raw.size() + 4096);
  uint32_t ecmSize = static_cast<uint32_t>(ecm.size());
  ASSERT_EQ(EcmEncode(static_cast<uint32_t>(raw.size()), ecm.data(), ecmSize, raw.data()), 0);
  ecm.resize(ecmSize);
  const Bytes full = zlibStream(ecm);
  const uint32_t capacity = (S + 1) * 2352;  // the ECM stream's room

  const std::string zlibError = "ZDecompress error@" + std::to_string(site::ezDecompress.line);
  const std::string ecmError = "EcmDecode error@" + std::to_string(site::ezEcmDecode.line);
  auto cut = [](const Bytes& b, size_t size) { return Bytes(b.begin(), b.begin() + size); };
  auto flipped = [](Bytes b, size_t at) {
    b[at] ^= 0x40;
    return b;
  };
  Bytes twoBlocks = full;
  append(twoBlocks, zlibStream(ecm));
  Bytes header = {0x78, 0x5E};
  append(header, noise(4000, 7));
  const struct {
    const char* name;
    Bytes stored;
    std::string error;  // empty: restores raw
  } cases[] = {
      {"intact", full, ""},
      {"one byte after the stream", [&] { Bytes b = full; b.push_back(0); return b; }(), zlibError},
      {"the next block after the stream", twoBlocks, zlibError},
      {"as long as the capacity", zlibStream(Bytes(capacity, 0)), ecmError},
      {"a byte longer than the capacity", zlibStream(Bytes(capacity + 1, 0)), zlibError},
      {"cut in the header", cut(full, 1), zlibError},
      {"cut in the data", cut(full, full.size() / 2), zlibError},
      {"cut in the checksum", cut(full, full.size() - 1), zlibError},
      {"without its checksum", cut(full, full.size() - 4), zlibError},
      {"bad checksum", flipped(full, full.size() - 1), zlibError},
      {"preset dictionary", zlibStream(ecm, Bytes(32, 0x11)), zlibError},
      {"window over 32K", [&] { Bytes b = full; b[0] = 0x88; b[1] = 0x1C; return b; }(), zlibError},
      {"not deflate", [&] { Bytes b = full; b[0] = 0x77; b[1] = 0x09; return b; }(), zlibError},
      {"bad header check", flipped(full, 1), zlibError},
      {"damaged data", flipped(full, full.size() / 3), zlibError},
      {"garbage after a sound header", header, zlibError},
      {"garbage", noise(4000, 8), zlibError},
      {"empty", {}, zlibError},
  };
  BlockStreamDecoder decoder(BlockFormat::ez);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome expected{c.error.empty() ? raw : Bytes{}, c.error};
    const Outcome once = oneShot(BlockFormat::ez, c.stored);
    EXPECT_EQ(once.error, c.error);
    EXPECT_TRUE(once.raw == expected.raw);
    const Outcome got = streamed(decoder, c.stored, expected, nullptr);
    EXPECT_EQ(got.error, c.error);
    EXPECT_TRUE(got.raw == expected.raw);
  }
}

TEST(BlockStreamDecoder, SameBytesAndErrorsAsTheOneShotCodecs) {
  test::cleanDialogs();
  for (const CompressedFormat& row : kCompressedFormats) {
    const BlockFormat format = row.format;
    SCOPED_TRACE(row.extension());
    const uint32_t S = row.sectorsPerBlock();
    BlockStreamDecoder decoder(format);
    auto stored = [&](uint32_t sectors) {
      const Bytes raw = block(sectors);
      Bytes out((S + 1) * 2352);
      uint32_t size = static_cast<uint32_t>(out.size());
      compressedFormat(format).codec->compress(raw.data(), out.data(), static_cast<uint32_t>(raw.size()), size);
      out.resize(size);
      return out;
    };
    const Bytes full = stored(S), shortBlock = stored(3);
    std::vector<std::pair<std::string, Bytes>> cases = {{"full", full}, {"short", shortBlock}, {"empty", {}}};
    for (size_t cut : {size_t{1}, size_t{7}, full.size() / 2, full.size() - 1}) {
      cases.push_back({"cut to " + std::to_string(cut), Bytes(full.begin(), full.begin() + cut)});
    }
    for (size_t at : {size_t{0}, size_t{5}, size_t{12}, full.size() / 3, full.size() - 3}) {
      Bytes damaged = full;
      damaged[at] ^= 0x21;
      cases.push_back({"damaged at " + std::to_string(at), damaged});
    }
    // An .elzma block stores its ECM stream's length first: zero there is a stream of nothing,
    // refused by the LZMA step when what follows does not start an LZMA stream and else by the
    // ECM step, as the one-shot codec refuses it.
    cases.push_back({"length zero, then no LZMA stream",
                     {0, 0, 0, 0, 0x81, 0, 0x55, 0x41, 0x44, 0x49, 0x4f, 0x28, 0, 0xff, 0xcb, 0x19, 0x0a, 0x0c, 0}});
    cases.push_back({"length zero, then the start of an LZMA stream",
                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x8c, 0x31, 0x26, 0x04, 0, 0, 0}});
    Bytes trailing = full;
    trailing.push_back(0);
    cases.push_back({"trailing byte", trailing});
    Bytes twoBlocks = full;
    twoBlocks.insert(twoBlocks.end(), shortBlock.begin(), shortBlock.end());
    cases.push_back({"two blocks", twoBlocks});
    cases.push_back({"full again", full});  // after failures the decoder is as good as new
    ThreadHelper threadHelper;
    LateHelper lateHelper;
    for (const auto& [name, bytes] : cases) {
      SCOPED_TRACE(name);
      const Outcome expected = oneShot(format, bytes);
      uint32_t calls = 0;
      const Outcome got = streamed(decoder, bytes, expected, &calls);
      EXPECT_EQ(got.error, expected.error);
      EXPECT_TRUE(got.raw == expected.raw);
      if (name == "full") {
        EXPECT_GT(calls, 2u) << "the block is announced in pieces";
      }
      // With another thread helping, or one that never begins what it took: the same outcome.
      const uint32_t posted = threadHelper.posted;
      for (BlockStreamDecoder::Helper* helper : {static_cast<BlockStreamDecoder::Helper*>(&threadHelper),
                                                 static_cast<BlockStreamDecoder::Helper*>(&lateHelper)}) {
        const Outcome helped = streamed(decoder, bytes, expected, nullptr, helper);
        EXPECT_EQ(helped.error, expected.error);
        EXPECT_TRUE(helped.raw == expected.raw);
      }
      if (format == BlockFormat::ebz && (name == "full" || name == "full again")) {
        EXPECT_EQ(threadHelper.posted, posted + 1) << "a block of several bzip2 blocks is restored in two runs";
      }
    }
  }
}

TEST(EcmStreamDecoder, ByteByByteGivesTheOneShotResult) {
  const Bytes raw = block(6);
  Bytes stream(raw.size() + 4096);
  uint32_t size = static_cast<uint32_t>(stream.size());
  ASSERT_EQ(EcmEncode(static_cast<uint32_t>(raw.size()), stream.data(), size, raw.data()), 0);
  stream.resize(size);
  Bytes out(raw.size());
  EcmStreamDecoder decoder;
  decoder.start(out.data(), static_cast<uint32_t>(out.size()));
  uint32_t produced = 0;
  for (uint32_t available = 0; available < stream.size(); ++available) {
    ASSERT_EQ(decoder.decode(stream.data(), available, false), EcmStreamDecoder::kRunning) << available;
    EXPECT_GE(decoder.produced(), produced);
    produced = decoder.produced();
    EXPECT_EQ(std::memcmp(out.data(), raw.data(), produced), 0);
  }
  EXPECT_EQ(decoder.decode(stream.data(), static_cast<uint32_t>(stream.size()), true), 0);
  EXPECT_EQ(decoder.produced(), raw.size());
  EXPECT_TRUE(out == raw);
  // Cut short and told so: the failure of the one-shot call.
  decoder.start(out.data(), static_cast<uint32_t>(out.size()));
  EXPECT_NE(decoder.decode(stream.data(), static_cast<uint32_t>(stream.size()) - 2, true), 0);
}
