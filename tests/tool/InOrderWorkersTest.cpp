// InOrderWorkers: items done on worker threads come to the reader in order, each with its own
// outcome; a reader that jumps ahead lets the items before go.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "tool/InOrderWorkers.h"

namespace kestrum::test {
namespace {

TEST(InOrderWorkers, ItemsComeInOrderEachWithItsOwnOutcome) {
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    InOrderWorkers queue(100, workers, 2);
    std::vector<uint64_t> slots(queue.slots());
    ASSERT_EQ(queue.start([&](unsigned, uint64_t item, size_t slot) {
                if (item == 37) throw std::runtime_error("item 37");
                slots[slot] = item * 7;
              }),
              workers);
    for (uint64_t item = 0; item < 100; ++item) {
      if (item == 37) {
        EXPECT_THROW(queue.await(item), std::runtime_error);
        continue;
      }
      const std::optional<size_t> slot = queue.await(item);
      ASSERT_TRUE(slot);
      EXPECT_EQ(slots[*slot], item * 7) << item;
    }
  }
}

TEST(InOrderWorkers, AJumpAheadLetsTheItemsBeforeGoAndSkipsThoseNotStarted) {
  std::atomic<uint64_t> done{0};
  InOrderWorkers queue(1000, 2, 3);
  std::vector<uint64_t> slots(queue.slots());
  ASSERT_EQ(queue.start([&](unsigned, uint64_t item, size_t slot) {
              slots[slot] = item;
              ++done;
            }),
            2u);
  ASSERT_EQ(slots[*queue.await(0)], 0u);
  ASSERT_EQ(slots[*queue.await(900)], 900u);
  EXPECT_FALSE(queue.await(5));  // let go: the reader reads it itself
  EXPECT_EQ(slots[*queue.await(901)], 901u);
  EXPECT_LT(done.load(), 100u);  // the items between were never done
}

TEST(InOrderWorkers, NoWorkersOrNoItemsStartNone) {
  InOrderWorkers none(10, 0, 3);
  EXPECT_EQ(none.start([](unsigned, uint64_t, size_t) {}), 0u);
  InOrderWorkers empty(0, 2, 3);
  EXPECT_EQ(empty.start([](unsigned, uint64_t, size_t) {}), 0u);
}

}  // namespace
}  // namespace kestrum::test
