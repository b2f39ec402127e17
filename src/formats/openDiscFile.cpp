#include "formats/openDiscFile.h"

#include "codec/CompressedFormats.h"
#include "formats/CompressedTrackSource.h"
#include "formats/EcmImageSource.h"
#include "formats/RawFileSource.h"
#include "formats/openAudioFile.h"

namespace kestrum {

std::unique_ptr<SectorSource> openDiscFile(const discfiles::DiscFile& file) {
  if (file.format.empty()) return std::make_unique<RawFileSource>(file.path);
  if (file.format == discfiles::kAudioFileFormat) return openAudioFile(file.path);
  if (file.format == ".ecm") return std::make_unique<EcmImageSource>(file.path);
  return std::make_unique<CompressedTrackSource>(file.path, *findCompressedFormat(file.format));
}

}  // namespace kestrum
