#pragma once
// The host's configuration, About, Test and information entry points.
#include <cstddef>
#include <string>

namespace kestrum {

// Three lines, each ended by a line break: the library's name, the credits, the library versions.
std::string aboutText();
// The window toolkit and its version, as the About box names it (", FLTK 1.03" with FLTK).
std::string toolkitVersionText();

// The configuration entry point: shows the configuration window until it is closed, then
// saves the settings. Returns 0.
int runConfiguration();

constexpr size_t kInformationRecordSize = 1156;
// Writes the whole information record of CD_About: exactly kInformationRecordSize bytes.
void fillInformationRecord(unsigned char* record);

}  // namespace kestrum
