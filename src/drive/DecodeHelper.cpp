/*
 * Hands one job at a time to a second thread. A posted job sits in waiting_ until either the
 * thread moves it to running_ or finish takes it back and runs it on the caller's thread; the
 * mutex lets only one of them have it.
 */
#include "drive/DecodeHelper.h"

namespace kestrum {

DecodeHelper::DecodeHelper() : thread_([this] { loop(); }) {}

DecodeHelper::~DecodeHelper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_one();
  thread_.join();
}

bool DecodeHelper::post(Job& job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_ || running_ || stopping_) return false;
  waiting_ = &job;
  posted_.notify_one();
  return true;
}

void DecodeHelper::finish(Job& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (waiting_ == &job) {
    // Not begun yet: it runs here rather than wait for the helper's thread to wake.
    waiting_ = nullptr;
    lock.unlock();
    job.run();
    return;
  }
  done_.wait(lock, [&] { return running_ != &job; });
}

void DecodeHelper::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    posted_.wait(lock, [&] { return waiting_ || stopping_; });
    // A job posted before the stop is still run; the thread ends only with nothing waiting.
    if (stopping_ && !waiting_) return;
    Job& job = *waiting_;
    running_ = &job;
    waiting_ = nullptr;
    lock.unlock();
    job.run();
    lock.lock();
    running_ = nullptr;
    done_.notify_all();
  }
}

}  // namespace kestrum
