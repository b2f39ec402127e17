/*
 * Generates sectors whose content can be predicted from a number, and runs shell commands under a
 * time limit. Pattern sectors carry their index in the first four bytes, which patternIndex reads
 * back; audio sectors hold a ramp and its negative.
 */
#include "support/Fixtures.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

namespace kestrum::test {

std::vector<uint8_t> patternSector(uint32_t index) {
  std::vector<uint8_t> s(2352);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>((index * 7 + i) & 0xFF);
  // Must follow the fill, which it overwrites. The fill alone repeats every 256 sectors, so these
  // four bytes tell sector 0 from sector 256.
  for (int b = 0; b < 4; ++b) s[b] = static_cast<uint8_t>(index >> (8 * b));
  return s;
}

std::vector<uint8_t> patternImage(uint32_t count, uint32_t firstIndex) {
  std::vector<uint8_t> image;
  image.reserve(size_t{count} * 2352);
  for (uint32_t i = 0; i < count; ++i) {
    const auto s = patternSector(firstIndex + i);
    image.insert(image.end(), s.begin(), s.end());
  }
  return image;
}

uint32_t patternIndex(const uint8_t* sector) {
  return uint32_t{sector[0]} | uint32_t{sector[1]} << 8 | uint32_t{sector[2]} << 16 | uint32_t{sector[3]} << 24;
}

std::vector<uint8_t> audioSector(int16_t value) {
  std::vector<uint8_t> s(2352);
  for (size_t n = 0; n < 588; ++n) {
    // The sum wraps as a 16-bit sample: value 32767 gives 32767 at n = 0 and -32768 at n = 1.
    const int16_t left = static_cast<int16_t>(value + static_cast<int16_t>(n));
    const int16_t right = static_cast<int16_t>(-left);
    s[n * 4 + 0] = static_cast<uint8_t>(left & 0xFF);
    s[n * 4 + 1] = static_cast<uint8_t>((left >> 8) & 0xFF);
    s[n * 4 + 2] = static_cast<uint8_t>(right & 0xFF);
    s[n * 4 + 3] = static_cast<uint8_t>((right >> 8) & 0xFF);
  }
  return s;
}

std::string commandOutput(const std::string& command, int timeoutSeconds) {
  // Run under timeout(1), which ends the command's whole process group, so that a command that
  // never finishes is a failure that says so within a minute instead of a test that hangs.
  std::string quoted;
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes it'\''s.
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string bounded = "timeout -k 5 " + std::to_string(timeoutSeconds) + " sh -c '" + quoted + "'";
  std::string output;
  FILE* pipe = ::popen(bounded.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // timeout exits with 124 when the limit passed; 137 is 128 + 9, the status when the KILL sent 5
  // seconds later was needed. Other statuses, a failing command's included, just return the
  // output.
  if (status != -1 && WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137))
    throw std::runtime_error("the command did not finish within " + std::to_string(timeoutSeconds) +
                             " s and was stopped: " + command + "\nwhat it printed: " + output);
  return output;
}

}  // namespace kestrum::test
