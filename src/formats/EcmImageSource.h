#pragma once
// A whole image shrunk by the standalone ECM tool (NAME.bin.ecm): one ECM stream over the
// whole image. Opening walks the record headers once, without decoding, and keeps a sparse
// table of them: one record in every kIndexStride bytes of the file (where its header lies and
// where it starts in the image), so that the table stays small whatever the records' sizes. A
// read finds the nearest such record by binary search, walks the headers from there (at most
// kIndexStride bytes of them) and decodes only the items it needs. The stream's end checksum
// covers the whole image, so it is checked only on request (kestrum verify).
//
// Headers are read through a 64 KB buffer; a lock of the source's own keeps it whole when two
// threads read at once. The walk at open skips the items of long records: after a record of
// at least half the buffer it reads the next header alone (kHeaderWindow bytes; a header is at
// most 5); after a shorter one it fills the buffer, which holds the next headers too (short
// records alternate in streaming areas, where reading the items between costs less than a
// read per header).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/ErrorSites.h"
#include "codec/Ecm.h"
#include "formats/SectorSource.h"
#include "image/ImageFile.h"

namespace kestrum {

class EcmImageSource final : public SectorSource {
 public:
  // Raises "Cannot open file: " or "Cannot read ECM image " with what is wrong.
  explicit EcmImageSource(const std::string& name);

  uint32_t sectorCount() const override;
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return ".ecm"; }
  uint64_t restoredBytes() const override { return imageBytes_; }
  uint64_t fileReads() const override { return file_.readCount(); }

  // Image bytes [from, from + size) into out (zeros past the end); raises Exception when the
  // file cannot be read or the stream is damaged.
  void readImage(uint64_t from, uint8_t* out, size_t size);
  // Whether edc, the EDC of the whole image (computeEdc from 0), is the stream's end checksum.
  bool checksumMatches(uint32_t edc) const;
  // Decodes the whole image and compares the stream's checksum.
  bool checksumMatches();
  // The bytes read from the file so far (for tests and benchmarks).
  uint64_t bytesRead() const { return file_.bytesRead(); }
  // Records kept in the table (not all the file's records).
  size_t indexedRecords() const { return index_.size(); }

  static constexpr uint64_t kIndexStride = 16384;
  static constexpr size_t kHeaderWindow = 16;

 private:
  struct Record {
    uint64_t fileOffset;   // of the first item's stored bytes
    uint64_t imageOffset;  // of the first item's bytes in the image
    uint32_t count;        // items (bytes for a literal record)
    SectorType type;
    bool end;              // the end marker: fileOffset is that of the checksum
  };
  struct IndexEntry {
    uint64_t headerOffset;
    uint64_t imageOffset;
  };
  // The rest under the lock.
  void readImageLocked(uint64_t from, uint8_t* out, size_t size);
  // The record whose header starts at headerOffset; raises Exception on a damaged header. A
  // header outside the buffer fills it with window bytes from there (0: the whole buffer).
  Record readRecord(uint64_t headerOffset, uint64_t imageOffset, size_t window = 0);
  // size bytes of the file from offset, through the buffer when they fit in it.
  void readBuffered(uint64_t offset, uint8_t* out, size_t size, size_t window = 0);
  // Reads size stored bytes at from, or fails with "cannot read the <what> stored at byte N".
  void readStored(uint64_t from, uint8_t* out, size_t size, const char* what);
  // Restores item index of the record into item (2352 or 2336 bytes); returns its length.
  uint32_t decodeItem(const Record& record, uint32_t index, uint8_t* item);
  [[noreturn]] void fail(const std::string& what, const ErrorSite& at) const;

  std::string name_;
  ImageFile file_;
  std::vector<IndexEntry> index_;
  uint64_t imageBytes_ = 0;
  uint8_t storedChecksum_[4] = {};

  std::mutex mutex_;             // the buffer and the work sector
  std::vector<uint8_t> buffer_;  // file bytes [bufferStart_, bufferEnd_)
  uint64_t bufferStart_ = 0, bufferEnd_ = 0;
  uint8_t work_[2352] = {};
};

}  // namespace kestrum
