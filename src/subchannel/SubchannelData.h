#pragma once
// The subchannel data of the sector read last: one 96-byte buffer whose bytes 12-23 are
// the Q channel, filled for every sector read from a .sub, .sbi or .m3s file beside the
// image, or computed from the disc time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/CDTime.h"
#include "disc/Track.h"

namespace kestrum {

class Disc;

constexpr size_t kSubchannelSize = 96;
// Where the Q channel starts inside the subchannel buffer.
constexpr size_t kQOffset = 12;

class SubchannelData {
 public:
  virtual ~SubchannelData();
  SubchannelData(const SubchannelData&) = delete;
  SubchannelData& operator=(const SubchannelData&) = delete;

  // Loads or opens the subchannel file; throws Exception on a malformed file.
  virtual void openFile(const std::string& fileName) = 0;
  // Makes the buffer hold the subchannel data of the sector at time. Never throws.
  virtual void seek(const CDTime& time) = 0;

  // The 96-byte buffer (null when subchannel data is switched off). The address stays
  // the same for the life of the source, so the host may keep it.
  uint8_t* getBuffer() { return storage.get(); }

  // The finished track list (entry 0 the lead-out) from which Q is computed; without one
  // the disc is a single data track from 00:02:00. Set it before openFile.
  void setTracks(std::vector<Track> trackList) { tracks = std::move(trackList); }

  // Picks the source for the image whose name without extension is baseName: switched
  // off unless enabled (the "subenable" setting), else the first of baseName.sub, .sbi and
  // .m3s that opens, else the subchannel data stored in the disc (when disc holds any; the
  // disc must outlive the source), else the computed Q. The caller owns the result.
  // Exceptions of the chosen source's openFile pass through. subCacheRecords: the records a
  // .sub source's cache keeps (0 keeps 1).
  static std::unique_ptr<SubchannelData> create(bool enabled, const std::string& baseName,
                                                const std::vector<Track>& tracks = {}, Disc* disc = nullptr,
                                                uint32_t subCacheRecords = 1);

 protected:
  // withBuffer false: no buffer at all (the switched-off source).
  explicit SubchannelData(bool withBuffer = true);

  // The computed Q of t (bytes 12-23) into buffer, from the track list.
  void computeQ(uint8_t* buffer, const CDTime& t) const;

 private:
  std::unique_ptr<uint8_t[]> storage;
  std::vector<Track> tracks;
};

}  // namespace kestrum
