#pragma once

namespace kestrum {

// Closes any open disc, takes the image from "autorun" or asks for one, remembers it as
// "lastrun", and opens it as the new openDisc. Raises when nothing can be opened; then no
// disc is open.
void openDiscImage();

}  // namespace kestrum
