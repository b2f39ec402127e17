#pragma once
// The chunks of WAV and AIFF files: a RIFF WAVE or AIFF FORM header, then chunks of an id, a
// size (little-endian in WAV, big-endian in AIFF) and their bytes padded to even.
//
// A file cut short: libsndfile serves such a file as a shorter one, without a word, so a track
// would lose its end and a disc's later tracks move. Their data chunk ("data" in a RIFF WAVE
// file, "SSND" in an AIFF file) says how many bytes it holds; the file must hold them.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/RegularFile.h"

namespace kestrum {

enum class PcmContainer { wav, aiff };

struct PcmChunk {
  uint64_t offset = 0;  // of its first byte after the id and size
  uint32_t size = 0;    // as its header says
};

// The first chunk with that four-letter id after the 12-byte header, if the file has one.
std::optional<PcmChunk> findPcmChunk(const RegularFile& file, PcmContainer container, const char* id);

// What shows the file cut short ("its data chunk claims 235200 bytes from byte 44, the file
// ends 117578 bytes into it"), or "" when its data chunk is whole (or not found: libsndfile
// says what it finds then).
std::string pcmFileCutShort(const RegularFile& file, PcmContainer container);

}  // namespace kestrum
