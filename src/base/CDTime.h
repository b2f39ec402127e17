#pragma once
// A disc time: minute/second/frame, absolute byte offset and absolute frame,
// each filled in from the others on demand. 75 frames a second, 2352 bytes a frame,
// counted from 00:00:00 (no hidden lead-in).
#include <cstdint>
#include <iosfwd>
#include <string>

namespace kestrum {

enum TimeType : uint8_t { msfType = 1, absByteType = 2, absFrameType = 4 };

enum MSFFormat : uint32_t { msfBinary = 0, fsmBinary = 1, fsmBCD = 2, msfBCD = 3 };

constexpr uint32_t kSectorSize = 2352;
constexpr uint32_t kFramesPerSecond = 75;
constexpr uint32_t kFramesPerMinute = 4500;
constexpr uint32_t kBytesPerSecond = 176400;
constexpr uint32_t kBytesPerMinute = 10584000;
constexpr uint32_t kLeadInFrames = 150;
// The largest image disc times can address: its length, the first time after it, must
// still be a time of minute, second and frame (at most 255:59:74).
constexpr uint64_t kMaxImageBytes = uint64_t{256 * kFramesPerMinute - 1 - kLeadInFrames} * kSectorSize;

inline uint8_t toBCD(uint8_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
inline bool isBCD(uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }
inline uint8_t fromBCD(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

class CDTime {
 public:
  CDTime() = default;
  CDTime(uint8_t m, uint8_t s, uint8_t f);  // MSF construction, converted
  CDTime(uint32_t value, uint8_t kind);     // absByteType or absFrameType; other kinds: not set

  static CDTime fromFrames(uint32_t frames) { return CDTime(frames, absFrameType); }

  void convert();

  CDTime operator+(const CDTime& o) const;
  CDTime operator-(const CDTime& o) const;
  bool operator<(const CDTime& o) const { return absoluteByte < o.absoluteByte; }
  bool operator<=(const CDTime& o) const { return absoluteByte <= o.absoluteByte; }
  bool operator>(const CDTime& o) const { return absoluteByte > o.absoluteByte; }
  bool operator>=(const CDTime& o) const { return absoluteByte >= o.absoluteByte; }
  bool operator==(const CDTime& o) const { return absoluteByte == o.absoluteByte; }
  bool operator!=(const CDTime& o) const { return absoluteByte != o.absoluteByte; }

  const uint8_t* getMSFbuf(MSFFormat format);

  bool isSet() const { return validTypes != 0; }
  uint8_t getMinute() const { return minute; }
  uint8_t getSecond() const { return second; }
  uint8_t getFrame() const { return frame; }
  uint32_t getAbsoluteByte() const { return absoluteByte; }
  uint32_t getAbsoluteFrame() const { return absoluteFrame; }

  // "mm:ss:ff", two zero-padded digits each.
  std::string msfText() const;

 private:
  friend std::ostream& operator<<(std::ostream& os, const CDTime& t);

  uint8_t validTypes = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t frame = 0;
  uint32_t absoluteByte = 0;
  uint32_t absoluteFrame = 0;
  uint8_t msfBuffer[3] = {0, 0, 0};
};

// The lead-in: disc time 00:02:00, where an image file's first sector lies.
inline CDTime leadIn() { return CDTime::fromFrames(kLeadInFrames); }
inline CDTime oneFrame() { return CDTime::fromFrames(1); }

std::ostream& operator<<(std::ostream& os, const CDTime& t);

}  // namespace kestrum
