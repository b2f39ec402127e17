/*
 * Gives random access to the bytes of an image held as a stream of variable-length records. The
 * constructor walks the headers to the end marker, which yields the image size, the stored
 * checksum and the sparse table that later reads start from. A read takes the lock, picks a table
 * entry, steps from header to header and then either copies literal bytes or rebuilds sectors in
 * the shared work area. Stored lengths move the position in the file and restored lengths the
 * position in the image, and the two must advance together.
 */
#include "formats/EcmImageSource.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/EcmSector.h"

namespace kestrum {

namespace {

// Compared with the count field before one is added to it.
constexpr uint32_t kEndMarker = 0xFFFFFFFFu;

// Bytes stored per item and bytes restored per item.
uint32_t storedSize(SectorType type) {
  // Mode 1 keeps a 3-byte address and 2048 data bytes. The Mode 2 sizes are a 4-byte subheader
  // with 2048 or 2324 data bytes.
  switch (type) {
    case sectorLiteral: return 1;
    case sectorMode1: return 3 + 2048;
    case sectorMode2Form1: return 2052;
    default: return 2328;
  }
}
// Mode 2 items restore to a sector without its first 16 bytes, so an item need not begin on a
// sector boundary of the image.
uint32_t restoredSize(SectorType type) {
  switch (type) {
    case sectorLiteral: return 1;
    case sectorMode1: return 2352;
    default: return kMode2ItemSize;
  }
}

}  // namespace

void EcmImageSource::fail(const std::string& what, const ErrorSite& at) const {
  throwError(at, "Cannot read ECM image " + name_, what);
}

EcmImageSource::EcmImageSource(const std::string& name) : name_(name) {
  ImageFile::Failure failure;
  if (!file_.open({name}, &failure)) throwError(site::imageFileMissing, failure.message, failure.detail);
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_.resize(1 << 16);  // the walk touches only the headers
  uint8_t signature[4] = {};
  if (file_.readAt(0, signature, 4) != 4 || std::memcmp(signature, "ECM\0", 4) != 0) {
    fail("not an ECM file (no ECM signature)", site::ecmDamaged);
  }
  uint64_t at = 4, image = 0;
  size_t window = kHeaderWindow;
  for (;;) {
    const Record r = readRecord(at, image, window);
    if (r.end) {
      if (file_.readAt(r.fileOffset, storedChecksum_, 4) != 4) {
        fail("the file ends inside the end checksum (truncated?)", site::ecmDamaged);
      }
      break;
    }
    // The first record always enters, which gives every later search an entry at image offset 0.
    // With headers at 4, 9000 and 17000, the second is skipped (8996 bytes on) and the third kept
    // (16996 bytes on).
    if (index_.empty() || at - index_.back().headerOffset >= kIndexStride) index_.push_back(IndexEntry{at, image});
    // Widened to 64 bits before multiplying, since a large count times a sector's size does not
    // fit in 32.
    at = r.fileOffset + uint64_t{r.count} * storedSize(r.type);
    // Past a long record the next header is read alone; after a short one the buffer is filled,
    // holding the next few headers (and the short items between them) in one read.
    window = uint64_t{r.count} * storedSize(r.type) >= buffer_.size() / 2 ? kHeaderWindow : 0;
    image += uint64_t{r.count} * restoredSize(r.type);
    // Tested after each record, so a damaged count stops the walk early and the sector count is
    // sure to fit in 32 bits.
    if (image > uint64_t{450000} * kSectorSize) fail("the image is larger than a CD", site::ecmDamaged);
  }
  imageBytes_ = image;
}

uint32_t EcmImageSource::sectorCount() const {
  // Rounds up: 2353 bytes make two sectors, and reading the second fills its tail with zeros.
  return static_cast<uint32_t>((imageBytes_ + kSectorSize - 1) / kSectorSize);
}

void EcmImageSource::readBuffered(uint64_t offset, uint8_t* out, size_t size, size_t window) {
  if (offset < bufferStart_ || offset + size > bufferEnd_) {
    // The fill is never less than the request, even when the window is smaller.
    const size_t fill = std::max(size, window ? std::min(window, buffer_.size()) : buffer_.size());
    if (size > buffer_.size()) {
      readStored(offset, out, size, "bytes");
      return;
    }
    ImageFile::ReadFault fault;
    bufferStart_ = offset;
    // A short fill near the end of the file is fine as long as it covers the bytes asked for.
    bufferEnd_ = offset + file_.readAt(offset, buffer_.data(), fill, &fault);
    if (bufferEnd_ < offset + size) {
      if (fault.occurred) {  // read again unbuffered: raises with the system's reason
        // Marks the buffer empty, so that no later call takes bytes from the failed fill.
        bufferEnd_ = bufferStart_;
        readStored(offset, out, size, "bytes");
        return;
      }
      fail("the file ends before the end of the stream (truncated?)", site::ecmDamaged);
    }
  }
  std::memcpy(out, buffer_.data() + (offset - bufferStart_), size);
}

EcmImageSource::Record EcmImageSource::readRecord(uint64_t headerOffset, uint64_t imageOffset, size_t window) {
  const uint64_t fileSize = file_.size();
  uint64_t at = headerOffset;
  const auto next = [&]() {
    uint8_t c = 0;
    if (at >= fileSize) fail("the file ends before the end of the stream (truncated?)", site::ecmDamaged);
    readBuffered(at++, &c, 1, window);
    return c;
  };
  uint8_t c = next();
  const auto type = static_cast<SectorType>(c & 3);
  uint32_t n = (c >> 2) & 31;
  // The first byte holds the type in its low two bits and five bits of the count; each further
  // byte adds seven, and a set top bit means another follows. Bytes 9C 1F give 7 + (31 << 5) =
  // 999, a literal record of 1000 bytes.
  for (int shift = 5; c & 0x80; shift += 7) {
    // Shifts run 5, 12, 19 and 26, so a header asking for a sixth byte is refused before the shift
    // passes 31.
    if (shift > 26 || at >= fileSize) fail("damaged record header at byte " + std::to_string(at), site::ecmDamaged);
    c = next();
    n |= uint32_t(c & 0x7F) << shift;
  }
  // Tested before the range check below, which would reject the marker as damage.
  if (n == kEndMarker) return Record{at, imageOffset, 0, sectorLiteral, true};
  if (n >= 0x7FFFFFFFu) fail("damaged record header at byte " + std::to_string(at), site::ecmDamaged);
  const uint32_t count = n + 1;
  // Each header byte was checked against the file size, so the subtraction cannot wrap. A record
  // that is returned has all its items inside the file.
  if (uint64_t{count} * storedSize(type) > fileSize - at) fail("the file ends inside a record (truncated?)", site::ecmDamaged);
  return Record{at, imageOffset, count, type, false};
}

void EcmImageSource::readStored(uint64_t from, uint8_t* out, size_t size, const char* what) {
  ImageFile::ReadFault fault;
  if (file_.readAt(from, out, size, &fault) == size) return;
  fail(std::string("cannot read the ") + what + " stored at byte " + std::to_string(from) +
           (fault.occurred ? ": " + fault.reason : ""),
       site::ecmUnreadable);
}

// Rebuilds a whole sector in work_, which is why the lock must be held: sync pattern, mode byte
// and stored bytes go in first, because regenerateSector works out the remaining fields from them.
uint32_t EcmImageSource::decodeItem(const Record& record, uint32_t index, uint8_t* item) {
  const uint32_t stored = storedSize(record.type);
  uint8_t* sector = work_;
  std::memset(sector, 0, kSectorSize);
  std::memset(sector + 1, 0xFF, 10);
  const uint64_t from = record.fileOffset + uint64_t{index} * stored;
  if (record.type == sectorMode1) {
    sector[15] = 0x01;
    readStored(from, sector + 12, 3, "sector");
    readStored(from + 3, sector + 16, 2048, "sector");
    regenerateSector(sector, sectorMode1);
    std::memcpy(item, sector, kSectorSize);
    return kSectorSize;
  }
  sector[15] = 0x02;
  readStored(from, sector + 20, stored, "sector");
  // The sector carries its subheader twice but the stream stores it once, so the copy at 20 is
  // repeated at 16.
  std::memcpy(sector + 16, sector + 20, 4);
  regenerateSector(sector, record.type);
  std::memcpy(item, sector + 16, kMode2ItemSize);
  return kMode2ItemSize;
}

void EcmImageSource::readImage(uint64_t from, uint8_t* out, size_t size) {
  // The mutex is not recursive, so code that already holds it must call readImageLocked instead.
  std::lock_guard<std::mutex> lock(mutex_);
  readImageLocked(from, out, size);
}

void EcmImageSource::readImageLocked(uint64_t from, uint8_t* out, size_t size) {
  const uint64_t end = std::min<uint64_t>(from + size, imageBytes_);
  if (from >= end) {
    std::memset(out, 0, size);
    return;
  }
  std::memset(out + (end - from), 0, size - static_cast<size_t>(end - from));
  // Finds the first entry past the wanted byte and steps back one. With entries at 0, 50000 and
  // 90000, byte 60000 starts from 50000. An empty image has returned above, so an entry exists.
  const auto nearest = std::upper_bound(index_.begin(), index_.end(), from,
                                        [](uint64_t offset, const IndexEntry& e) { return offset < e.imageOffset; }) - 1;
  uint64_t header = nearest->headerOffset, image = nearest->imageOffset;
  uint8_t item[kSectorSize];
  for (uint64_t at = from; at < end;) {
    const Record r = readRecord(header, image);
    if (r.end) fail("the stream ends before byte " + std::to_string(end) + " of the image", site::ecmDamaged);
    const uint32_t itemSize = restoredSize(r.type);
    const uint64_t recordEnd = r.imageOffset + uint64_t{r.count} * itemSize;
    header = r.fileOffset + uint64_t{r.count} * storedSize(r.type);
    image = recordEnd;
    if (recordEnd <= at) continue;
    if (r.type == sectorLiteral) {
      const uint64_t take = std::min(end, recordEnd) - at;
      // Literal bytes are the same in file and image, so the distance into the record serves for
      // both.
      readBuffered(r.fileOffset + (at - r.imageOffset), out + (at - from), static_cast<size_t>(take));
      at += take;
      continue;
    }
    for (uint32_t index = static_cast<uint32_t>((at - r.imageOffset) / itemSize); index < r.count && at < end; ++index) {
      const uint64_t itemStart = r.imageOffset + uint64_t{index} * itemSize;
      decodeItem(r, index, item);
      // The first and last items may be needed only in part. In a Mode 1 record at image offset 0,
      // a read from 3000 takes item 1 (from 2352), skips 648 bytes and copies up to 1704.
      const uint64_t take = std::min<uint64_t>(itemStart + itemSize, end) - at;
      std::memcpy(out + (at - from), item + (at - itemStart), static_cast<size_t>(take));
      at += take;
    }
  }
}

void EcmImageSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  (void)control;  // items decode one by one, each quickly: nothing worth giving up part way
  readImage(uint64_t{first} * kSectorSize, out, size_t{count} * kSectorSize);
}

bool EcmImageSource::checksumMatches() {
  std::vector<uint8_t> chunk(size_t{64} * kSectorSize);
  uint32_t edc = 0;
  for (uint64_t at = 0; at < imageBytes_; at += chunk.size()) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(chunk.size(), imageBytes_ - at));
    // The lock is taken anew for each chunk, so other readers can get in between. The running EDC
    // carries over from one chunk to the next.
    readImage(at, chunk.data(), size);
    edc = computeEdc(edc, chunk.data(), static_cast<uint32_t>(size));
  }
  return checksumMatches(edc);
}

bool EcmImageSource::checksumMatches(uint32_t edc) const {
  uint8_t expected[4];
  putLe32(expected, edc);
  return std::memcmp(expected, storedChecksum_, 4) == 0;
}

}  // namespace kestrum
