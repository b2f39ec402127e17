#include "platform/fltk/WidgetScheme.h"

#include <FL/Fl.H>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace kestrum {

namespace {
const char* const kScheme = "gtk+";
const char* const kSchemeVariable = "FLTK_SCHEME";
}  // namespace

void applyWidgetScheme() {
  // FLTK keeps the scheme for as long as it stays loaded; setting it again would redraw
  // every window for nothing.
  if (Fl::scheme() && std::strcmp(Fl::scheme(), kScheme) == 0) return;
  const char* before = std::getenv(kSchemeVariable);
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  Fl::scheme(kScheme);
  // setenv copies the value; unsetenv takes the entry out without freeing it, as it must
  // for an entry made by putenv.
  if (kept) {
    setenv(kSchemeVariable, kept->c_str(), 1);
  } else {
    unsetenv(kSchemeVariable);
  }
}

}  // namespace kestrum
