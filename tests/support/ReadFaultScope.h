#pragma once
// Makes the reads of one file fail, as a failing disk would, until the scope ends.
#include <cstdint>
#include <string>

#include "platform/RegularFile.h"

namespace kestrum::test {

class ReadFaultScope {
 public:
  ReadFaultScope(const std::string& name, uint64_t from, int systemError) { injectReadFault(name, from, systemError); }
  ~ReadFaultScope() { clearReadFault(); }
  ReadFaultScope(const ReadFaultScope&) = delete;
  ReadFaultScope& operator=(const ReadFaultScope&) = delete;
};

}  // namespace kestrum::test
