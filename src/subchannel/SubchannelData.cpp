#include "subchannel/SubchannelData.h"

#include <cstdio>
#include <iostream>

#include "base/Exception.h"
#include "drive/Disc.h"
#include "subchannel/ComputedQ.h"
#include "subchannel/DisabledSubchannelData.h"
#include "subchannel/ImageSubchannelData.h"
#include "subchannel/M3SSubchannelData.h"
#include "subchannel/NoSubchannelData.h"
#include "subchannel/SBISubchannelData.h"
#include "subchannel/SUBSubchannelData.h"
#include "platform/RegularFile.h"

namespace kestrum {

SubchannelData::SubchannelData(bool withBuffer) {
  if (withBuffer) storage.reset(new uint8_t[kSubchannelSize]());
}

SubchannelData::~SubchannelData() = default;

void SubchannelData::computeQ(uint8_t* buffer, const CDTime& t) const { writeComputedQ(buffer, t, tracks); }

namespace {

// Something of that name is taken, and its source's openFile says what is wrong with it;
// nothing is opened here (opening a FIFO could wait for ever).
bool opensForReading(const std::string& name) { return pathExists(name); }

}  // namespace

std::unique_ptr<SubchannelData> SubchannelData::create(bool enabled, const std::string& baseName,
                                                       const std::vector<Track>& tracks, Disc* disc,
                                                       uint32_t subCacheRecords) {
  if (!enabled) return std::make_unique<DisabledSubchannelData>();

  std::unique_ptr<SubchannelData> source;
  std::string name = baseName + ".sub";
  if (opensForReading(name)) {
    source = std::make_unique<SUBSubchannelData>(subCacheRecords);
    source->setTracks(tracks);
    source->openFile(name);
    std::cout << "Subchannel data: " << name << std::endl;
    return source;
  }
  // The .sbi and .m3s lines carry no line end of their own.
  name = baseName + ".sbi";
  if (opensForReading(name)) {
    source = std::make_unique<SBISubchannelData>();
  } else {
    name = baseName + ".m3s";
    if (opensForReading(name)) source = std::make_unique<M3SSubchannelData>();
  }
  if (source) {
    source->setTracks(tracks);  // the records are built on the computed Q
    try {
      source->openFile(name);
      std::cout << "Subchannel data: " << name << std::flush;
      return source;
    } catch (const Exception& e) {
      // A few protected sectors' worth of data beside the disc: the disc is served without
      // it (as if it were not there), and the user is told once, here.
      std::fprintf(stderr, "KestrumCDR: %s is left out, the disc is served without it: %s\n", name.c_str(),
                   e.summary().c_str());
      source.reset();
    }
  }
  if (disc && disc->hasSubchannel()) {
    std::cout << "Subchannel data: " << disc->fileName() << std::endl;
    return std::make_unique<ImageSubchannelData>(*disc);
  }
  source = std::make_unique<NoSubchannelData>();
  source->setTracks(tracks);
  return source;
}

}  // namespace kestrum
