#pragma once
// Images that hold the discs of a game of several: a playlist (.m3u) and a PBP of several
// discs. The "disc" setting selects one of them, the disc window lists them.
#include <string>
#include <vector>

namespace kestrum {

// By name alone: a playlist or a PBP, whose disc "disc" selects (a PBP of one disc opens it).
bool mayHoldSeveralDiscs(const std::string& name);

// What the disc window lists for the image, one label a disc: "Disc 1: Saga (Disc 1).cue" for
// a playlist, "Disc 2: Saga.pbp (SLUS_00595)" for a PBP; empty for an image of one disc
// (a PBP of one disc too). Raises what reading the playlist or the PBP raises.
std::vector<std::string> discLabels(const std::string& name);

}  // namespace kestrum
