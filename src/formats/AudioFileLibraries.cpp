#include "formats/AudioFileLibraries.h"

#if KESTRUM_AUDIO_FILES
#include <sndfile.h>
#endif

namespace kestrum {

std::string audioFileLibraryVersions() {
#if KESTRUM_AUDIO_FILES
  // "libsndfile-1.2.0": the name and the version apart, as the other libraries are named.
  std::string text = sf_version_string();
  const size_t dash = text.find('-');
  if (dash != std::string::npos) text[dash] = ' ';
  return text;
#else
  return "";
#endif
}

}  // namespace kestrum
