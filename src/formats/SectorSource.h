#pragma once
// Where the sectors of a disc come from: one file of an image (raw, compressed track, .ecm,
// CHD, ...), read by sector number. Sector 0 is the source's first sector; a disc is a list
// of sources laid end to end from its first sector (00:02:00) on. A source knows nothing of
// tracks, disc times, caches or threads of its own: the drive above it reads ahead, keeps
// what it read and turns disc times into sector numbers.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/BlockStreamDecoder.h"

namespace kestrum {

// How a read may be helped or given up (both optional).
struct SectorReadControl {
  // Set by another thread when the sectors are no longer wanted: a source that decodes in
  // pieces checks it between pieces and gives up by throwing SectorReadAbandoned.
  const std::atomic<bool>* abandon = nullptr;
  // Another thread that may take part of the decoding (the second half of a .ebz block).
  BlockStreamDecoder::Helper* helper = nullptr;
};

struct SectorReadAbandoned {};

// A track an image stores itself (a CHD): its number, and where its pregap and its INDEX 01
// lie, in sectors of its source.
struct StoredTrack {
  int32_t number = 0;
  uint32_t firstSector = 0;  // the first sector stored for it (its stored pregap, if any)
  uint32_t index1 = 0;       // its INDEX 01
  bool audio = false;
};

class SectorSource {
 public:
  SectorSource() = default;
  virtual ~SectorSource() = default;
  SectorSource(const SectorSource&) = delete;
  SectorSource& operator=(const SectorSource&) = delete;

  // Sectors it holds (a partial last sector of a plain file counts as one, its missing bytes
  // zeros).
  virtual uint32_t sectorCount() const = 0;
  // The sectors decoded together (a compressed block, a CHD hunk), from sector 0 on: a read
  // of one whole aligned run costs one decode. 1 where any sector costs the same.
  virtual uint32_t runLength() const { return 1; }
  // Reads count 2352-byte sectors from first on into out (first + count <= sectorCount()).
  // Raises Exception, with the file's name and what is wrong, when the file cannot be read or
  // a run is damaged; the bytes of out are then undefined and must not be served. May be
  // called from two threads at once (the read-ahead's and a host's): a source keeps what a
  // read needs per call or behind a lock of its own.
  virtual void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) = 0;

  // Whether a read can hand part of its decoding to another thread (SectorReadControl::helper).
  virtual bool takesHelp() const { return false; }

  // Subchannel data stored in the source: 96 bytes, channels P to W of 12 bytes each.
  virtual bool hasSubchannel() const { return false; }
  // Zeros where the source stores none for that sector. Raises as read does.
  virtual void readSubchannel(uint32_t sector, uint8_t* out);

  // The track list the image stores itself (a CHD); empty when a sheet describes the disc.
  virtual std::vector<StoredTrack> storedTracks() const { return {}; }

  // The file read, for messages and the tool.
  virtual const std::string& fileName() const = 0;
  // Its format as a person knows it, as the tool names it: "raw", "ISO", "CHD", "audio file",
  // ".ecm" or a compressed track's extension (".ez", ...).
  virtual const char* formatName() const = 0;
  // The restored size of the file in bytes (for a raw file its size, a partial last sector
  // included), as a sheet's file sizes are counted.
  virtual uint64_t restoredBytes() const { return uint64_t{sectorCount()} * 2352; }

  // Nothing will be read from this source for a while (reading has moved to another file of
  // the disc): decoder state and scratch memory can go; the next read takes them again.
  virtual void release() {}

  // For tests and benchmarks: reads of the file so far.
  virtual uint64_t fileReads() const { return 0; }
};

}  // namespace kestrum
