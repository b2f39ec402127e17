#pragma once
// kestrum verify: every sector of every file of an image read once. Each damaged block, hunk
// or run is reported with the disc times of its sectors (the run goes on after it); a CHD's
// stored SHA-1s (raw, overall, and a child's parent's) are compared with what it restores
// (tool/ChdIntegrity.h); a whole-image .ecm's end checksum is checked; and the Mode 1 and
// Mode 2 Form 1 sectors whose EDC or parity do not match are counted, a warning (copy
// protections make such sectors on purpose). .elzo and .secm carry no checksum of their own:
// verify says so, and what it checks of them is what the sectors carry themselves.
#include <string>
#include <vector>

#include "OutputMode.h"
#include "TerminalDialogs.h"

namespace kestrum::cli {

// Verifies each image (a sheet: every file it names, then the disc opened whole); the exit
// status: 0 nothing wrong (warnings aside), 1 damage or a file that cannot be read, 130
// interrupted.
int verifyImages(const std::vector<std::string>& names, TerminalDialogs& terminal, const OutputMode& mode);

// The words verify and info give for a format that carries no checksum ("" for the others).
std::string noChecksumNote(const std::string& fileName);

}  // namespace kestrum::cli
