/*
 * Gathers small writes in a buffer, passes them to a temporary file, and renames that file once
 * its data are synced. Bytes go from write through flush and writeOut; position_ counts them as
 * soon as write takes them, buffered or not. Writing has to end before finish, since a second
 * finish returns at once and flushes nothing.
 */
#include "image/OutputFile.h"

#include <cstdio>

#include "base/Exception.h"
#include "platform/RegularFile.h"

namespace kestrum {

OutputFile::OutputFile(std::string finalName) : finalName_(std::move(finalName)) {
  if (finalName_.empty() || finalName_.back() == '/') throwError(site::toolCannotCreate, "Cannot create file: " + finalName_);
  // What a run that was killed left behind: no process holds its lock any more.
  removeStaleTemporaries(finalName_);
  if (!file_.create(finalName_)) {
    throwError(site::toolCannotOpenTemporary, "Cannot create file: " + finalName_, file_.error());
  }
  buffer_.reserve(kBufferSize);
}

void OutputFile::write(const uint8_t* bytes, size_t count) {
  if (buffer_.size() + count > kBufferSize) flush();
  // A block of 1 MiB or more skips the buffer; whatever was buffered has been flushed by now, so
  // the bytes stay in order.
  if (count >= kBufferSize) {
    writeOut(bytes, count);
  } else {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  }
  position_ += count;
}

void OutputFile::overwrite(uint64_t offset, const uint8_t* bytes, size_t count) {
  // Subtracting avoids the overflow that offset + count could meet: at position 100, offset 90
  // takes 10 bytes and refuses 11.
  if (offset > position_ || count > position_ - offset) {
    throwError(site::toolWriteFailed, "Cannot write file: " + finalName_, "a write past the end of what was written");
  }
  // The bytes to replace may still be in the buffer, so they go to the file first.
  flush();
  if (!file_.overwrite(offset, bytes, count)) {
    throwError(site::toolWriteFailed, "Cannot write file: " + finalName_, file_.error());
  }
}

void OutputFile::finish() {
  if (finished_) return;
  flush();
  // A full disk may only show when the data reach it.
  if (!file_.syncToDisk()) throwError(site::toolCannotWrite, "Cannot write file: " + finalName_, file_.error());
  finished_ = true;
}

void OutputFile::commit() {
  finish();
  // Renamed while still open, so its lock keeps other runs from taking it for stale.
  if (!file_.renameToFinal()) throwError(site::toolCannotRename, "Cannot create file: " + finalName_, file_.error());
  // Set before close, so that withdraw also removes the final name when close fails.
  renamed_ = true;
  if (!file_.close()) throwError(site::toolCannotClose, "Cannot write file: " + finalName_, file_.error());
}

void OutputFile::discard() { file_.discard(); }

void OutputFile::withdraw() {
  file_.discard();
  std::string error;
  // A file that never got its final name leaves whatever stands there alone.
  if (renamed_) removeFile(finalName_, error);
  renamed_ = false;
}

void commitPair(OutputFile& first, OutputFile& second) {
  first.finish();
  second.finish();
  try {
    first.commit();
    second.commit();
  } catch (...) {
    second.withdraw();
    first.withdraw();
    throw;
  }
}

void OutputFile::flush() {
  writeOut(buffer_.data(), buffer_.size());
  // Keeps the reserved capacity, so later writes don't allocate.
  buffer_.clear();
}

void OutputFile::writeOut(const uint8_t* bytes, size_t count) {
  if (!file_.write(bytes, count)) throwError(site::toolWriteFailed, "Cannot write file: " + finalName_, file_.error());
}

}  // namespace kestrum
