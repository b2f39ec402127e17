#include <cstdio>

#include "codec/CompressedFormats.h"
#include "commands/Commands.h"

namespace kestrum::cli {

// One line a format, in the table's order, for people and scripts alike (fuzz/make_corpus.py,
// scripts/demo.sh): name, extension, sectors of a block, what this build does with it.
int formatsCommand() {
  for (const CompressedFormat& row : compressedFormats()) {
    std::printf("%s\t%s\t%u\t%s\n", row.name(), row.extension(), row.sectorsPerBlock(),
                row.writable ? "writes" : "reads only");
  }
  return 0;
}

}  // namespace kestrum::cli
