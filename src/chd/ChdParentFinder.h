#pragma once
// Finds the parent CHD a child names by SHA-1: among the .chd files beside the child, then
// among those in the folders given. Each candidate is judged by the SHA-1 in its header; the
// child itself (a file with the child's very header) is never taken. Every file that has the
// SHA-1 is a candidate, in the order found: the opener takes the first that reads whole.
#include <string>
#include <vector>

#include "chd/ChdHeader.h"

namespace kestrum::chd {

struct ParentSearch {
  std::vector<std::string> candidates;  // the files whose header has the SHA-1, in order
  std::vector<std::string> unreadable;  // "NAME (reason)" of each .chd file that could not be read
  std::vector<std::string> folders;  // where it was looked for, in order
  size_t checked = 0;                // CHD files whose header was read
  bool childHasIt = false;           // the child itself carries the SHA-1 looked for

  // "in /discs and /parents (3 CHD files checked; /discs/b.chd could not be read: Permission denied)"
  std::string where() const;
};

ParentSearch findParent(const std::string& child, const uint8_t (&childHeader)[kHeaderSize], const Sha1& wanted,
                        const std::vector<std::string>& parentFolders);

}  // namespace kestrum::chd
