/*
 * Writes and reads ECM streams: a signature, records of a header and its payload, an end marker
 * and a checksum of the original bytes. The encoder gathers neighbouring items of one type into
 * runs and leaves out the sector bytes that the decoder can rebuild. The decoder is a state
 * machine that goes from header to payload and back until the end marker, and it can stop wherever
 * input runs short and resume on the next call. Its read position moves only past what has been
 * fully consumed.
 */
#include "codec/Ecm.h"

#include <cstring>

#include "base/ByteOrder.h"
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
    // Compared with the room left, since used_ + size could wrap; used_ never exceeds capacity_,
    // so the subtraction cannot.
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
  // For type 1 and n = 100, the low five bits are 4, giving 4 << 2 | 1 | 0x80 = 0x91; the
  // remaining 100 >> 5 = 3 follows as 0x03.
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

// count must be at least 1, as the header stores count - 1. A Mode 1 sector keeps only its three
// address bytes and 2048 data bytes. A Mode 2 item starts at the subheader, whose first four bytes
// are skipped because the decoder copies them from the next four.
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
  uint8_t bytes[4];
  putLe32(bytes, edc);
  w.put(bytes, 4);
}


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
      // Nothing is copied yet: pos advances by exactly one item, so a run is contiguous in the
      // input and its start and count describe it.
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
  // Capacity on entry, bytes written on return; after an overflow it counts just the puts that
  // fitted.
  outSize = w.used();
  return w.overflow() ? 1 : 0;
}

int EcmDecode(uint32_t inSize, uint8_t* out, uint32_t& outSize, const uint8_t* in) {
  EcmStreamDecoder decoder;
  decoder.start(out, outSize);
  const int code = decoder.decode(in, inSize, true);
  outSize = decoder.produced();
  return code;
}

void EcmStreamDecoder::start(uint8_t* out, uint32_t capacity) {
  out_ = out;
  capacity_ = capacity;
  inPos_ = outPos_ = edc_ = remaining_ = 0;
  type_ = 0;
  phase_ = Phase::signature;
  status_ = kRunning;
}

// in points at the start of the whole stream on every call, and available counts from there, so it
// must not shrink between calls. Short input returns kRunning, or an error when final says no more
// will come. Once the status is set, further calls return it without reading.
int EcmStreamDecoder::decode(const uint8_t* in, uint32_t available, bool final) {
  while (status_ == kRunning) {
    switch (phase_) {
      case Phase::signature:
        if (available < 4) return final ? fail(1) : kRunning;
        if (std::memcmp(in, kSignature, 4) != 0) return fail(1);
        inPos_ = 4;
        phase_ = Phase::header;
        break;

      case Phase::header: {
        // Parsed through a local position: if the header is cut off, inPos_ still points at its
        // first byte and the next call reads it again whole.
        uint32_t pos = inPos_;
        if (pos >= available) return final ? fail(2) : kRunning;
        uint8_t c = in[pos++];
        const uint8_t type = c & 3;
        uint32_t n = (c >> 2) & 31;
        for (int shift = 5; c & 0x80; shift += 7) {
          // A header longer than five bytes cannot come from the encoder.
          if (shift > 26) return fail(2);
          if (pos >= available) return final ? fail(2) : kRunning;
          c = in[pos++];
          n |= uint32_t(c & 0x7F) << shift;
        }
        if (n == kEndMarkerN) {
          if (available - pos < 4) return final ? fail(3) : kRunning;
          uint8_t expected[4];
          putLe32(expected, edc_);
          inPos_ = pos + 4;
          status_ = std::memcmp(in + pos, expected, 4) == 0 ? 0 : 4;
          return status_;
        }
        // The end marker is already handled, so remaining_ is at most 0x7FFFFFFF.
        if (n >= 0x7FFFFFFFu) return fail(5);
        inPos_ = pos;
        type_ = type;
        remaining_ = n + 1;
        phase_ = type == sectorLiteral ? Phase::literal : Phase::items;
        break;
      }

      case Phase::literal: {
        // Literals are taken as they come: with 100 remaining and 40 available, 40 are copied and
        // 60 wait for the next call.
        uint32_t count = remaining_ < available - inPos_ ? remaining_ : available - inPos_;
        if (count > capacity_ - outPos_) return fail(6);
        std::memcpy(out_ + outPos_, in + inPos_, count);
        edc_ = computeEdc(edc_, in + inPos_, count);
        inPos_ += count;
        outPos_ += count;
        remaining_ -= count;
        if (remaining_ != 0) return final ? fail(2) : kRunning;
        phase_ = Phase::header;
        break;
      }

      case Phase::items: {
        const auto type = static_cast<SectorType>(type_);
        const uint32_t payload = type == sectorMode1 ? 3 + 2048 : type == sectorMode2Form1 ? 2052 : 2328;
        const uint32_t itemSize = type == sectorMode1 ? 2352 : kMode2ItemSize;
        for (; remaining_ != 0; --remaining_) {
          // Items are decoded whole or not at all. The counters move after each one, so a return
          // here resumes at the same item.
          if (available - inPos_ < payload) return final ? fail(2) : kRunning;
          if (itemSize > capacity_ - outPos_) return fail(6);
          const uint8_t* p = in + inPos_;
          uint8_t* sector = sector_;
          std::memset(sector, 0, 16);
          // Byte 0 and byte 11 stay zero around the ten 0xFF bytes, which makes the sync pattern
          // of a raw CD sector.
          std::memset(sector + 1, 0xFF, 10);
          if (type == sectorMode1) {
            sector[15] = 0x01;
            std::memcpy(sector + 12, p, 3);
            std::memcpy(sector + 16, p + 3, 2048);
            std::memset(sector + 2064, 0, 2352 - 2064);
          } else {
            sector[15] = 0x02;
            std::memcpy(sector + 20, p, payload);
            std::memcpy(sector + 16, sector + 20, 4);
            // sector_ is reused from item to item, so what the payload does not cover is cleared
            // of the previous item's bytes.
            std::memset(sector + 20 + payload, 0, 2352 - 20 - payload);
          }
          const uint32_t itemEdc = regenerateItem(sector, type);
          const uint8_t* item = type == sectorMode1 ? sector : sector + 16;
          std::memcpy(out_ + outPos_, item, itemSize);
          // The block checksum continued over the item, from the item's own EDC.
          edc_ = (type == sectorMode1 ? edcSkip2352(edc_) : edcSkip2336(edc_)) ^ itemEdc;
          inPos_ += payload;
          outPos_ += itemSize;
        }
        phase_ = Phase::header;
        break;
      }
    }
  }
  return status_;
}

}  // namespace kestrum
