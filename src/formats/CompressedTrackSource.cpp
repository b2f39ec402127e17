#include "formats/CompressedTrackSource.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/ByteOrder.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/BlockLength.h"
#include "codec/BlockStreamDecoder.h"
#include "platform/RegularFile.h"

namespace kestrum {

namespace {

// The last frame a disc time can address (255:59:74): no track may reach past it.
constexpr uint32_t kLastAddressableFrame = static_cast<uint32_t>(kLeadInFrames + kMaxImageBytes / kSectorSize);

// Why a block that decoded without complaint is still damaged: every block but the last
// restores exactly blockBytes, the last at least one byte. Empty when it is sound.
std::string blockLengthFault(uint32_t restored, uint32_t blockBytes, bool lastBlock) {
  if (!lastBlock && restored != blockBytes) {
    return "it restores " + std::to_string(restored) + " bytes, not the " + std::to_string(blockBytes) + " of a block";
  }
  if (restored == 0) return "it restores nothing";
  return "";
}

// The one damaged-block error, naming the block's sectors (from 00:02:00 of the track); fault
// is the reason.
[[noreturn]] void throwDamagedBlock(const std::string& fileName, uint32_t block, uint32_t sectorsPerBlock,
                                    bool lastBlock, const std::string& fault) {
  const CDTime first = CDTime::fromFrames(kLeadInFrames + block * sectorsPerBlock);
  const std::string sectors =
      lastBlock ? "sectors from " + first.msfText()
                : "sectors " + first.msfText() + " to " + (first + CDTime::fromFrames(sectorsPerBlock - 1)).msfText();
  throwError(site::damagedBlock, "Damaged block " + std::to_string(block) + " (" + sectors + ") of " + fileName, fault);
}

// Gives a decode up, between two pieces of it, once the read is no longer wanted.
class AbandonCheck final : public BlockStreamDecoder::Progress {
 public:
  explicit AbandonCheck(const std::atomic<bool>* abandon) : abandon_(abandon) {}
  void ready(uint32_t) override { throwIfAbandoned(abandon_); }
  static void throwIfAbandoned(const std::atomic<bool>* abandon) {
    if (abandon && abandon->load(std::memory_order_relaxed)) throw SectorReadAbandoned{};
  }

 private:
  const std::atomic<bool>* abandon_;
};

}  // namespace

// What one read needs: the codec state, the stored block, and a whole decoded block for a read
// that wants only part of one (made at the first such read).
struct CompressedTrackSource::Scratch {
  Scratch(const CompressedFormat& format, uint32_t sectorsPerBlock)
      : decoder(format), packed(size_t{sectorsPerBlock + 1} * kSectorSize) {}
  BlockStreamDecoder decoder;
  std::vector<uint8_t> packed;
  std::vector<uint8_t> block;
};

CompressedTrackSource::CompressedTrackSource(const std::string& name, const CompressedFormat& format)
    : name_(name), format_(format), sectorsPerBlock_(format.sectorsPerBlock()) {
  ImageFile::Failure failure;
  if (!file_.open({name}, &failure)) throwError(site::imageFileMissing, failure.message, failure.detail);
  readIndex();
  checkIndex();
  if (offsets_.size() < 2) throwError(site::seekPastEndOfCompressedTrack, "Seek past end of compressed track");
  const uint32_t lastBlock = blockCount() - 1;
  const uint32_t lastRestored = restoreLastBlock();
  restoredBytes_ = uint64_t{lastBlock} * sectorsPerBlock_ * kSectorSize + lastRestored;
  sectors_ = lastBlock * sectorsPerBlock_ + (lastRestored + kSectorSize - 1) / kSectorSize;
}

CompressedTrackSource::~CompressedTrackSource() = default;

void CompressedTrackSource::readIndex() {
  // Room for every block a disc time can address, plus the end entry and a partial entry.
  const uint64_t maxEntries = (kLastAddressableFrame - kLeadInFrames) / sectorsPerBlock_ + 2;
  const uint64_t sizeLimit = maxEntries * 4 + 3;
  const size_t extensionLength = std::char_traits<char>::length(format_.extension());
  std::vector<uint8_t> bytes;
  std::string error;
  indexName_ = name_ + ".index";
  bool read = readRegularFile(indexName_, sizeLimit, bytes, error);
  if (!read && !pathExists(indexName_)) {
    indexName_ = name_.substr(0, name_.size() >= extensionLength ? name_.size() - extensionLength : 0) + ".track";
    read = readRegularFile(indexName_, sizeLimit, bytes, error);
    if (!read && !pathExists(indexName_)) {
      Exception e(format_.indexSite, "Cannot open file: " + indexName_);
      e.addMessage(error);
      e.addMessage("Also looked for the index " + name_ + ".index");
      throw e;
    }
  }
  if (!read && error.rfind("larger than", 0) == 0) {
    throwError(format_.indexSite, "Damaged index file: " + indexName_, "it lists more blocks than a disc can hold");
  }
  if (!read) throwError(format_.indexSite, "Cannot open file: " + indexName_, error);
  offsets_.reserve(bytes.size() / 4);
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    offsets_.push_back(le32(bytes.data() + i));
  }
}

void CompressedTrackSource::checkIndex() {
  const uint64_t dataSize = file_.size();
  const uint64_t largestBlock = uint64_t{sectorsPerBlock_ + 1} * kSectorSize;  // a stored block may grow by a sector
  for (size_t i = 0; i < offsets_.size(); ++i) {
    std::string fault;
    if (offsets_[i] > dataSize) {
      fault = "entry " + std::to_string(i) + " (" + std::to_string(offsets_[i]) +
              ") lies past the end of the data file (" + std::to_string(dataSize) + " bytes)";
    } else if (i > 0 && offsets_[i] < offsets_[i - 1]) {
      fault = "entry " + std::to_string(i) + " (" + std::to_string(offsets_[i]) + ") is smaller than entry " +
              std::to_string(i - 1) + " (" + std::to_string(offsets_[i - 1]) + ")";
    } else if (i > 0 && offsets_[i] - offsets_[i - 1] > largestBlock) {
      fault = "block " + std::to_string(i - 1) + " is " + std::to_string(offsets_[i] - offsets_[i - 1]) +
              " bytes long, more than the " + std::to_string(largestBlock) + " a block can take";
    }
    if (!fault.empty()) throwError(format_.indexSite, "Damaged index file: " + indexName_, fault);
  }
}

uint32_t CompressedTrackSource::restoreLastBlock() {
  const uint32_t block = blockCount() - 1;
  const uint32_t start = offsets_[block];
  const uint32_t storedSize = offsets_[block + 1] - start;
  std::vector<uint8_t> packed(storedSize);
  ImageFile::ReadFault readFault;
  if (file_.readAt(start, packed.data(), storedSize, &readFault) != storedSize) {
    throwError(site::compressedBlockUnreadable, "Cannot read file: " + name_,
               "block " + std::to_string(block) +
                   (readFault.occurred ? " cannot be read: " + readFault.reason : " is cut short"));
  }
  // Its length alone, without rebuilding its sectors; a block that does not give one is
  // decoded whole, for the error that says what is wrong with it.
  const uint32_t blockBytes = sectorsPerBlock_ * kSectorSize;
  const std::optional<uint32_t> length = restoredBlockLength(format_, packed.data(), storedSize);
  if (length && *length > 0 && *length <= blockBytes) return *length;
  std::vector<uint8_t> raw(blockBytes);
  uint32_t restored = blockBytes;
  std::string fault;
  try {
    BlockStreamDecoder decoder(format_);
    AbandonCheck noAbandon(nullptr);
    decoder.decode(raw.data(), packed.data(), storedSize, restored, noAbandon);
  } catch (const Exception& e) {
    fault = e.summary();
  }
  if (fault.empty()) fault = blockLengthFault(restored, blockBytes, true);
  if (!fault.empty()) throwDamagedBlock(name_, block, sectorsPerBlock_, true, fault);
  return restored;
}

uint32_t CompressedTrackSource::decodeBlock(uint32_t block, uint8_t* raw, uint32_t capacity, Scratch& scratch,
                                            const SectorReadControl& control) {
  const uint32_t start = offsets_[block];
  const uint32_t storedSize = offsets_[block + 1] - start;  // checked against the buffer at open
  ImageFile::ReadFault readFault;
  if (file_.readAt(start, scratch.packed.data(), storedSize, &readFault) != storedSize) {
    // The data file shrank or failed since it was opened: never decode what is not there.
    throwError(site::compressedBlockUnreadable, "Cannot read file: " + name_,
               "block " + std::to_string(block) +
                   (readFault.occurred ? " cannot be read: " + readFault.reason : " is cut short"));
  }
  const bool lastBlock = block + 1 == blockCount();
  uint32_t restored = capacity;
  std::string fault;
  AbandonCheck progress(control.abandon);
  try {
    scratch.decoder.decode(raw, scratch.packed.data(), storedSize, restored, progress, control.helper);
  } catch (const Exception& e) {
    fault = e.summary();  // the codec's own text becomes the detail of the damaged-block error
  }
  if (fault.empty()) fault = blockLengthFault(restored, capacity, lastBlock);
  if (!fault.empty()) throwDamagedBlock(name_, block, sectorsPerBlock_, lastBlock, fault);
  // A partial last sector: the rest of it is zeros.
  if (restored < capacity) std::memset(raw + restored, 0, capacity - restored);
  return restored;
}

void CompressedTrackSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  if (count == 0) return;
  if (first > sectors_ || count > sectors_ - first) {
    throwError(site::seekPastEndOfCompressedTrack, "Seek past end of compressed track");
  }
  auto lease = scratches_.lease([this] { return std::make_unique<Scratch>(format_, sectorsPerBlock_); });
  Scratch& scratch = *lease;
  const uint32_t end = first + count;
  for (uint32_t block = first / sectorsPerBlock_; block * sectorsPerBlock_ < end; ++block) {
    AbandonCheck::throwIfAbandoned(control.abandon);
    const uint32_t blockFirst = block * sectorsPerBlock_;
    const uint32_t blockSectors = std::min(sectorsPerBlock_, sectors_ - blockFirst);
    const uint32_t from = std::max(first, blockFirst);
    const uint32_t to = std::min(end, blockFirst + blockSectors);
    uint8_t* dest = out + size_t{from - first} * kSectorSize;
    const uint32_t blockBytes = blockSectors * kSectorSize;
    if (from == blockFirst && to == blockFirst + blockSectors) {
      decodeBlock(block, dest, blockBytes, scratch, control);  // the whole block: straight into out
      continue;
    }
    if (scratch.block.empty()) scratch.block.resize(size_t{sectorsPerBlock_} * kSectorSize);
    decodeBlock(block, scratch.block.data(), blockBytes, scratch, control);
    std::memcpy(dest, scratch.block.data() + size_t{from - blockFirst} * kSectorSize, size_t{to - from} * kSectorSize);
  }
}

void CompressedTrackSource::release() {
  scratches_.release();
}

size_t CompressedTrackSource::scratchesKept() const {
  return scratches_.kept();
}

}  // namespace kestrum
