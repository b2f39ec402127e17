#pragma once
// The files an operand of a command stands for.
#include <string>
#include <vector>

#include "base/Exception.h"
#include "formats/DiscFiles.h"

namespace kestrum::cli {

// The data files of a sheet, else the operand itself.
struct Operand {
  std::string name;
  std::vector<discfiles::DiscFile> files;
  bool failed = false;
};

// With missing, a data file that is not there is left out and its error added there. A sheet
// that cannot be read is reported and the operand marked failed.
Operand expand(const std::string& name, std::vector<Exception>* missing = nullptr);

}  // namespace kestrum::cli
