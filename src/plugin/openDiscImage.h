#pragma once
// Which disc a CDRopen / CD_Open opens, and opening it as the new openDisc.
//
// The first open after the library loads takes the name a host gave (CDRsetfilename), else
// "autorun", else asks with the chooser, and the question after a cancel may end the host.
// A playlist or a PBP of several discs opens the disc "disc" names. A re-open (the host closed the drive and opens it
// again, to change the disc or after a pause) never loses the game: where a person is there,
// a playlist shows its disc window and "autorun" empty shows the chooser, and cancelling
// either keeps the disc that was open. A re-open of another image or disc than the one open
// before starts a lid cycle (plugin/Lid.h).
#include <string>

namespace kestrum {

// Closes any open disc, decides which to open, remembers it as "lastrun" (and a playlist's
// disc chosen in its window as "disc"), and opens it. Raises when nothing can be opened; then
// no disc is open.
void openDiscImage();

// The image a host named (CDRsetfilename): the opens from now on take it in place of
// "autorun" and the chooser. Empty: none.
void setGivenImageName(const std::string& name);

// Forgets the discs opened and the name given, as a fresh load of the library (for tests).
void forgetOpenedDiscs();

}  // namespace kestrum
