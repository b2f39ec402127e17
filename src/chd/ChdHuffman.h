#pragma once
// The canonical Huffman decoder of the compressed hunk map: code lengths arrive run-length
// coded in the bit stream, codes are assigned canonically, and decoding looks up maxBits
// bits at a time in one table.
#include <cstdint>
#include <vector>

#include "chd/ChdBits.h"

namespace kestrum::chd {

class HuffmanDecoder {
 public:
  HuffmanDecoder(unsigned symbolCount, unsigned maxBits);
  // Reads the code lengths (the run-length form) and builds the table; FormatError when the
  // lengths do not form a valid code.
  void importTreeRle(BitReader& bits);
  uint32_t decodeOne(BitReader& bits) const;

 private:
  void buildTable();

  unsigned maxBits_;
  std::vector<uint8_t> lengths_;
  std::vector<uint32_t> codes_;
  std::vector<uint16_t> table_;  // per maxBits-bit prefix: symbol << 5 | code length
};

}  // namespace kestrum::chd
