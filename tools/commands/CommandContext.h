#pragma once
// What every command is given besides its operands: the terminal it reports progress on and
// whether existing outputs may be replaced (--force), and how it reports (--quiet, --json).
#include <string>
#include <vector>

#include "commands/OutputMode.h"

namespace kestrum::cli {

class TerminalDialogs;

struct CommandContext {
  TerminalDialogs& terminal;
  bool replaceOutputs = false;  // --force
  std::string outputFolder;     // --output: where outputs go instead of beside their inputs
  unsigned jobs = 1;            // --jobs: discs done at once
  OutputMode mode;              // --quiet, --json

  // Where an output named after input goes: beside it, or in the output folder.
  std::string outputPath(const std::string& input) const;

  // The first of the outputs that exists already and may not be replaced; empty when none.
  std::string keptOutput(const std::vector<std::string>& outputs) const;
};

// "OUTPUT exists already; it is kept (--force replaces it)" as a failure of subject.
int outputKept(const std::string& subject, const std::string& output);

}  // namespace kestrum::cli
