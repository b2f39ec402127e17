// Opening a disc's compressed files side by side: every result and every error in its place,
// whichever helper opened it, and each opened once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/NumberedSource.h"
#include "base/Exception.h"
#include "formats/openAtOnce.h"

namespace kestrum {
namespace {

TEST(OpenAtOnce, KeepsEveryResultAndErrorInItsPlace) {
  for (size_t count : {0u, 1u, 3u, 17u}) {
    SCOPED_TRACE(std::to_string(count) + " files");
    std::atomic<int> calls{0};
    std::vector<OpenedSource> opened = openAtOnce(count, [&](size_t i) -> std::unique_ptr<SectorSource> {
      ++calls;
      if (i % 5 == 2) throw Exception("Cannot open file " + std::to_string(i));
      return std::make_unique<test::NumberedSource>(static_cast<uint32_t>(10 + i), 1, 1);
    });
    ASSERT_EQ(opened.size(), count);
    EXPECT_EQ(calls, static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
      if (i % 5 == 2) {
        ASSERT_TRUE(opened[i].error);
        EXPECT_FALSE(opened[i].source);
        try {
          std::rethrow_exception(opened[i].error);
        } catch (const Exception& e) {
          EXPECT_EQ(e.summary(), "Cannot open file " + std::to_string(i));
        }
      } else {
        ASSERT_TRUE(opened[i].source);
        EXPECT_EQ(opened[i].source->sectorCount(), 10 + i);
      }
    }
  }
}

}  // namespace
}  // namespace kestrum
