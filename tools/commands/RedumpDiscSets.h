#pragma once
// The games of several discs in a folder, by the names Redump gives their discs:
// "Game (USA) (Disc 1).cue", "Game (USA) (Disc 2).cue", ... are the set "Game (USA)".
#include <string>
#include <vector>

namespace kestrum::cli {

struct DiscSet {
  std::string game;                // "Game (USA)": the playlist is game + ".m3u"
  std::vector<std::string> discs;  // a file name for each disc, by disc number
  std::vector<unsigned> numbers;   // the disc numbers found, in order
};

// The sets among the file names of one folder, by game name. A disc is any image kind
// (sheet, CHD, .ecm, compressed track, bare image) whose name less its extensions ends with
// " (Disc N)"; where one disc has several (a sheet and the .bin it names, a .cue and a .chd),
// the sheet is taken, then a CHD, then the first by name. Names of tracks ("... (Disc 1)
// (Track 2).bin"), indexes, playlists and temporaries are not discs.
std::vector<DiscSet> redumpDiscSets(const std::vector<std::string>& fileNames);

}  // namespace kestrum::cli
