#pragma once
// Playlists (.m3u): the discs of a game of several discs, one image per line. Paths are
// relative to the playlist's folder or absolute; lines starting with '#' and empty lines are
// skipped; UTF-8 with or without a byte order mark, CR LF or LF. Any image kind may be named
// but another playlist.
#include <cstddef>
#include <string>
#include <vector>

namespace kestrum {

struct PlaylistDisc {
  std::string name;     // the disc image's file, as found (the playlist's folder before a relative line)
  std::string written;  // the line as written
  std::size_t line = 0; // 1 for the playlist's first line
};

// True for a name that ends with ".m3u" (any letter case).
bool isPlaylistName(const std::string& name);

// Every disc the playlist names, in order. Raises naming the playlist, the line and the file
// for a disc that is missing or cannot be read, or is a playlist itself; and for a playlist
// that cannot be read or names no disc.
std::vector<PlaylistDisc> readPlaylist(const std::string& name);

// The discs of a playlist's text, each line as written (pure; for tests and readPlaylist).
std::vector<PlaylistDisc> playlistLines(const std::string& text);

// The disc a "disc" setting selects (1 for the first line) as an index from 0; empty, not a
// number or out of range: the first disc.
std::size_t playlistDiscIndex(const std::string& setting, std::size_t discCount);

// What the disc window lists for disc index: "Disc 1: Saga (Disc 1).cue" (the file name alone).
std::string playlistDiscLabel(std::size_t index, const std::string& discName);

}  // namespace kestrum
