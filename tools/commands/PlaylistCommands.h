#pragma once
// Playlists (.m3u) on the command line: info, verify and hash take every disc a playlist
// names, one block each; compress compresses each disc and writes a playlist of the new
// files; m3u writes a playlist for each game of several discs in a folder.
#include <functional>
#include <string>
#include <vector>

#include "commands/CommandContext.h"
#include "commands/CommandOptions.h"

namespace kestrum::cli {

bool anyPlaylist(const std::vector<std::string>& operands);

// Runs command on name, or on each disc of name when it is a playlist, each block headed by
// "Disc N of PLAYLIST: FILE"; the first failing status (130 at once when interrupted).
int forEachDisc(const std::string& name, const std::function<int(const std::string& disc)>& command);

// The discs of a playlist's name, or the name itself when it is not a playlist; false (the
// error shown) when the playlist cannot be read.
bool discsOfPlaylist(const std::string& name, std::vector<std::string>& discs);

// compress with playlists among the operands: each playlist's discs compressed together, then
// "PLAYLIST (FORMAT).m3u" written beside it, naming the new files; the playlist is kept as
// it is, also with --delete-source.
int compressWithPlaylists(const CommandOptions& options, const std::vector<std::string>& operands,
                          const CommandContext& context);

// m3u FOLDER...: a playlist for each game of several discs named as Redump names them.
int m3uCommand(const std::vector<std::string>& folders, const CommandContext& context);

}  // namespace kestrum::cli
