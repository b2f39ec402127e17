#pragma once
// How the configuration window reads the numbers it shows from the settings' text.
#include <cctype>
#include <sstream>
#include <string>

namespace kestrum {

// 445 sectors of 2352 bytes make a megabyte (1,046,640 bytes) of cache.
constexpr int kSectorsPerMegabyte = 445;

// A decimal number, or 0 when the text does not start with one.
inline double leadingNumber(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  if (!(in >> value)) return 0;
  return value;
}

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
