#pragma once
// The kestrum command run in a folder, as a user types it there.
#include <string>

#include "support/Fixtures.h"

namespace kestrum::test {

struct Ran {
  int status = -1;
  std::string out;  // standard output and error together
};

inline Ran kestrum(const std::string& folder, const std::string& arguments) {
  const std::string text =
      commandOutput("cd '" + folder + "' && '" + std::string(KESTRUM_TOOL) + "' " + arguments + " 2>&1; echo \"rc=$?\"");
  const size_t at = text.rfind("rc=");
  return Ran{std::stoi(text.substr(at + 3)), text.substr(0, at)};
}

}  // namespace kestrum::test
