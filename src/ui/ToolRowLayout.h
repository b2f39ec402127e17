#pragma once
// Where both configuration windows put the compressed formats' rows of buttons: one column a
// row of the format table, by its column, right of the Autorun column, 120 pixels apart. The
// window is as wide as the columns need, 740 pixels for five.
namespace kestrum::toolrows {

constexpr int kTop = 150;  // the row's label; its Compress and Decompress buttons below it
constexpr int kButtonWidth = 100;

constexpr int columnX(int column) { return 140 + 120 * column; }

// The window's width, and the width of what spans it (OK, the autorun image) beside it.
int windowWidth();

}  // namespace kestrum::toolrows
