#include "formats/openAudioFile.h"

#include "formats/LosslessAudioFileSource.h"
#if KESTRUM_AUDIO_FILES
#include "formats/AudioFileSource.h"
#endif

namespace kestrum {

std::unique_ptr<SectorSource> openAudioFile(const std::string& name, AudioFileReaders readers) {
#if KESTRUM_AUDIO_FILES
  if (readers == AudioFileReaders::ofThisBuild) return std::make_unique<AudioFileSource>(name);
#else
  (void)readers;
#endif
  return std::make_unique<LosslessAudioFileSource>(name);
}

}  // namespace kestrum
