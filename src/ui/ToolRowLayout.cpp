/*
 * Derives the window width from the format table's highest column.
 */
#include "ui/ToolRowLayout.h"

#include <algorithm>

#include "codec/CompressedFormats.h"

namespace kestrum::toolrows {

int windowWidth() {
  int columns = 0;
  for (const CompressedFormat& row : compressedFormats()) columns = std::max(columns, row.column + 1);
  // Left edge of the next column, leaving 20 pixels after the last button.
  return columnX(columns);
}

}  // namespace kestrum::toolrows
