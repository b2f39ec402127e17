#include "commands/Operand.h"

#include "commands/ExitStatus.h"
#include "formats/ImageName.h"
#include "platform/ErrorDisplay.h"

namespace kestrum::cli {

Operand expand(const std::string& name, std::vector<Exception>* missing) {
  Operand operand{name, {}, false};
  if (!discfiles::isSheetName(name)) {
    const std::string extension = compressedExtensionOf(name);
    operand.files.push_back(
        discfiles::DiscFile{name, extension.empty() ? name : decompressedName(name, extension), name, extension});
    return operand;
  }
  try {
    // As the plug-in finds them: a one-file sheet's data file may be there only as NAME.ecm.
    operand.files = discfiles::listDiscFiles(name, true, missing);
  } catch (const Exception& e) {
    showError(e);
    failure(name, e.summary());
    operand.failed = true;
  }
  return operand;
}

}  // namespace kestrum::cli
