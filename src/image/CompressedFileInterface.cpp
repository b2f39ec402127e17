#include "image/CompressedFileInterface.h"


#include "base/Exception.h"
#include "image/DecodeAheadWorker.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

// The last frame a disc time can address (255:59:74): no track may reach past it.
constexpr uint32_t kLastAddressableFrame = static_cast<uint32_t>(kLeadInFrames + kMaxImageBytes / kSectorSize);

}  // namespace

CompressedFileInterface::CompressedFileInterface(uint32_t sectors)
    : FileInterface(0), sectorsPerBlock(sectors) {}  // the window is a block the worker holds

// The worker stops before the file and the index it reads from go.
CompressedFileInterface::~CompressedFileInterface() { aheadWorker.reset(); }

void CompressedFileInterface::startDecodeAhead(BlockFormat format) {
  blockFormat = format;
  // Beside the reader's block and the one ahead, as many blocks as the sector cache's
  // capacity covers, up to eight in all.
  const uint32_t cached = cache.capacity() / sectorsPerBlock;
  aheadWorker =
      std::make_unique<DecodeAheadWorker>(file, blockOffsets, format, sectorsPerBlock, cached + 3 < 8 ? cached + 3 : 8);
}

void CompressedFileInterface::rest() {
  if (!aheadWorker) return;
  invalidateWindow();  // the window is one of the worker's blocks
  window = nullptr;
  currentSector = nullptr;
  aheadWorker.reset();
}

void CompressedFileInterface::openCompressed(const std::string& name, size_t extensionLength, const ErrorSite& indexSite,
                                             BlockFormat format) {
  FileInterface::openFile(name);
  readIndex(name, extensionLength, indexSite);
  checkIndex(indexSite);

  const auto entries = static_cast<uint32_t>(blockOffsets.size());
  if (entries < 2) throwError(site::seekPastEndOfCompressedTrack, "Seek past end of compressed track");
  startDecodeAhead(format);
  // The last block tells how many sectors the track really has: length ends there, so a
  // restored track is exactly as long as the one it was made from.
  seekUnbuffered(CDTime::fromFrames(kLeadInFrames + (entries - 2) * sectorsPerBlock));
  const uint32_t lastSectors = (lastRestoredBytes + kSectorSize - 1) / kSectorSize;
  length = CDTime::fromFrames(windowStart.getAbsoluteFrame() + lastSectors);
}

void CompressedFileInterface::readIndex(const std::string& name, size_t extensionLength, const ErrorSite& indexSite) {
  // Room for every block a disc time can address, plus the end entry and a partial entry.
  const uint64_t maxEntries = (kLastAddressableFrame - kLeadInFrames) / sectorsPerBlock + 2;
  const uint64_t sizeLimit = maxEntries * 4 + 3;
  std::vector<uint8_t> bytes;
  std::string error;
  indexFileName = name + ".index";
  bool read = readRegularFile(indexFileName, sizeLimit, bytes, error);
  if (!read && !pathExists(indexFileName)) {
    indexFileName = name.substr(0, name.size() >= extensionLength ? name.size() - extensionLength : 0) + ".track";
    read = readRegularFile(indexFileName, sizeLimit, bytes, error);
    if (!read && !pathExists(indexFileName)) {
      Exception e(indexSite, "Cannot open file: " + indexFileName);
      e.addMessage(error);
      e.addMessage("Also looked for the index " + name + ".index");
      throw e;
    }
  }
  if (!read && error.rfind("larger than", 0) == 0) {
    throwError(indexSite, "Damaged index file: " + indexFileName, "it lists more blocks than a disc can hold");
  }
  if (!read) throwError(indexSite, "Cannot open file: " + indexFileName, error);
  blockOffsets.clear();
  blockOffsets.reserve(bytes.size() / 4);
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    blockOffsets.push_back(uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
                           uint32_t{bytes[i + 3]} << 24);
  }
}

void CompressedFileInterface::checkIndex(const ErrorSite& indexSite) {
  const uint64_t dataSize = file.size();
  const uint64_t largestBlock = uint64_t{sectorsPerBlock + 1} * kSectorSize;  // a stored block may grow by a sector
  for (size_t i = 0; i < blockOffsets.size(); ++i) {
    std::string fault;
    if (blockOffsets[i] > dataSize) {
      fault = "entry " + std::to_string(i) + " (" + std::to_string(blockOffsets[i]) +
              ") lies past the end of the data file (" + std::to_string(dataSize) + " bytes)";
    } else if (i > 0 && blockOffsets[i] < blockOffsets[i - 1]) {
      fault = "entry " + std::to_string(i) + " (" + std::to_string(blockOffsets[i]) + ") is smaller than entry " +
              std::to_string(i - 1) + " (" + std::to_string(blockOffsets[i - 1]) + ")";
    } else if (i > 0 && blockOffsets[i] - blockOffsets[i - 1] > largestBlock) {
      fault = "block " + std::to_string(i - 1) + " is " + std::to_string(blockOffsets[i] - blockOffsets[i - 1]) +
              " bytes long, more than the " + std::to_string(largestBlock) + " a block can take";
    }
    if (!fault.empty()) {
      blockOffsets.clear();
      throwError(indexSite, "Damaged index file: " + indexFileName, fault);
    }
  }
}

void CompressedFileInterface::seekUnbuffered(const CDTime& t) {
  const uint32_t frame = t.getAbsoluteFrame() - kLeadInFrames;  // before 00:02:00 wraps to a huge value
  const uint32_t block = frame / sectorsPerBlock;
  const uint32_t sector = frame % sectorsPerBlock;
  if (size_t{block} + 1 >= blockOffsets.size()) {
    throwError(site::seekPastEndOfCompressedTrack, "Seek past end of compressed track");
  }
  try {
    if (!aheadWorker) startDecodeAhead(blockFormat);
    window = aheadWorker->acquire(block, &lastRestoredBytes);
  } catch (...) {
    invalidateWindow();
    throw;
  }
  currentSector = window + size_t{sector} * kSectorSize;
  windowStart = CDTime::fromFrames(kLeadInFrames + block * sectorsPerBlock);
  windowEnd = CDTime::fromFrames(kLeadInFrames + (block + 1) * sectorsPerBlock);
}

std::vector<uint8_t> CompressedFileInterface::indexBytes(const std::vector<uint32_t>& offsets,
                                                         const std::vector<uint32_t>& sizes) {
  std::vector<uint8_t> bytes;
  if (offsets.empty() || sizes.size() != offsets.size()) return bytes;
  bytes.reserve((offsets.size() + 1) * 4);
  auto put = [&bytes](uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
  };
  for (uint32_t offset : offsets) put(offset);
  put(offsets.back() + sizes.back());
  return bytes;
}

}  // namespace kestrum
