#include "formats/OggPages.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "base/ByteOrder.h"

namespace kestrum {

namespace {

constexpr size_t kHeaderBytes = 27;

const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

uint32_t crcOf(const std::vector<uint8_t>& page) {
  uint32_t crc = 0;
  for (uint8_t byte : page) crc = (crc << 8) ^ crcTable()[((crc >> 24) ^ byte) & 0xFF];
  return crc;
}

}  // namespace

std::string oggPageDamage(const RegularFile& file, int64_t* lastPageStart) {
  std::map<uint32_t, uint32_t> nextPage;  // per logical stream
  int64_t granules[2] = {0, 0};           // of the last two pages where a packet ends
  std::vector<uint8_t> page;
  uint64_t at = 0;
  for (uint32_t index = 0; at < file.size(); ++index) {
    const std::string where = "its page " + std::to_string(index) + " at byte " + std::to_string(at);
    std::string error;
    page.resize(kHeaderBytes + 255);
    int64_t got = file.readAt(at, page.data(), page.size(), &error);
    if (got < 0) return where + " cannot be read: " + error;
    if (got < static_cast<int64_t>(kHeaderBytes) || std::memcmp(page.data(), "OggS", 4) != 0 || page[4] != 0) {
      return where + (got < static_cast<int64_t>(kHeaderBytes) ? " is cut short" : " is not an Ogg page");
    }
    const size_t segments = page[26];
    if (static_cast<size_t>(got) < kHeaderBytes + segments) return where + " is cut short";
    size_t body = 0;
    for (size_t s = 0; s < segments; ++s) body += page[kHeaderBytes + s];
    const size_t total = kHeaderBytes + segments + body;
    page.resize(total);
    got = file.readAt(at, page.data(), total, &error);
    if (got < 0) return where + " cannot be read: " + error;
    if (static_cast<size_t>(got) < total) return where + " is cut short";
    const uint32_t stored = le32(page.data() + 22);
    std::memset(page.data() + 22, 0, 4);
    if (crcOf(page) != stored) return where + " fails its checksum";
    const uint32_t stream = le32(page.data() + 14);
    const uint32_t number = le32(page.data() + 18);
    const auto known = nextPage.find(stream);
    if (known != nextPage.end() && number != known->second) {
      return where + " is numbered " + std::to_string(number) + " where " + std::to_string(known->second) +
             " belongs: pages are missing";
    }
    nextPage[stream] = number + 1;
    const auto granule = static_cast<int64_t>(le64(page.data() + 6));
    if (granule >= 0) {
      granules[0] = granules[1];
      granules[1] = granule;
    }
    at += total;
  }
  if (lastPageStart) *lastPageStart = granules[0];
  return "";
}

}  // namespace kestrum
