#pragma once
// What a file given to compress or decompress is, by its name and content as the plug-in
// would take it: only a disc image (or a file of one) is ever compressed or removed.
#include <string>

namespace kestrum::cli {

enum class DiscKind {
  notADisc,    // a playlist, a subchannel file, text, an audio file alone, a size of no whole sectors
  sheet,       // a cue sheet or a CloneCD control file
  raw,         // raw 2352-byte sectors
  iso,         // an ISO image of 2048-byte sectors: one Mode 1 data track
  chd,         // a CHD image
  ecm,         // a whole image shrunk by the ECM tool
  compressed,  // a track of one of the compressed formats
  pbp,         // a PBP of one PlayStation disc or several
};

struct FileKind {
  DiscKind kind = DiscKind::notADisc;
  std::string why;  // for notADisc: "a playlist, not a disc image", ...
};

// Reads at most the first 34 KB of the file. A file that cannot be opened is raw: opening it
// later names what is wrong.
FileKind kindOfFile(const std::string& name);

}  // namespace kestrum::cli
