#include "commands/ChecksumNote.h"

#include "codec/CompressedFormats.h"
#include "formats/PbpLayout.h"

namespace kestrum::cli {

std::string noChecksumNote(const std::string& fileName) {
  if (pbp::isPbpName(fileName)) {
    return "a PBP stores no checksum of its sectors: damage that still inflates to whole blocks is not seen. "
           "Checked: each block's restored size and the EDC/ECC of its Mode 1 and Mode 2 Form 1 sectors";
  }
  const CompressedFormat* format = compressedFormatOf(fileName);
  if (!format) return "";
  const std::string extension = format->extension();
  if (extension != ".elzo" && extension != ".secm") return "";
  return extension + " carries no checksum of its own (ECM's end checksum leaves the payload of Form 2 sectors out" +
         std::string(extension == ".elzo" ? ", and LZO has none" : "") +
         "): some damage restores other bytes without an error. Checked: each block's length and the EDC/ECC of "
         "its Mode 1 and Mode 2 Form 1 sectors. For keeping, .elzma, .ez, .ebz or CHD carry a check.";
}

}  // namespace kestrum::cli
