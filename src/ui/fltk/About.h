#pragma once
// The host's About, Test and information entry points.
#include <cstddef>
#include <string>

namespace kestrum {

// Three lines, each ended by a line break: the library's name, the credits, the library versions.
std::string aboutText();

constexpr size_t kInformationRecordSize = 1156;
// Writes the whole information record of CD_About: exactly kInformationRecordSize bytes.
void fillInformationRecord(unsigned char* record);

}  // namespace kestrum
