/*
 * Assembles a CHD file byte by byte from a list of hunks and track texts, with no outside tool.
 * The file grows in order: header, metadata chain, stored hunk data, then the compressed hunk map;
 * header fields that point forward are filled in once the position is known. While hunks are laid
 * out, an expanded 12-byte entry is kept for each one. Those entries never reach the file: only
 * their CRC does, for a reader to check its unpacked map against.
 */
#include "support/HandMadeChd.h"

#include <algorithm>

#include "chd/ChdCrc16.h"

namespace kestrum::test {

namespace {

// Big-endian, over bytes that must already exist: value 124 in 4 bytes is 00 00 00 7C.
void put(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Packs values from the top bit of each byte down; the last byte is padded with zero bits. Writing
// 10 and then 5, 4 bits each, gives 0xA5.
class BitWriter {
 public:
  void write(uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (bit_ % 8 == 0) bytes.push_back(0);
      if (value >> i & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bit_ % 8));
      ++bit_;
    }
  }
  std::vector<uint8_t> bytes;

 private:
  size_t bit_ = 0;
};

constexpr uint32_t kStoredSymbol = 4, kSelfSymbol = 5, kSelfNextSymbol = 10;
constexpr unsigned kSelfBits = 24;

}  // namespace

std::string dataTrackText(int number, uint32_t frames) {
  return "TRACK:" + std::to_string(number) + " TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:" + std::to_string(frames) +
         " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0";
}

std::vector<uint8_t> HandMadeChd::bytes() const {
  std::vector<uint8_t> file(124, 0);
  std::copy_n("MComprHD", 8, file.begin());
  put(file, 8, 124, 4);
  put(file, 12, 5, 4);
  put(file, 16, 0x63647A6C, 4);  // cdzl, though every hunk is stored as it is
  put(file, 32, logicalBytes != 0 ? logicalBytes : uint64_t{hunkBytes} * hunks.size(), 8);
  put(file, 56, hunkBytes, 4);
  put(file, 60, 2448, 4);

  put(file, 48, tracks.empty() ? 0 : file.size(), 8);
  for (size_t t = 0; t < tracks.size(); ++t) {
    const size_t at = file.size();
    file.resize(at + 16);
    put(file, at, 0x43485432, 4);  // CHT2
    // The length counts the terminating zero appended below.
    put(file, at + 5, tracks[t].size() + 1, 3);
    file.insert(file.end(), tracks[t].begin(), tracks[t].end());
    file.push_back(0);
    // By now the file ends where the next entry will begin, so its size is the link; 0 ends the
    // chain.
    put(file, at + 8, t + 1 < tracks.size() ? file.size() : 0, 8);
  }

  const uint64_t firstOffset = file.size();
  BitWriter bits;
  for (int symbol = 0; symbol < 16; ++symbol) bits.write(4, 4);  // every code 4 bits: code = symbol
  std::vector<uint8_t> stored(hunks.size() * 12, 0);
  std::vector<uint32_t> symbols;
  uint64_t nextOffset = firstOffset;
  uint32_t lastSelf = 0;
  for (size_t i = 0; i < hunks.size(); ++i) {
    const Hunk& h = hunks[i];
    uint8_t* s = stored.data() + i * 12;
    uint32_t symbol = kStoredSymbol;
    if (h.kind == Hunk::stored) {
      file.insert(file.end(), h.bytes.begin(), h.bytes.end());
      const uint16_t crc = chd::crc16(h.bytes.data(), h.bytes.size());
      s[0] = kStoredSymbol;
      for (int b = 0; b < 3; ++b) s[1 + b] = static_cast<uint8_t>(hunkBytes >> (16 - 8 * b));
      for (int b = 0; b < 6; ++b) s[4 + b] = static_cast<uint8_t>(nextOffset >> (40 - 8 * b));
      s[10] = static_cast<uint8_t>(crc >> 8);
      s[11] = static_cast<uint8_t>(crc);
      // Advances by hunkBytes, not by what was inserted, so each stored hunk must hold exactly
      // hunkBytes bytes.
      nextOffset += hunkBytes;
    } else {
      symbol = h.kind == Hunk::refersTo ? kSelfSymbol : kSelfNextSymbol;
      // The other kind means one past the last reference: after a hunk that refers to 3 it refers
      // to 4, even with stored hunks between. Expanded entries hold the resolved target, so both
      // kinds get the same type byte there.
      lastSelf = h.kind == Hunk::refersTo ? h.target : lastSelf + 1;
      s[0] = kSelfSymbol;
      for (int b = 0; b < 6; ++b) s[4 + b] = static_cast<uint8_t>(uint64_t{lastSelf} >> (40 - 8 * b));
    }
    symbols.push_back(symbol);
  }
  // All symbols come first, then the extra fields in hunk order: a CRC for a stored hunk, a 24-bit
  // target for an explicit reference, nothing for a next reference.
  for (uint32_t symbol : symbols) bits.write(symbol, 4);
  for (size_t i = 0; i < hunks.size(); ++i) {
    if (symbols[i] == kStoredSymbol) bits.write(static_cast<uint32_t>(stored[i * 12 + 10]) << 8 | stored[i * 12 + 11], 16);
    if (symbols[i] == kSelfSymbol) bits.write(hunks[i].target, kSelfBits);
  }

  const size_t mapOffset = file.size();
  put(file, 40, mapOffset, 8);
  file.resize(mapOffset + 16, 0);
  put(file, mapOffset, bits.bytes.size(), 4);
  // The bit stream carries no offsets for stored hunks, so a reader counts them up from this one.
  put(file, mapOffset + 4, firstOffset, 6);
  put(file, mapOffset + 10, chd::crc16(stored.data(), stored.size()), 2);
  file[mapOffset + 12] = 20;  // length bits: no hunk uses them
  file[mapOffset + 13] = kSelfBits;
  file[mapOffset + 14] = 0;
  file.insert(file.end(), bits.bytes.begin(), bits.bytes.end());
  return file;
}

}  // namespace kestrum::test
