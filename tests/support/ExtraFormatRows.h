#pragma once
// Two compressed formats that are not the program's own, added to the table at start-up by
// linking ExtraFormatRows.cpp: ".ezstd" stores each block's ECM stream compressed with zstd,
// ".ezs" is the same format as a build would have it that reads zstd but cannot write it.
// Each is a row and a codec written here, and nothing else. Linked by name into the tests that
// show it (never part of kestrum_test_support, whose other tests see the program's formats only).
#include "codec/CompressedFormats.h"

namespace kestrum::test {

inline constexpr uint32_t kZstdBlockSectors = 64;

const CompressedFormat& zstdRow();
const CompressedFormat& zstdReadOnlyRow();

}  // namespace kestrum::test
