/*
 * Keeps failed block numbers in a set under a mutex, so concurrent failures report a block once.
 */
#include "drive/DamagedBlocks.h"

namespace kestrum {

bool DamagedBlocks::firstFailure(uint32_t block) {
  std::lock_guard<std::mutex> hold(mutex_);
  return blocks_.insert(block).second;
}

size_t DamagedBlocks::count() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return blocks_.size();
}

}  // namespace kestrum
