#pragma once
// A command-line program's arguments and output in UTF-8, as every name is inside. POSIX
// systems hand the program its bytes as they are; Windows is asked for the wide command line
// (GetCommandLineW), so that a name outside the ANSI code page reaches the program whole, and
// its console is told to show UTF-8.
#include <string>
#include <vector>

namespace kestrum {

// The arguments after the program's name.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace kestrum
