/*
 * Compares a copy with what it should hold, piece by piece, stopping at the first difference. The
 * two functions that take file names check the sizes first, because sectorsReadBackAlike runs only
 * to the copy's end and would not notice a longer source. They also catch read errors, show them
 * and return false with the summary in why. An interrupt returns false as well, so false alone
 * does not prove that the copy is bad.
 */
#include "commands/ReadBack.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "TerminalDialogs.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "formats/CompressedTrackSource.h"
#include "formats/RawFileSource.h"
#include "platform/ErrorDisplay.h"
#include "platform/RegularFile.h"

namespace kestrum::cli {

bool sectorsReadBackAlike(SectorSource& copy, SectorSource& source, std::string& why) {
  const uint32_t blockSectors = copy.runLength();
  std::vector<uint8_t> copied(size_t{blockSectors} * kSectorSize), original(copied.size());
  for (uint32_t first = 0; first < copy.sectorCount(); first += blockSectors) {
    if (interrupted) {
      why = "interrupted";
      return false;
    }
    // The last read is cut to what is left: 100 sectors in runs of 16 end with a read of 4.
    const uint32_t count = std::min(blockSectors, copy.sectorCount() - first);
    copy.read(first, count, copied.data());
    source.read(first, count, original.data());
    for (uint32_t s = 0; s < count; ++s) {
      if (std::memcmp(copied.data() + size_t{s} * kSectorSize, original.data() + size_t{s} * kSectorSize,
                      kSectorSize) != 0) {
        why = "sector " + std::to_string(first + s) + " differs";
        return false;
      }
    }
  }
  return true;
}

bool readsBackIdentical(const std::string& rawName, const std::string& dataName, std::string& why) {
  try {
    // dataName must carry the extension of a known compressed format, since the pointer
    // compressedFormatOf returns is null for other names.
    CompressedTrackSource copy(dataName, *compressedFormatOf(dataName));
    RawFileSource raw(rawName);
    const uint64_t rawBytes = raw.restoredBytes();
    const uint64_t copyBytes = uint64_t{copy.sectorCount()} * kSectorSize;
    if (rawBytes != copyBytes) {
      why = "the copy restores " + std::to_string(copyBytes) + " bytes, the file has " + std::to_string(rawBytes);
      return false;
    }
    return sectorsReadBackAlike(copy, raw, why);
  } catch (const Exception& e) {
    showError(e);
    why = e.summary();
    return false;
  }
}

bool fileHoldsExactly(const std::string& fileName, uint64_t bytes, const RestoredBytes& restored, std::string& why) {
  try {
    RegularFile file;
    if (!file.open(fileName)) {
      why = file.error();
      return false;
    }
    if (file.size() != bytes) {
      why = "it holds " + std::to_string(file.size()) + " bytes, not " + std::to_string(bytes);
      return false;
    }
    std::vector<uint8_t> expected(size_t{64} * kSectorSize), found(expected.size());
    for (uint64_t at = 0; at < bytes; at += expected.size()) {
      if (interrupted) {
        why = "interrupted";
        return false;
      }
      const size_t size = static_cast<size_t>(std::min<uint64_t>(expected.size(), bytes - at));
      restored(at, expected.data(), size);
      // A short or failed read counts as a difference too. The message gives the range of the
      // whole piece, not the exact byte: 0 to 150527 for a full first piece of 64 sectors.
      if (file.readAt(at, found.data(), size) != static_cast<int64_t>(size) ||
          std::memcmp(expected.data(), found.data(), size) != 0) {
        why = "it differs in bytes " + std::to_string(at) + " to " + std::to_string(at + size - 1);
        return false;
      }
    }
    return true;
  } catch (const Exception& e) {
    showError(e);
    why = e.summary();
    return false;
  }
}

}  // namespace kestrum::cli
