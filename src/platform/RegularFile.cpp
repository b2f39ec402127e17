// The parts of RegularFile that are the same on every system; open, close and readAt are in
// posix/ and win32/.
#include "platform/RegularFile.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace kestrum {

namespace {

struct ReadFault {
  std::string name;
  uint64_t from = 0;
  int systemError = 0;
};

// Checked on every read: an atomic flag keeps the lock off the reads while no fault is set.
std::atomic<bool> faultSet{false};
// Guards fault, whose string must not be read while another thread replaces it.
std::mutex faultLock;
ReadFault fault;

}  // namespace

namespace {
// One count per thread, so a caller comparing it before and after a read sees no failures of other
// threads.
thread_local uint64_t readFailures = 0;
}  // namespace

uint64_t readFailuresOnThisThread() { return readFailures; }
void noteReadFailure() { ++readFailures; }

std::string howFileChanged(const RegularFile::Stamp& then, const RegularFile::Stamp& now) {
  // Identity is compared first: a different file often has another size too, and would otherwise
  // be reported as a mere change of size.
  if (now.volume != then.volume || now.index != then.index) return "another file has taken its name since it was opened";
  if (now.size != then.size) {
    return "the file holds " + std::to_string(now.size) + " bytes now, " + std::to_string(then.size) +
           " when it was opened";
  }
  if (now.modified != then.modified) return "the file was modified since it was opened";
  return "";
}

void injectReadFault(const std::string& name, uint64_t from, int systemError) {
  const std::lock_guard<std::mutex> lock(faultLock);
  fault = ReadFault{name, from, systemError};
  // Set only once fault is filled in, so a reader that sees the flag finds a complete fault.
  faultSet.store(true, std::memory_order_release);
}

void clearReadFault() {
  const std::lock_guard<std::mutex> lock(faultLock);
  faultSet.store(false, std::memory_order_release);
  fault = ReadFault{};
}

int RegularFile::injectedReadError(uint64_t offset, size_t count) const {
  if (!faultSet.load(std::memory_order_acquire)) return 0;
  const std::lock_guard<std::mutex> lock(faultLock);
  // With from 2048, a read of 2048 bytes at 0 stops just short and passes; the same read at 1
  // reaches byte 2048 and fails. An empty read never fails.
  const bool reaches = count > 0 && offset + count > fault.from;
  // The flag is tested again because clearReadFault may have run before the lock was taken; the
  // mutex gives the ordering, so relaxed is enough. Names match by spelling, as given to open.
  return faultSet.load(std::memory_order_relaxed) && reaches && name_ == fault.name ? fault.systemError : 0;
}

RegularFile::~RegularFile() { close(); }

// handle_ already holds kNoHandle from its initializer, so the assignment finds no open file to
// close.
RegularFile::RegularFile(RegularFile&& other) noexcept { *this = std::move(other); }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    close();
    // The source gives up its handle, so its destructor cannot close the file now owned here.
    handle_ = std::exchange(other.handle_, kNoHandle);
    size_ = other.size_;
    stamp_ = other.stamp_;
    missing_ = other.missing_;
    error_ = std::move(other.error_);
    name_ = std::move(other.name_);
  }
  return *this;
}

std::string whyCannotOpen(const std::string& name) {
  RegularFile file;
  return file.open(name) ? std::string() : file.error();
}

bool readRegularFile(const std::string& name, uint64_t sizeLimit, std::vector<uint8_t>& bytes, std::string& error) {
  RegularFile file;
  if (!file.open(name)) {
    error = file.error();
    return false;
  }
  // Tested before the buffer is sized, so an oversized file costs no memory; a file of exactly
  // sizeLimit bytes is accepted.
  if (file.size() > sizeLimit) {
    error = "larger than " + std::to_string(sizeLimit) + " bytes";
    return false;
  }
  bytes.resize(static_cast<size_t>(file.size()));
  const int64_t n = file.readAt(0, bytes.data(), bytes.size(), &error);
  if (n < 0) return false;
  bytes.resize(static_cast<size_t>(n));  // a file that shrank while being read keeps what was read
  return true;
}

}  // namespace kestrum
