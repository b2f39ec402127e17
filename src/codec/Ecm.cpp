#include "codec/Ecm.h"

#include <cstring>

#include "codec/EcmSector.h"

namespace kestrum {

namespace {

constexpr uint8_t kSignature[4] = {0x45, 0x43, 0x4D, 0x00};
constexpr uint32_t kEndMarkerN = 0xFFFFFFFFu;

// Appends to a buffer of fixed capacity; once something did not fit, nothing more is written.
class BoundedWriter {
 public:
  BoundedWriter(uint8_t* out, uint32_t capacity) : out_(out), capacity_(capacity) {}

  void put(const uint8_t* data, uint32_t size) {
    if (overflow_ || size > capacity_ - used_) {
      overflow_ = true;
      return;
    }
    std::memcpy(out_ + used_, data, size);
    used_ += size;
  }
  void put(uint8_t byte) { put(&byte, 1); }

  uint32_t used() const { return used_; }
  bool overflow() const { return overflow_; }

 private:
  uint8_t* out_;
  uint32_t capacity_;
  uint32_t used_ = 0;
  bool overflow_ = false;
};

// Type in bits 0-1, n = count - 1 in the rest: five bits, then seven per byte.
void writeRecordHeader(BoundedWriter& w, SectorType type, uint32_t n) {
  w.put(static_cast<uint8_t>(type | (n & 31) << 2 | (n >= 32 ? 0x80 : 0)));
  n >>= 5;
  while (n != 0) {
    w.put(static_cast<uint8_t>((n & 0x7F) | (n >= 128 ? 0x80 : 0)));
    n >>= 7;
  }
}

uint32_t itemLength(SectorType type) {
  switch (type) {
    case sectorLiteral: return 1;
    case sectorMode1: return 2352;
    default: return kMode2ItemSize;
  }
}

void flushRun(BoundedWriter& w, SectorType type, const uint8_t* start, uint32_t count) {
  writeRecordHeader(w, type, count - 1);
  if (type == sectorLiteral) {
    w.put(start, count);
    return;
  }
  const uint32_t step = itemLength(type);
  for (uint32_t i = 0; i < count; ++i, start += step) {
    switch (type) {
      case sectorMode1:
        w.put(start + 12, 3);
        w.put(start + 16, 2048);
        break;
      case sectorMode2Form1:
        w.put(start + 4, 2052);
        break;
      default:
        w.put(start + 4, 2328);
        break;
    }
  }
}

void putChecksum(BoundedWriter& w, uint32_t edc) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(edc), static_cast<uint8_t>(edc >> 8),
                            static_cast<uint8_t>(edc >> 16), static_cast<uint8_t>(edc >> 24)};
  w.put(bytes, 4);
}

class Reader {
 public:
  Reader(const uint8_t* in, uint32_t size) : in_(in), size_(size) {}
  bool get(uint8_t& byte) {
    if (pos_ >= size_) return false;
    byte = in_[pos_++];
    return true;
  }
  bool get(uint8_t* dest, uint32_t count) {
    if (count > size_ - pos_) return false;
    std::memcpy(dest, in_ + pos_, count);
    pos_ += count;
    return true;
  }

 private:
  const uint8_t* in_;
  uint32_t size_;
  uint32_t pos_ = 0;
};

}  // namespace

int EcmEncode(uint32_t inSize, uint8_t* out, uint32_t& outSize, const uint8_t* in) {
  BoundedWriter w(out, outSize);
  w.put(kSignature, 4);

  SectorType runType = sectorLiteral;
  const uint8_t* runStart = in;
  uint32_t runCount = 0;
  uint32_t pos = 0;
  SlidingEdc windows;
  while (pos < inSize && !w.overflow()) {
    const uint32_t left = inSize - pos;
    const SectorType type =
        left < kMode2ItemSize ? sectorLiteral : detectSectorType(in + pos, left >= 2352, windows);
    if (runCount != 0 && type == runType) {
      ++runCount;
    } else {
      if (runCount != 0) flushRun(w, runType, runStart, runCount);
      runType = type;
      runStart = in + pos;
      runCount = 1;
    }
    pos += itemLength(type);
  }
  if (runCount != 0) flushRun(w, runType, runStart, runCount);

  writeRecordHeader(w, sectorLiteral, kEndMarkerN);
  putChecksum(w, computeEdc(0, in, inSize));
  outSize = w.used();
  return w.overflow() ? 1 : 0;
}

int EcmDecode(uint32_t inSize, uint8_t* out, uint32_t& outSize, const uint8_t* in) {
  Reader r(in, inSize);
  BoundedWriter w(out, outSize);
  uint32_t edc = 0;
  auto emit = [&](const uint8_t* data, uint32_t size) {
    w.put(data, size);
    edc = computeEdc(edc, data, size);
    return !w.overflow();
  };
  auto fail = [&](int code) {
    outSize = w.used();
    return code;
  };

  uint8_t signature[4];
  if (!r.get(signature, 4) || std::memcmp(signature, kSignature, 4) != 0) return fail(1);

  uint8_t sector[2352];
  uint8_t literal[4096];
  for (;;) {
    uint8_t c;
    if (!r.get(c)) return fail(2);
    const SectorType type = static_cast<SectorType>(c & 3);
    uint32_t n = (c >> 2) & 31;
    for (int shift = 5; c & 0x80; shift += 7) {
      // A header longer than five bytes cannot come from the encoder.
      if (shift > 26 || !r.get(c)) return fail(2);
      n |= uint32_t(c & 0x7F) << shift;
    }

    if (n == kEndMarkerN) {
      uint8_t stored[4];
      if (!r.get(stored, 4)) return fail(3);
      const uint8_t expected[4] = {static_cast<uint8_t>(edc), static_cast<uint8_t>(edc >> 8),
                                   static_cast<uint8_t>(edc >> 16), static_cast<uint8_t>(edc >> 24)};
      outSize = w.used();
      return std::memcmp(stored, expected, 4) == 0 ? 0 : 4;
    }
    if (n >= 0x7FFFFFFFu) return fail(5);
    uint32_t count = n + 1;

    if (type == sectorLiteral) {
      while (count != 0) {
        const uint32_t chunk = count < sizeof literal ? count : uint32_t(sizeof literal);
        if (!r.get(literal, chunk)) return fail(2);
        if (!emit(literal, chunk)) return fail(6);
        count -= chunk;
      }
      continue;
    }

    for (; count != 0; --count) {
      std::memset(sector, 0, sizeof sector);
      std::memset(sector + 1, 0xFF, 10);
      switch (type) {
        case sectorMode1:
          sector[15] = 0x01;
          if (!r.get(sector + 12, 3) || !r.get(sector + 16, 2048)) return fail(2);
          regenerateSector(sector, sectorMode1);
          if (!emit(sector, 2352)) return fail(6);
          break;
        case sectorMode2Form1:
        case sectorMode2Form2:
          sector[15] = 0x02;
          if (!r.get(sector + 20, type == sectorMode2Form1 ? 2052 : 2328)) return fail(2);
          std::memcpy(sector + 16, sector + 20, 4);
          regenerateSector(sector, type);
          if (!emit(sector + 16, kMode2ItemSize)) return fail(6);
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace kestrum
