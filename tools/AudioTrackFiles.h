#pragma once
// Audio tracks a cue sheet keeps as audio files (FILE "Track 02.flac" WAVE), as the commands
// meet them: hashed, verified and decompressed as the raw tracks they stand for, decoded by
// the same source the plug-in reads them with.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::cli {

// The raw track an audio file stands for: its name less its extension, + ".bin"
// ("Game (Track 02).flac" gives "Game (Track 02).bin").
std::string rawTrackNameOf(const std::string& audioFile);

// The sheet's text with each FILE line of an audio file naming its raw track, type BINARY;
// every other line as it was, its line end included.
std::string sheetWithRawTracks(const std::string& sheetText);

// The sheet's text with each FILE line that newLine answers for (given the name and the type
// the line gives) replaced by its answer, its indent and line end kept.
std::string sheetWithFileLines(
    const std::string& sheetText,
    const std::function<std::optional<std::string>(const std::string& name, const std::string& type)>& newLine);

// For each file of a cue sheet, in its order: true when every track that starts in it is an
// audio track (and one does), so that it can be kept as an audio file.
std::vector<bool> audioOnlyFiles(const std::string& sheetName, const std::string& sheetText);

// A disc's own sheet that compress --audio flac --delete-source rewrote to name FLAC files
// begins with this line; decompress then restores that sheet itself to name the raw files.
inline constexpr const char* kFlacSheetMarker = "REM KESTRUM RAW TRACKS KEPT AS FLAC";
// The sheet's text with the marker line first (with the sheet's own line ends).
std::string withFlacMarker(const std::string& sheetText);
// True when the sheet begins with the marker; the text without it in unmarked.
bool hasFlacMarker(const std::string& sheetText, std::string* unmarked = nullptr);

// The sheet decompress writes beside a sheet of audio files: "NAME (bin).cue".
std::string rawTrackSheetNameOf(const std::string& sheetName);

}  // namespace kestrum::cli
