/*
 * Keeps one time in three forms, with validTypes recording which are filled in. The constructors
 * set one form and convert() derives the rest, so arithmetic and comparison can work on
 * absoluteByte alone. A default-constructed time has no form set, and convert() throws on it.
 */
#include "base/CDTime.h"

#include <cstdio>
#include <ostream>

#include "base/Exception.h"

namespace kestrum {

CDTime::CDTime(uint8_t m, uint8_t s, uint8_t f) : validTypes(msfType), minute(m), second(s), frame(f) {
  convert();
}

CDTime::CDTime(uint32_t value, uint8_t kind) {
  if (kind == absByteType) {
    absoluteByte = value;
  } else if (kind == absFrameType) {
    absoluteFrame = value;
  } else {
    return;
  }
  validTypes = kind;
  convert();
}

void CDTime::convert() {
  if (validTypes == 0) throwError(site::timeNotSet, "Cannot perform time conversion");
  if (validTypes & msfType) {
    // Example: 00:02:00 is 2 x 75 = 150 frames, and 150 x 2352 = 352800 bytes.
    const uint32_t t = minute * kFramesPerMinute + second * kFramesPerSecond + frame;
    if (!(validTypes & absByteType)) absoluteByte = t * kSectorSize;
    if (!(validTypes & absFrameType)) absoluteFrame = t;
  } else if (validTypes & absByteType) {
    // minute has eight bits, so the offset must stay below 256 minutes.
    minute = static_cast<uint8_t>(absoluteByte / kBytesPerMinute);
    const uint32_t r = absoluteByte - minute * kBytesPerMinute;
    second = static_cast<uint8_t>(r / kBytesPerSecond);
    // A partial sector is dropped here but stays in absoluteByte: 355000 bytes give 00:02:00 and
    // frame 150.
    frame = static_cast<uint8_t>((absoluteByte - (minute * 60u + second) * kBytesPerSecond) / kSectorSize);
    if (!(validTypes & absFrameType)) absoluteFrame = absoluteByte / kSectorSize;
  } else if (validTypes & absFrameType) {
    minute = static_cast<uint8_t>(absoluteFrame / kFramesPerMinute);
    second = static_cast<uint8_t>((absoluteFrame - minute * kFramesPerMinute) / kFramesPerSecond);
    frame = static_cast<uint8_t>(absoluteFrame - minute * kFramesPerMinute - second * kFramesPerSecond);
    absoluteByte = absoluteFrame * kSectorSize;
  } else {
    throwError(site::unknownTimeType, "Unknown conversion type");
  }
  // With all three bits set, another convert() changes nothing.
  validTypes |= 7;
}

CDTime CDTime::operator+(const CDTime& o) const { return CDTime(absoluteByte + o.absoluteByte, absByteType); }

// o must not be later than this time, since the unsigned difference would wrap.
CDTime CDTime::operator-(const CDTime& o) const { return CDTime(absoluteByte - o.absoluteByte, absByteType); }

// Returns the object's own buffer, which the next call overwrites. Example: 12:34:56 as fsmBCD
// gives the bytes 56 34 12 in hex.
const uint8_t* CDTime::getMSFbuf(MSFFormat format) {
  const bool bcd = format == fsmBCD || format == msfBCD;
  const bool minuteFirst = format == msfBinary || format == msfBCD;
  const uint8_t m = bcd ? toBCD(minute) : minute;
  const uint8_t s = bcd ? toBCD(second) : second;
  const uint8_t f = bcd ? toBCD(frame) : frame;
  msfBuffer[0] = minuteFirst ? m : f;
  msfBuffer[1] = s;
  msfBuffer[2] = minuteFirst ? f : m;
  return msfBuffer;
}

std::string CDTime::msfText() const {
  // The longest text, 255:255:255, takes 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned{minute}, unsigned{second}, unsigned{frame});
  return text;
}

std::ostream& operator<<(std::ostream& os, const CDTime& t) {
  if (t.validTypes == 0) return os << "Time not set" << '\n';
  if (t.validTypes & msfType) os << "MSF: " << t.msfText() << '\n';
  if (t.validTypes & absByteType) os << "Absolute byte: " << t.absoluteByte << '\n';
  if (t.validTypes & absFrameType) os << "Absolute frame: " << t.absoluteFrame << '\n';
  return os;
}

}  // namespace kestrum
