#pragma once
// info and verify of a disc opened whole, as the plug-in opens it: for cue sheets that keep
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

// Every sector of an audio file decoded once; each damaged run reported with its sectors.
// The exit status (130 when interrupted).
int verifyAudioFile(const std::string& name, TerminalDialogs& terminal);

// The disc opened whole (its track list from the sheet): "NAME: F files, T tracks, no damage
// found", or the error; the exit status.
int verifyDisc(const std::string& name, size_t files);

}  // namespace kestrum::cli
