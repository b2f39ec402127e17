#pragma once
// The options of kestrum, declared as one table (CommandOptions.cpp), and the operands left.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::cli {

struct CommandOptions {
  bool verbose = false;       // -v, --verbose
  bool force = false;         // --force
  bool deleteSource = false;  // --delete-source
  bool quiet = false;         // -q, --quiet
  bool json = false;          // --json
  std::string format;         // --format, -f
  unsigned threads = 1;       // --threads, -j (default: every core)
  uint32_t sampleSectors = 4500;  // --sectors
  std::string datName;        // --dat
  std::string audio;          // --audio
  std::string codecs;         // --codecs
  std::string parentName;     // --parent
  std::string outputFolder;   // --output, -o
  unsigned jobs = 0;          // --jobs: discs at once; 0 until given (then the command's default)
  std::string hunkFrames;     // --hunk-frames
  bool hunkFramesGiven = false;
  std::vector<std::string> operands;  // the command, then its files
};

// What the command line asks for, read in order: the first of help, version or a usage
// error ends the reading.
struct ParsedCommandLine {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  std::string error;  // with usageError
  CommandOptions options;
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace kestrum::cli
