#pragma once
// How the configuration window reads the cache size and the automatic image from the settings.
#include <cctype>
#include <string>

namespace kestrum {

// 445 sectors of 2352 bytes make a megabyte (1,046,640 bytes) of cache.
constexpr int kSectorsPerMegabyte = 445;

// Optional sign then digits; no digits gives 0.
inline long long leadingInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (value > 100000000000000LL) break;  // far beyond any cache; keeps the sum in range
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// What the "Autorun image:" label shows for the value of "autorun".
inline std::string autorunDisplayText(const std::string& autorun) {
  return autorun.empty() ? "no image selected" : autorun;
}

}  // namespace kestrum
