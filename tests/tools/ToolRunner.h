#pragma once
// The kestrum command run as a user runs it, in a folder, its output captured.
#include <string>
#include <vector>

namespace kestrum::test {

struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs kestrum (KESTRUM_TOOL) with args in folder; stdout and stderr are files, not a terminal.
ToolRun runKestrum(const std::vector<std::string>& args, const std::string& folder);

// Runs a shell command; its exit status.
int shell(const std::string& command);

// Writes a Redump-style DAT from the files' real hashes, computed by Python's own zlib and
// hashlib (not by the code under test). Each game is its name and its files; a file given as
// "path=name" is listed under that name.
struct DatGameFiles {
  std::string name;
  std::vector<std::string> files;
};
void writeDat(const std::string& datName, const std::vector<DatGameFiles>& games);

}  // namespace kestrum::test
