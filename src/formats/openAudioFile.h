#pragma once
// The source of an audio file a cue sheet names (FILE ... WAVE, FLAC, MP3, ...): where the
// build has libsndfile (the Linux one) AudioFileSource decodes every kind it knows; a build
// made without it (the Windows one) reads WAV and FLAC files with LosslessAudioFileSource and
// refuses the other kinds by name.
#include <memory>
#include <string>

#include "formats/ImageSettings.h"
#include "formats/SectorSource.h"

namespace kestrum {

// Raises as AudioFileSource or LosslessAudioFileSource does.
std::unique_ptr<SectorSource> openAudioFile(const std::string& name,
                                            AudioFileReaders readers = AudioFileReaders::ofThisBuild);

}  // namespace kestrum
