/*
 * Builds PBP files in memory. patternDisc lays out the sectors and track starts of a made-up disc,
 * discImage turns one disc into a PSISOIMG0000 block, and writePbp puts the file header in front
 * and records where each disc starts. The buffers grow as blocks and discs are appended, so an
 * offset is taken from the buffer's size just before the append it describes.
 */
#include "support/PbpWriter.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "support/Fixtures.h"

namespace kestrum::test::pbpfile {

namespace {

// Least significant byte first, into bytes that must already exist: b is not grown.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t bcd(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

// 150 frames are added because sector 0 lies at 00:02:00. For lba 4500, f is 4650, which gives
// 01:02:00 in BCD.
void putMsf(uint8_t* at, uint32_t lba) {
  const uint32_t f = lba + 150;
  at[0] = bcd(f / 4500);
  at[1] = bcd(f / 75 % 60);
  at[2] = bcd(f % 75);
}

// Window bits of -15 give a bare deflate stream without zlib's header or checksum. The
// deflateBound buffer is large enough for one Z_FINISH call to complete.
std::vector<uint8_t> deflateRaw(const uint8_t* in, size_t size) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::vector<uint8_t> out(deflateBound(&z, size));
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A PSISOIMG0000 block: header, table of contents, index, then the blocks.
std::vector<uint8_t> discImage(const DiscToWrite& disc) {
  const uint32_t sectors = static_cast<uint32_t>(disc.sectors.size() / 2352);
  std::vector<uint8_t> out(kDiscDataAt, 0);
  std::memcpy(out.data(), "PSISOIMG0000", 12);
  const std::string id = "_" + disc.id;
  std::memcpy(out.data() + kDiscIdAt, id.data(), id.size());

  uint8_t* toc = out.data() + kTocAt;
  const auto entry = [&](int n, uint8_t ctrl, uint8_t point, uint8_t pmin, uint8_t psec, uint8_t pframe) {
    uint8_t* e = toc + 10 * n;
    e[0] = ctrl;
    e[2] = point;
    e[7] = pmin;
    e[8] = psec;
    e[9] = pframe;
  };
  const auto ctrl = [](const TrackStart& t) -> uint8_t { return t.audio ? 0x01 : 0x41; };
  entry(0, ctrl(disc.tracks.front()), 0xA0, 0x01, 0x20, 0);
  entry(1, ctrl(disc.tracks.back()), 0xA1, bcd(static_cast<uint32_t>(disc.tracks.size())), 0, 0);
  entry(2, ctrl(disc.tracks.back()), 0xA2, 0, 0, 0);
  // Entry 2 was written with a zero time; its bytes 7 to 9 now get the lead-out, the address just
  // past the last sector.
  putMsf(toc + 20 + 7, sectors);
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    entry(static_cast<int>(3 + i), ctrl(disc.tracks[i]), bcd(static_cast<uint32_t>(i + 1)), 0, 0, 0);
    putMsf(toc + 10 * (3 + i) + 7, disc.tracks[i].lba);
  }

  // Rounded up so that a short last block counts: 20 sectors make 2 blocks, the second holding 4.
  const uint32_t blocks = (sectors + 15) / 16;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint32_t count = std::min<uint32_t>(16, sectors - b * 16);
    const uint8_t* raw = disc.sectors.data() + size_t{b} * kRawBlockBytes;
    std::vector<uint8_t> stored;
    const bool store = disc.blocks == Blocks::stored || (disc.blocks == Blocks::alternating && b % 2 == 1);
    if (!store) stored = deflateRaw(raw, size_t{count} * 2352);
    // The limit is a whole block's size even for a short last one, so a recorded size of 0x9300
    // occurs for stored blocks only.
    if (store || stored.size() >= kRawBlockBytes) {  // a block that does not shrink is stored
      stored.assign(raw, raw + size_t{count} * 2352);
      stored.resize(kRawBlockBytes, 0);  // a stored block is always a whole one
    }
    // e points into out, so the entry is completed before the insert below, which may reallocate.
    uint8_t* e = out.data() + kIndexAt + 32 * b;
    put32(out, kIndexAt + 32 * b, static_cast<uint32_t>(out.size() - kDiscDataAt));
    e[4] = static_cast<uint8_t>(stored.size());
    e[5] = static_cast<uint8_t>(stored.size() >> 8);
    e[6] = 1;  // flags
    out.insert(out.end(), stored.begin(), stored.end());
  }
  return out;
}

}  // namespace

WrittenPbp writePbp(const std::vector<DiscToWrite>& discs) {
  WrittenPbp pbp;
  std::vector<uint8_t>& b = pbp.bytes;
  b.assign(0x100, 0);
  std::memcpy(b.data(), "\0PBP", 4);
  put32(b, 4, 0x00010000);
  std::memcpy(b.data() + 0x28, "\0PSF", 4);  // a PARAM.SFO of nothing but its magic
  // PARAM.SFO at 0x28, the five empty sections after it, DATA.PSP empty, DATA.PSAR at 0x100.
  put32(b, 8, 0x28);
  for (int i = 1; i < 7; ++i) put32(b, 8 + 4 * i, 0x30);
  put32(b, 0x24, 0x100);
  pbp.psar = 0x100;
  if (discs.size() == 1) {
    pbp.discs.push_back(b.size());
    const std::vector<uint8_t> image = discImage(discs[0]);
    b.insert(b.end(), image.begin(), image.end());
    return pbp;
  }
  std::vector<uint8_t> title(0x400, 0);
  std::memcpy(title.data(), "PSTITLEIMG000000", 16);
  b.insert(b.end(), title.begin(), title.end());
  for (size_t i = 0; i < discs.size(); ++i) {
    while (b.size() % 16) b.push_back(0);
    pbp.discs.push_back(b.size());
    // Offsets count from DATA.PSAR: the title fills 0x400 bytes, so the first disc lies at 0x500
    // in the file and is recorded as 0x400.
    put32(b, pbp.psar + 0x200 + 4 * i, static_cast<uint32_t>(b.size() - pbp.psar));
    const std::vector<uint8_t> image = discImage(discs[i]);
    b.insert(b.end(), image.begin(), image.end());
  }
  return pbp;
}

DiscToWrite patternDisc(const std::vector<std::pair<bool, uint32_t>>& audioAndSectors, uint32_t firstIndex,
                        Blocks blocks) {
  DiscToWrite disc;
  disc.blocks = blocks;
  uint32_t lba = 0;
  for (const auto& [audio, count] : audioAndSectors) {
    // lba runs on across tracks: lengths 200 and 170 start the tracks at 0 and 200, and with
    // firstIndex 1000 the second track's first sector is made from 1200.
    disc.tracks.push_back(TrackStart{audio, lba});
    for (uint32_t i = 0; i < count; ++i, ++lba) {
      const std::vector<uint8_t> s =
          audio ? audioSector(static_cast<int16_t>(firstIndex + lba)) : patternSector(firstIndex + lba);
      disc.sectors.insert(disc.sectors.end(), s.begin(), s.end());
    }
  }
  return disc;
}

}  // namespace kestrum::test::pbpfile
