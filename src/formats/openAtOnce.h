#pragma once
// Opens several things at once on helper threads, in order: what open(i) makes for each i in
// [0, count), or the exception it raised, kept in its place. Opening a compressed track restores
// its last block (for its length), so the files of a disc of many tracks open side by side
// instead of one after another. At most kOpenHelpers threads; where no thread can be started
// the rest open on the caller's thread.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "formats/SectorSource.h"

namespace kestrum {

constexpr size_t kOpenHelpers = 4;

struct OpenedSource {
  std::unique_ptr<SectorSource> source;
  std::exception_ptr error;
};

std::vector<OpenedSource> openAtOnce(size_t count, const std::function<std::unique_ptr<SectorSource>(size_t)>& open);

}  // namespace kestrum
