/*
 * Joins the libraries' names and versions into one line: zlib, bzip2 and LZO are asked at run
 * time, libdeflate and the LZMA SDK through header constants.
 */
#include "codec/CodecLibraries.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma/7zVersion.h>
#include <lzo/lzoconf.h>
#include <zlib.h>

namespace kestrum {

std::string codecLibraryVersions() {
  // bzip2 says "1.0.8, 13-Jul-2019": the version alone.
  std::string bzip2 = BZ2_bzlibVersion();
  bzip2 = bzip2.substr(0, bzip2.find(','));
  return std::string("zlib ") + zlibVersion() + ", libdeflate " + LIBDEFLATE_VERSION_STRING + ", bzip2 " + bzip2 +
         ", LZMA SDK " + MY_VERSION + ", LZO " + lzo_version_string();
}

}  // namespace kestrum
