#include "formats/AudioFileLibraries.h"

#include <sndfile.h>

namespace kestrum {

std::string audioFileLibraryVersions() {
  // "libsndfile-1.2.0": the name and the version apart, as the other libraries are named.
  std::string text = sf_version_string();
  const size_t dash = text.find('-');
  if (dash != std::string::npos) text[dash] = ' ';
  return text;
}

}  // namespace kestrum
