#pragma once
// The text Windows gives for an error code (GetLastError), without the trailing full stop
// and line break, or "Windows error N" when it has none.
#include <string>

namespace kestrum {

std::string systemErrorText(unsigned long code);

}  // namespace kestrum
