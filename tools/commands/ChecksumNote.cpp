#include "commands/ChecksumNote.h"

#include <algorithm>
#include <vector>

#include "codec/CompressedFormats.h"
#include "formats/PbpLayout.h"

namespace kestrum::cli {
namespace {

// What to keep a disc in instead: the formats this build writes that carry a check, the default
// first, and CHD (".elzma, .ez, .ebz or CHD carry a check").
std::string keptWithACheck() {
  std::vector<const CompressedFormat*> rows;
  for (const CompressedFormat* row : compressedCopyOrder()) {
    if (row->writable && row->carriesChecksum()) rows.push_back(row);
  }
  std::stable_partition(rows.begin(), rows.end(),
                        [](const CompressedFormat* row) { return row == &defaultCompressedFormat(); });
  if (rows.empty()) return "CHD carries a check";
  std::string names;
  for (const CompressedFormat* row : rows) names += std::string(row->extension()) + ", ";
  names.resize(names.size() - 2);
  return names + " or CHD carry a check";
}

}  // namespace

std::string noChecksumNote(const std::string& fileName) {
  if (pbp::isPbpName(fileName)) {
    return "a PBP stores no checksum of its sectors: damage that still inflates to whole blocks is not seen. "
           "Checked: each block's restored size and the EDC/ECC of its Mode 1 and Mode 2 Form 1 sectors";
  }
  const CompressedFormat* format = compressedFormatOf(fileName);
  if (!format || format->carriesChecksum()) return "";
  return std::string(format->extension()) +
         " carries no checksum of its own (ECM's end checksum leaves the payload of Form 2 sectors out" +
         format->checksumGap +
         "): some damage restores other bytes without an error. Checked: each block's length and the EDC/ECC of "
         "its Mode 1 and Mode 2 Form 1 sectors. For keeping, " + keptWithACheck() + ".";
}

}  // namespace kestrum::cli
