/*
 * Holds the one shared registration, built on the first call.
 */
#include "platform/ToolActions.h"

namespace kestrum {

ToolActions& toolActions() {
  static ToolActions instance;
  return instance;
}

}  // namespace kestrum
