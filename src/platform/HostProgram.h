#pragma once
// Which program loaded the plug-in, and ending it when the user asks to.
#include <string>

namespace kestrum {

// The lower-case base name of the host's executable without extension ("epsxe" when the
// executable cannot be found).
std::string hostProgramName();
// Steps applied to a full executable path: drive letter, folders and extension removed,
// lower-cased. E:\Games\ePSXe.exe gives "epsxe"; /usr/bin/PCSX gives "pcsx".
std::string programNameFromPath(const std::string& path);
// The full file name of the running program's executable; empty when the system cannot say.
std::string executablePath();

// Ends the host process at once with exit code 0 (the user declined to pick an image).
[[noreturn]] void endHostProcess();

}  // namespace kestrum
