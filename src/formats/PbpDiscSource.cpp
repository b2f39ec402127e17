#include "formats/PbpDiscSource.h"

#include <algorithm>
#include <cstring>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/RawDeflateDecoder.h"

namespace kestrum {

struct PbpDiscSource::Scratch {
  blockcodec::RawDeflateDecoder decoder;
  std::vector<uint8_t> stored = std::vector<uint8_t>(pbp::kBlockBytes);
  std::vector<uint8_t> restored = std::vector<uint8_t>(pbp::kBlockBytes);
};

PbpDiscSource::PbpDiscSource(const std::string& name, std::size_t disc) : name_(name) {
  if (!file_.open(name)) throwError(site::imageFileMissing, "Cannot open file: " + name, file_.error());
  const std::vector<uint64_t> starts = pbp::discStarts(file_, name);
  discCount_ = starts.size();
  disc_ = disc < starts.size() ? disc : 0;
  layout_ = pbp::readDisc(file_, name, starts[disc_], disc_);
}

PbpDiscSource::~PbpDiscSource() = default;

void PbpDiscSource::release() {
  scratches_.release();
}

void PbpDiscSource::decodeBlock(uint32_t b, uint8_t* out, Scratch& scratch) {
  const pbp::Block& block = layout_.blocks[b];
  const uint32_t first = b * pbp::kBlockSectors;
  const uint32_t needed = std::min(pbp::kBlockSectors, layout_.sectors - first) * kSectorSize;
  const auto damaged = [&](const std::string& why) {
    throwError(site::pbpBlockDamaged, "Damaged block in " + name_,
               "block " + std::to_string(b) + " of disc " + std::to_string(disc_ + 1) + " (sectors " +
                   std::to_string(first) + " to " + std::to_string(first + needed / kSectorSize - 1) + ") " + why);
  };
  uint8_t* in = block.size == pbp::kBlockBytes ? out : scratch.stored.data();
  std::string error;
  const int64_t got = file_.readAt(block.offset, in, block.size, &error);
  reads_.fetch_add(1, std::memory_order_relaxed);
  if (got < 0) throwError(site::pbpUnreadable, "Cannot read file: " + name_, error);
  if (static_cast<uint64_t>(got) < block.size) damaged("is cut short: the file ends inside it");
  if (block.size == pbp::kBlockBytes) return;
  uint32_t restored = 0;
  if (!scratch.decoder.decode(in, block.size, out, pbp::kBlockBytes, restored)) {
    damaged("does not inflate (raw deflate) within " + std::to_string(pbp::kBlockBytes) + " bytes");
  }
  if (restored < needed || (restored != pbp::kBlockBytes && restored != needed)) {
    damaged("restores " + std::to_string(restored) + " bytes; its sectors need " + std::to_string(needed));
  }
}

void PbpDiscSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  if (count == 0) return;
  if (first > layout_.sectors || count > layout_.sectors - first) {
    throwError(site::seekPastEndOfDisc, "Seek past end of disc");
  }
  auto scratch = scratches_.lease([] { return std::make_unique<Scratch>(); });
  for (uint32_t sector = first; sector < first + count;) {
    if (control.abandon && control.abandon->load(std::memory_order_relaxed) && sector != first) throw SectorReadAbandoned{};
    const uint32_t b = sector / pbp::kBlockSectors;
    const uint32_t blockFirst = b * pbp::kBlockSectors;
    const uint32_t take = std::min(blockFirst + pbp::kBlockSectors, first + count) - sector;
    uint8_t* dest = out + size_t{sector - first} * kSectorSize;
    // A whole block read into place; else restored aside and the part wanted copied.
    if (sector == blockFirst && take == pbp::kBlockSectors) {
      decodeBlock(b, dest, *scratch);
    } else {
      decodeBlock(b, scratch->restored.data(), *scratch);
      std::memcpy(dest, scratch->restored.data() + size_t{sector - blockFirst} * kSectorSize, size_t{take} * kSectorSize);
    }
    sector += take;
  }
}

void PbpDiscSource::checkBlock(uint32_t b) {
  auto scratch = scratches_.lease([] { return std::make_unique<Scratch>(); });
  decodeBlock(b, scratch->restored.data(), *scratch);
}

std::vector<StoredTrack> PbpDiscSource::storedTracks() const {
  std::vector<StoredTrack> tracks;
  uint32_t previous = 0;
  for (size_t i = 0; i < layout_.tracks.size(); ++i) {
    const pbp::TocTrack& t = layout_.tracks[i];
    uint32_t firstSector = i == 0 ? 0 : t.start - std::min(pbp::kPregapSectors, t.start - previous - 1);
    tracks.push_back(StoredTrack{t.number, firstSector, t.start, t.audio});
    previous = t.start;
  }
  return tracks;
}

}  // namespace kestrum
