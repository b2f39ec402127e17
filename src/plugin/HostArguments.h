#pragma once
// The disc times a host hands the exports, as three bytes of minute, second and frame. A time
// is taken only where the bytes name one: a null pointer, a byte that is not BCD (0x1A is no
// 20; BCD times only), a second of 60 or more or a frame of 75 or more names none, and the
// export answers failure without reading or playing anything (0:02:75 is not 0:03:00).
#include <optional>

#include "base/CDTime.h"

namespace kestrum {

std::optional<CDTime> bcdTimeArgument(const unsigned char* time);
std::optional<CDTime> plainTimeArgument(const unsigned char* time);

}  // namespace kestrum
