#include "formats/PcmFileChunks.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"

namespace kestrum {

namespace {

uint32_t sizeField(const uint8_t* p, bool bigEndian) {
  return bigEndian ? be32(p) : le32(p);
}

bool isRiffWave(const RegularFile& file) {
  uint8_t header[12];
  return file.readAt(0, header, sizeof header) == static_cast<int64_t>(sizeof header) &&
         std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
}

// Where the chunks of those ids first lie (0: not among the first kMaxPcmChunks), and whether
// the walk stopped at that bound.
struct ChunkWalk {
  std::optional<PcmChunk> found[2];
  bool stoppedAtBound = false;
};

ChunkWalk walkChunks(const RegularFile& file, PcmContainer container, const char* first, const char* second) {
  ChunkWalk walk;
  uint8_t header[8];
  uint32_t chunks = 0;
  for (uint64_t at = 12; at + sizeof header <= file.size(); ++chunks) {
    if (chunks == kMaxPcmChunks) {
      walk.stoppedAtBound = true;
      break;
    }
    if (file.readAt(at, header, sizeof header) != static_cast<int64_t>(sizeof header)) break;
    const uint32_t size = sizeField(header + 4, container == PcmContainer::aiff);
    const char* ids[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
      if (ids[i] && !walk.found[i] && std::memcmp(header, ids[i], 4) == 0) walk.found[i] = PcmChunk{at + sizeof header, size};
    }
    if (walk.found[0] && (!second || walk.found[1])) break;
    at += sizeof header + size + (size & 1);
  }
  return walk;
}

}  // namespace

std::optional<PcmChunk> findPcmChunk(const RegularFile& file, PcmContainer container, const char* id) {
  return walkChunks(file, container, id, nullptr).found[0];
}

std::string pcmFileCutShort(const RegularFile& file, PcmContainer container) {
  const bool aiff = container == PcmContainer::aiff;
  const char* dataId = aiff ? "SSND" : "data";
  const std::optional<PcmChunk> data = findPcmChunk(file, container, dataId);
  if (!data) return "";
  // A WAV written as a stream may leave its size unset.
  if (!aiff && (data->size == 0 || data->size == UINT32_MAX)) return "";
  const uint64_t holds = file.size() - data->offset;
  if (data->size <= holds) return "";
  return std::string("its ") + dataId + " chunk claims " + std::to_string(data->size) + " bytes from byte " +
         std::to_string(data->offset) + ", the file ends " + std::to_string(holds) + " bytes into it: it is cut short";
}

std::optional<UnsetDataSize> wavDataSizeLeftUnset(const RegularFile& file) {
  if (!isRiffWave(file)) return std::nullopt;
  const std::optional<PcmChunk> data = findPcmChunk(file, PcmContainer::wav, "data");
  if (!data || data->size != 0 || data->offset >= file.size()) return std::nullopt;
  const uint64_t holds = std::min<uint64_t>(file.size() - data->offset, UINT32_MAX - 1);
  return UnsetDataSize{data->offset - 4, static_cast<uint32_t>(holds)};
}

std::string wavChunkLayoutFault(const RegularFile& file) {
  if (!isRiffWave(file)) return "";
  const ChunkWalk walk = walkChunks(file, PcmContainer::wav, "data", "fmt ");
  if (walk.found[0] && walk.found[1] && walk.found[0]->offset < walk.found[1]->offset) {
    return "its fmt chunk follows its data chunk: a WAV file says what its samples are before them (rewrite it "
           "with an audio editor)";
  }
  if (walk.stoppedAtBound && !walk.found[0]) {
    return "its data chunk is not among its first " + std::to_string(kMaxPcmChunks) + " chunks";
  }
  return "";
}

}  // namespace kestrum
