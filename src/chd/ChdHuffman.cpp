#include "chd/ChdHuffman.h"

#include <array>

namespace kestrum::chd {

namespace {

// ahead[k][b]: the CRC's change for byte b followed by k zero bytes, so that eight bytes are
// taken in one step of independent lookups (the same value as one byte at a time).
struct Crc16Tables {
  std::array<std::array<uint16_t, 256>, 8> ahead{};
  Crc16Tables() {
    for (unsigned i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      ahead[0][i] = crc;
    }
    for (size_t k = 1; k < 8; ++k)
      for (unsigned i = 0; i < 256; ++i) {
        const uint16_t prior = ahead[k - 1][i];
        ahead[k][i] = static_cast<uint16_t>((prior << 8) ^ ahead[0][prior >> 8]);
      }
  }
};

}  // namespace

uint16_t crc16(const uint8_t* data, size_t size) {
  static const Crc16Tables tables;
  const auto& t = tables.ahead;
  uint16_t crc = 0xFFFF;
  for (; size >= 8; size -= 8, data += 8) {
    crc = static_cast<uint16_t>(t[7][data[0] ^ (crc >> 8)] ^ t[6][data[1] ^ (crc & 0xFF)] ^ t[5][data[2]] ^
                                t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
  }
  for (; size != 0; --size, ++data) crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *data]);
  return crc;
}

HuffmanDecoder::HuffmanDecoder(unsigned symbolCount, unsigned maxBits)
    : maxBits_(maxBits), lengths_(symbolCount, 0), codes_(symbolCount, 0) {}

void HuffmanDecoder::importTreeRle(BitReader& bits) {
  // Lengths are written in 3, 4 or 5 bits by the size of the largest; a written 1 escapes:
  // 1 then 1 is a length of 1, 1 then L then a count is L repeated count + 3 times.
  const unsigned fieldBits = maxBits_ >= 16 ? 5 : maxBits_ >= 8 ? 4 : 3;
  size_t symbol = 0;
  while (symbol < lengths_.size()) {
    uint32_t length = bits.read(fieldBits);
    if (length != 1) {
      lengths_[symbol++] = static_cast<uint8_t>(length);
      continue;
    }
    length = bits.read(fieldBits);
    if (length == 1) {
      lengths_[symbol++] = 1;
      continue;
    }
    const uint32_t repeat = bits.read(fieldBits) + 3;
    if (repeat > lengths_.size() - symbol) throw FormatError("hunk map code lengths overrun the symbols");
    for (uint32_t i = 0; i < repeat; ++i) lengths_[symbol++] = static_cast<uint8_t>(length);
  }
  if (bits.overflowed()) throw FormatError("hunk map ends inside its code table");
  buildTable();
}

void HuffmanDecoder::buildTable() {
  // Canonical codes, longest first: each length's first code follows from the count of
  // longer codes; a set of lengths that does not fill the code space exactly is refused.
  uint32_t countOfLength[33] = {};
  for (uint8_t length : lengths_) {
    if (length > maxBits_) throw FormatError("hunk map code longer than allowed");
    ++countOfLength[length];
  }
  uint32_t start = 0;
  uint32_t firstCode[33] = {};
  for (unsigned length = 32; length > 0; --length) {
    const uint32_t next = (start + countOfLength[length]) >> 1;
    if (length != 1 && next * 2 != start + countOfLength[length]) throw FormatError("hunk map code table is not complete");
    firstCode[length] = start;
    start = next;
  }
  for (size_t s = 0; s < lengths_.size(); ++s) {
    if (lengths_[s] > 0) codes_[s] = firstCode[lengths_[s]]++;
  }
  table_.assign(size_t{1} << maxBits_, 0);
  for (size_t s = 0; s < lengths_.size(); ++s) {
    const unsigned length = lengths_[s];
    if (length == 0) continue;
    const uint32_t first = codes_[s] << (maxBits_ - length);
    const uint32_t count = 1u << (maxBits_ - length);
    if (first + count > table_.size()) throw FormatError("hunk map code out of range");
    for (uint32_t i = 0; i < count; ++i) table_[first + i] = static_cast<uint16_t>((s << 5) | length);
  }
}

uint32_t HuffmanDecoder::decodeOne(BitReader& bits) const {
  const uint16_t entry = table_[bits.peek(maxBits_)];
  bits.skip(entry & 0x1F);
  return entry >> 5;
}

}  // namespace kestrum::chd
