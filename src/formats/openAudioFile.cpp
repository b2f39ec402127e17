#include "formats/openAudioFile.h"

#include "formats/AudioFileSource.h"

namespace kestrum {

std::unique_ptr<SectorSource> openAudioFile(const std::string& name) {
  return std::make_unique<AudioFileSource>(name);
}

}  // namespace kestrum
