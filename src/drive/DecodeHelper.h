#pragma once
// A thread that takes part of one decode off the thread that runs it (the second half of a
// .ebz block), so that a read waiting for a whole block waits about half as long. It takes one
// job at a time; a decode that finds it busy decodes alone.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "codec/BlockStreamDecoder.h"

namespace kestrum {

class DecodeHelper final : public BlockStreamDecoder::Helper {
 public:
  // Starts the thread; raises std::system_error when none can be started.
  DecodeHelper();
  ~DecodeHelper();
  DecodeHelper(const DecodeHelper&) = delete;
  DecodeHelper& operator=(const DecodeHelper&) = delete;

  bool post(Job& job) override;
  void finish(Job& job) override;

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable done_;
  Job* waiting_ = nullptr;  // posted, not begun
  Job* running_ = nullptr;  // begun on the helper's thread
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kestrum
