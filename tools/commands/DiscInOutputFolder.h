#pragma once
// What compress --output DIR writes besides a disc's compressed tracks so that the disc opens
// from DIR: its sheet (each FILE line naming its file by name alone, as the file is in DIR;
// the plug-in finds NAME.<format> there) and the files beside the disc that belong to it, its
// subchannel (NAME.sub, NAME.sbi, NAME.m3s). A disc whose sheet names a file that compress
// leaves where it is (an audio file, a track in the format asked already) cannot open from
// DIR: it is refused, with the reason, before anything is written.
#include <string>
#include <vector>

#include "commands/CommandContext.h"
#include "commands/Operand.h"

namespace kestrum::cli {

struct DiscCopy {
  std::string from, to;
  std::string sheetText;  // for a cue sheet: its text naming the files in DIR; else empty (copied as it is)
};

struct DiscCopies {
  std::vector<DiscCopy> files;
  std::string whyNot;  // the disc cannot open from DIR: why
};

// The copies for the disc operand (a sheet or a bare track) compressed into extension.
DiscCopies discCopiesFor(const Operand& operand, const std::string& extension, const CommandContext& context);

// Writes each copy in one step; one there already with the same bytes is left, one that
// differs is kept unless --force. With removeSources (--delete-source, every raw file of the
// disc gone into DIR) each file copied goes once its copy reads back as written: the disc
// then lives in DIR alone. The exit status, with the error line on failure.
int writeDiscCopies(const DiscCopies& copies, const std::string& subject, const CommandContext& context,
                    bool removeSources);

}  // namespace kestrum::cli
