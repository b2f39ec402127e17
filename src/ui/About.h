#pragma once
// The host's configuration, About, Test and information entry points.
#include <cstddef>
#include <string>

namespace kestrum {

// Three lines, each ended by a line break: the plug-in's name, version and commit; the credits;
// the libraries linked (and SDL2 as loaded) with their versions.
std::string aboutText();
// The window toolkit and its version, as the About box names it (", FLTK 1.3.8"; empty on
// Windows, whose windows need none).
std::string toolkitVersionText();

// The configuration entry point: shows the configuration window until it is closed, then
// saves the settings. Returns 0.
int runConfiguration();

constexpr size_t kInformationRecordSize = 1156;
// Writes the whole information record of CD_About: exactly kInformationRecordSize bytes.
void fillInformationRecord(unsigned char* record);

}  // namespace kestrum
