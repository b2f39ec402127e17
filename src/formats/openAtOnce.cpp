#include "formats/openAtOnce.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace kestrum {

std::vector<OpenedSource> openAtOnce(size_t count, const std::function<std::unique_ptr<SectorSource>(size_t)>& open) {
  std::vector<OpenedSource> opened(count);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        opened[i].source = open(i);
      } catch (...) {
        opened[i].error = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min(count, kOpenHelpers) - (count > 0 ? 1 : 0);  // the caller works too
  for (size_t h = 0; h < wanted; ++h) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers: the caller opens the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return opened;
}

}  // namespace kestrum
