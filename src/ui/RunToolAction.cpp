#include "ui/RunToolAction.h"

#include <exception>

#include "base/Exception.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"

namespace kestrum {

void runToolAction(const std::function<void(const std::string&)>& operation, const std::string& extension) {
  if (!operation) {
    dialogs().alert("The compression tool is not available");
    return;
  }
  try {
    operation(extension);
  } catch (const Exception& e) {
    showError(e);
  } catch (const std::exception& e) {
    dialogs().alert(e.what());
  } catch (...) {
    dialogs().alert("The compression tool failed");
  }
}

}  // namespace kestrum
