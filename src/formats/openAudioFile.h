#pragma once
// The source of an audio file a cue sheet names (FILE ... WAVE, AIFF, FLAC, MP3, ...), decoded
// by AudioFileSource with libsndfile, in the Linux and the Windows build alike.
#include <memory>
#include <string>

#include "formats/SectorSource.h"

namespace kestrum {

// Raises as AudioFileSource does.
std::unique_ptr<SectorSource> openAudioFile(const std::string& name);

}  // namespace kestrum
