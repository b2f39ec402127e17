#pragma once
// The discs info, verify and hash are given: images, playlists (each disc they name) and
// folders (every disc in them, recursively), found as compress finds them (OperandList.h):
// a file a sheet names is part of that disc and not a disc of its own, each disc is taken
// once (RunPlan.h), a file that is no disc image is skipped with a line saying why. A PBP of
// several discs stands for each of them, as a playlist does.
#include <string>
#include <vector>

namespace kestrum::cli {

struct InspectedDisc {
  std::string name;
  std::string playlist;  // the playlist that named it (or the PBP that holds it), if any
  std::size_t disc = 0;  // the disc of a PBP of several discs, from 0
};

struct DiscsToInspect {
  std::vector<InspectedDisc> discs;
  int status = 0;  // 1 when an operand was skipped
};

// sayDropped: a line on standard output for each disc given twice (not with --json).
// anyFile: a file given by name is taken whatever it is (hash hashes any file); a file in a
// folder is taken only when it is a disc image.
DiscsToInspect collectDiscsToInspect(const std::vector<std::string>& operands, bool sayDropped, bool anyFile = false);

// "Disc N of PLAYLIST: FILE" for a disc a playlist named (after a blank line unless it is the
// first of the run); empty for any other.
std::string discHeading(const std::vector<InspectedDisc>& discs, size_t n);

}  // namespace kestrum::cli
