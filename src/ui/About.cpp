#include "ui/About.h"

#include <bzlib.h>

#include <cstring>
#include <sstream>

#include "audio/SdlLibrary.h"

namespace kestrum {

std::string aboutText() {
  std::ostringstream text;
  text << "KestrumCDR Image Driver" << " based on HalvaneCDR" << '\n';
  text << "Image reading, ECM and track compression by the KestrumCDR developers; "
          "built on zlib, bzip2, LZMA, LZO, SDL and FLTK"
       << '\n';
  text << "BZIP2 " << BZ2_bzlibVersion() << toolkitVersionText() << " SDL " << sdlVersionText() << '\n';
  return text.str();
}

void fillInformationRecord(unsigned char* record) {
  std::memset(record, 0, kInformationRecordSize);
  record[0] = 5;
  record[1] = 8;
  record[2] = 1;
  record[3] = 0;
  // Three fixed-size text fields, each padded with zero bytes: 64, 64 and 1024 bytes.
  std::memcpy(record + 4, "Halvane", 7);
  std::memcpy(record + 68, "Kestrum cd disk image driver", 28);
  std::memcpy(record + 132, "Halvane", 7);
}

}  // namespace kestrum
