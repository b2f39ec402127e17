#pragma once
// The source of an audio file a cue sheet names (FILE ... WAVE, FLAC, MP3, ...), where this
// build reads them: the Linux build decodes them with libsndfile (AudioFileSource); a build
// made without libsndfile (the Windows one) refuses them by name.
#include <memory>
#include <string>

#include "formats/SectorSource.h"

namespace kestrum {

// True when this build reads audio files.
bool audioFilesAreRead();

// Raises as AudioFileSource does, or "Cannot open file: NAME" with "audio files are not read
// by this build" where they are not.
std::unique_ptr<SectorSource> openAudioFile(const std::string& name);

}  // namespace kestrum
