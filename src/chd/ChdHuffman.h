#pragma once
// The canonical Huffman code of the compressed hunk map, both ways. The writer builds the code
// lengths from the symbols' counts and writes them; the reader reads them back. Either side
// then assigns the same codes canonically (longest first), and the lengths lead the stream in
// their run-length form.
#include <cstdint>
#include <vector>

#include "chd/ChdBitReader.h"
#include "chd/ChdBitWriter.h"

namespace kestrum::chd {

class Huffman {
 public:
  Huffman(unsigned symbolCount, unsigned maxBits);

  // Writing: lengths of at most maxBits bits for the counts (unused symbols get none), as
  // chdman builds them; then the lengths into the stream, and symbols.
  void build(const std::vector<uint64_t>& counts);
  void writeLengths(BitWriter& bits) const;
  void encode(BitWriter& bits, uint32_t symbol) const { bits.write(codes_[symbol], lengths_[symbol]); }

  // Reading: the lengths from the stream and the lookup table; FormatError when the lengths do
  // not form a valid code. Then one symbol at a time.
  void readLengths(BitReader& bits);
  uint32_t decode(BitReader& bits) const {
    const uint16_t entry = table_[bits.peek(maxBits_)];
    bits.skip(entry & 0x1F);
    return entry >> 5;
  }

 private:
  // Lengths are written in 3, 4 or 5 bits by the size of the largest.
  // The lengths of a code of the counts scaled to the total weight; the deepest.
  unsigned buildLengths(const std::vector<uint64_t>& counts, uint64_t total, uint64_t weight);
  unsigned fieldBits() const { return maxBits_ >= 16 ? 5 : maxBits_ >= 8 ? 4 : 3; }
  // The canonical codes of lengths_; complete: refuse lengths that do not fill the code space.
  void assignCodes(bool complete);
  void buildTable();

  unsigned maxBits_;
  std::vector<uint8_t> lengths_;
  std::vector<uint32_t> codes_;
  std::vector<uint16_t> table_;  // per maxBits-bit prefix: symbol << 5 | code length
};

}  // namespace kestrum::chd
