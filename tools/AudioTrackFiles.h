#pragma once
// Audio tracks a cue sheet keeps as audio files (FILE "Track 02.flac" WAVE), as the commands
// meet them: hashed, verified and decompressed as the raw tracks they stand for, decoded by
// the same source the plug-in reads them with.
#include <string>

namespace kestrum::cli {

// The raw track an audio file stands for: its name less its extension, + ".bin"
// ("Game (Track 02).flac" gives "Game (Track 02).bin").
std::string rawTrackNameOf(const std::string& audioFile);

// The sheet's text with each FILE line of an audio file naming its raw track, type BINARY;
// every other line as it was, its line end included.
std::string sheetWithRawTracks(const std::string& sheetText);

// The sheet decompress writes beside a sheet of audio files: "NAME (bin).cue".
std::string rawTrackSheetNameOf(const std::string& sheetName);

}  // namespace kestrum::cli
