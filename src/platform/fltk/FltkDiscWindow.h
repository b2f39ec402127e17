#pragma once
// A playlist's disc window: its discs in a list, the current one selected; "Play" (Enter, or a
// double click on a disc) plays the selected disc, "Other image..." asks for the chooser,
// "Keep" (Escape, or the window's close button) keeps the disc that is in.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace kestrum {

// Shows the window modally until the person answers; the display must be open.
DiscChoice runFltkDiscWindow(const std::string& title, const std::vector<std::string>& discLabels,
                             std::size_t current);

}  // namespace kestrum
