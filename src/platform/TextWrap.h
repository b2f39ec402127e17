#pragma once
// Message texts laid out for a box of bounded width: a line wider than the room is broken
// after a space or a path separator ('/' or '\'), and where a piece has none (a long file
// name) inside it. Line breaks already in the text are kept. Pure: the width of a piece of text
// is measured by the caller (the toolkit's font, or a fixed width per character in tests).
#include <functional>
#include <string>

namespace kestrum {

using TextWidth = std::function<int(const std::string&)>;

std::string wrapText(const std::string& text, int room, const TextWidth& width);

// The widest a message box's text may be, in pixels, so that the box (icon, margins and
// border besides) fits a screen 800 pixels wide.
constexpr int kMessageTextRoom = 620;

}  // namespace kestrum
