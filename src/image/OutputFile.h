#pragma once
// A file written under a locked temporary name beside its final name (platform/TemporaryFiles):
// commit() renames it into place, anything else removes it, and a run that is killed leaves a
// temporary that the next run writing that output recognises and removes. Every failure raises
// an Exception naming the final name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TemporaryFiles.h"

namespace kestrum {

class OutputFile {
 public:
  explicit OutputFile(std::string finalName);
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const uint8_t* bytes, size_t count);
  uint64_t position() const { return position_; }
  // Writes count bytes over what was written at offset (offset + count <= position()).
  void overwrite(uint64_t offset, const uint8_t* bytes, size_t count);

  // Everything written reaches the disk (a full disk shows here at the latest); still under
  // the temporary name.
  void finish();
  // finish, then the final name; the file is complete once this returns.
  void commit();
  // Removes the temporary; the final name is left as it was.
  void discard();
  // Removes the final name again after a commit (its partner could not be put in place).
  void withdraw();

 private:
  static constexpr size_t kBufferSize = size_t{1} << 20;

  void flush();
  void writeOut(const uint8_t* bytes, size_t count);

  std::string finalName_;
  TemporaryFile file_;
  std::vector<uint8_t> buffer_;
  uint64_t position_ = 0;
  bool finished_ = false;
  bool renamed_ = false;
};

// Puts a pair of files that are useless apart (a compressed track and its index) in place
// together: both are finished before either is renamed, and when the second cannot be
// renamed the first is withdrawn, so that either both have their final names or neither.
void commitPair(OutputFile& first, OutputFile& second);

}  // namespace kestrum
