#pragma once
// info of a disc opened whole, as the plug-in opens it: for cue sheets that keep
// audio tracks as audio files, which only the disc's own sources read.
#include <cstddef>
#include <string>

#include "TerminalDialogs.h"

namespace kestrum::cli {

// True when the cue sheet names a file as an audio file (its FILE type WAVE, FLAC, ...).
bool sheetNamesAudioFiles(const std::string& sheetName);

// The kind, files, tracks and track files of the disc, as `kestrum info` prints them; the
// exit status.
int printDiscInfo(const std::string& name);

}  // namespace kestrum::cli
