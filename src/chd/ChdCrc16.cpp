#include "chd/ChdCrc16.h"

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

}  // namespace kestrum::chd
