#pragma once
// WAV and AIFF files cut short: libsndfile serves such a file as a shorter one, without a
// word, so a track would lose its end and a disc's later tracks move. Their data chunk ("data"
// in a RIFF WAVE file, "SSND" in an AIFF file) says how many bytes it holds; the file must hold
// them.
#include <string>

#include "platform/RegularFile.h"

namespace kestrum {

enum class PcmContainer { wav, aiff };

// What shows the file cut short ("its data chunk claims 235200 bytes from byte 44, the file
// ends 117578 bytes into it"), or "" when its data chunk is whole (or not found: libsndfile
// says what it finds then).
std::string pcmFileCutShort(const RegularFile& file, PcmContainer container);

}  // namespace kestrum
