/*
 * Checks a host's three time bytes and builds a CDTime only once they pass.
 */
#include "plugin/HostArguments.h"

namespace kestrum {

namespace {

std::optional<CDTime> timeOf(unsigned minute, unsigned second, unsigned frame) {
  // The minute has no bound here: plain 255:59:74 passes, so a caller must still compare the time
  // with the disc's length.
  if (second >= 60 || frame >= kFramesPerSecond) return std::nullopt;
  return CDTime(static_cast<uint8_t>(minute), static_cast<uint8_t>(second), static_cast<uint8_t>(frame));
}

}  // namespace

std::optional<CDTime> bcdTimeArgument(const unsigned char* time) {
  if (!time || !isBCD(time[0]) || !isBCD(time[1]) || !isBCD(time[2])) return std::nullopt;
  return timeOf(fromBCD(time[0]), fromBCD(time[1]), fromBCD(time[2]));
}

std::optional<CDTime> plainTimeArgument(const unsigned char* time) {
  if (!time) return std::nullopt;
  return timeOf(time[0], time[1], time[2]);
}

}  // namespace kestrum
