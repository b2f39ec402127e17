#pragma once
// The player of a disc without audio tracks: it refuses every request.
#include "audio/CDDAData.h"

namespace kestrum {

class NoCDDAData : public CDDAData {
 public:
  int32_t play(const CDTime&) override { return -1; }
  int32_t stop() override { return -1; }
};

}  // namespace kestrum
