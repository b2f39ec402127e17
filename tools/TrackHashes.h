#pragma once
// Size, CRC32, MD5 and SHA-1 of the raw bytes of a track file, as a disc database lists them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrum::cli {

struct TrackHashes {
  uint64_t size = 0;
  std::string crc32;  // 8 lower-case hex digits
  std::string md5;    // 32
  std::string sha1;   // 40
};

// Hashes of the raw bytes behind name: a plain file as it is, a compressed track (.ez, .ebz,
// .elzma, .elzo, .secm) restored on the fly, a whole-image ECM file (.ecm) decoded. Raises
// Exception when it cannot be read. decoders: threads that decode a compressed track ahead
// (0: none, tool/ParallelReadSource.h).
TrackHashes hashTrackFile(const std::string& name, unsigned decoders = 0);

// Hashes of the raw track an audio file of a cue sheet stands for: its decoded CD audio
// sectors, a last partial sector padded with silence, as the disc reads them.
TrackHashes hashAudioTrackFile(const std::string& name);

// Hashes of text (a sheet as the tool would write it).
TrackHashes hashText(const std::string& text);

// The tracks of a CHD image, each as the file that decompressing it writes, with those
// names (ChdTracks.h), then the sheet NAME.cue it writes; of a CHD of an ISO image, the
// ISO image NAME.iso alone (2048 bytes a sector), as decompress gives it back.
std::vector<std::pair<std::string, TrackHashes>> hashChdTracks(const std::string& name, unsigned decoders = 0);

// The tracks of a disc of a PBP (from 0), each as the file decompressing it writes, with those
// names (PbpTracks.h), then its sheet.
std::vector<std::pair<std::string, TrackHashes>> hashPbpTracks(const std::string& name, std::size_t disc);

}  // namespace kestrum::cli
