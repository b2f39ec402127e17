#pragma once
// kestrum compress --format F of a track that is compressed already in another format (or is
// a whole-image .ecm): its sectors decoded on several threads and compressed into F beside it,
// named after the raw track it stands for (game.bin.elzma gives game.bin.ez).
#include <string>

#include "commands/CommandContext.h"
#include "formats/DiscFiles.h"

namespace kestrum::cli {

// With deleteSource the old copy (its data file and its index) goes once the new one reads
// back as the old one does, sector for sector. The exit status of the one file.
int convertTrack(const CommandContext& context, const discfiles::DiscFile& file, const std::string& extension,
                 unsigned threads, bool deleteSource);

}  // namespace kestrum::cli
