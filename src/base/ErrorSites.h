#pragma once
// Every place the system raises an error, by name. A user sees the site's file and line as
// "In file: F" and "On line: N" under the message and quotes them in reports, so they are
// fixed for good: they are not source lines, and they stay when the code around them moves.
// Two places that raise the same error share one site. Each site also has an id of its own,
// different for every site: two different errors that show the same file and line (as
// damagedBlock and compressedBlockUnreadable do) are still told apart by it.
#include <cstdint>

namespace kestrum {

struct ErrorSite {
  const char* file;
  uint32_t line;
  uint32_t id = 0;  // 0: a site made on the spot (a test's), not one of the table's
};

namespace site {

#define KESTRUM_ERROR_SITE(name, file, line, id) inline constexpr ErrorSite name{file, line, id};
#include "base/ErrorSiteList.h"
#undef KESTRUM_ERROR_SITE

struct NamedErrorSite {
  const char* name;
  ErrorSite site;
};
// Every site of the table, with its name.
inline constexpr NamedErrorSite all[] = {
#define KESTRUM_ERROR_SITE(name, file, line, id) {#name, name},
#include "base/ErrorSiteList.h"
#undef KESTRUM_ERROR_SITE
};

}  // namespace site
}  // namespace kestrum
