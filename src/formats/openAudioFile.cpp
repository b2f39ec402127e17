#include "formats/openAudioFile.h"

#include "base/Exception.h"
#if KESTRUM_AUDIO_FILES
#include "formats/AudioFileSource.h"
#endif

namespace kestrum {

#if KESTRUM_AUDIO_FILES

bool audioFilesAreRead() { return true; }

std::unique_ptr<SectorSource> openAudioFile(const std::string& name) { return std::make_unique<AudioFileSource>(name); }

#else

bool audioFilesAreRead() { return false; }

std::unique_ptr<SectorSource> openAudioFile(const std::string& name) {
  throwError(site::audioFilesNotBuilt, "Cannot open file: " + name,
             "its cue sheet names it as an audio file, and audio files are not read by this build (it was made "
             "without libsndfile); a .bin of its raw sectors can stand in its place");
}

#endif

}  // namespace kestrum
