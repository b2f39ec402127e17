#pragma once
// The discs a command is given: its operands, each folder among them searched for the discs in
// it (recursively). An operand that is not a disc image is skipped with a line saying why; in
// a folder, files that are not discs (and, for compress, outputs of earlier runs) are passed
// over without a word.
#include <string>
#include <vector>

#include "commands/DiscKind.h"

namespace kestrum::cli {

// inspect: info, verify and hash, which take every kind of disc image.
enum class OperandPurpose { compressTracks, compressChd, decompress, inspect };

struct DiscOperand {
  std::string name;
  DiscKind kind = DiscKind::raw;
  bool fromFolder = false;
};

struct OperandList {
  std::vector<DiscOperand> discs;
  int status = 0;  // 1 when an operand was skipped
};

OperandList collectOperands(const std::vector<std::string>& names, OperandPurpose purpose);

// "kestrum: NAME: WHY; skipped" on stderr; the status that says some were skipped.
int skipped(const std::string& name, const std::string& why);

}  // namespace kestrum::cli
