/*
 * Computes the size, CRC32, MD5 and SHA-1 of what a track file holds once unpacked, rather than of
 * its container. Each function opens the source that fits, reads it from start to end in pieces
 * and feeds them to one Hasher per result, so memory does not grow with the track's length. Disc
 * images give one named result per track, followed by one for the cue sheet made for them, except
 * for a CHD of an ISO image.
 */
#include "TrackHashes.h"

#include "ChdTracks.h"
#include "PbpTracks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "base/NameEndsWith.h"
#include "codec/CompressedFormats.h"
#include "codec/Mode1Sector.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/EcmImageSource.h"
#include "formats/openAudioFile.h"
#include "tool/Md5.h"
#include "tool/ParallelReadSource.h"
#include "tool/Sha1.h"
#include "tool/TrackTool.h"
#include "platform/RegularFile.h"

namespace kestrum::cli {

namespace {

// The digits must be lower case: the comparison with a DAT lowers only the DAT's text. The high
// half of a byte comes first, so 0x3A gives "3a".
std::string hex(const unsigned char* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

// CRC32 (zlib's), MD5 and SHA-1 (the tool's own) of the bytes given, in one pass.
class Hasher {
 public:
  // The pieces must come in file order; how the bytes are split between calls does not change the
  // result.
  void add(const uint8_t* bytes, size_t count) {
    crc_ = crc32_z(crc_, bytes, count);
    md5_.update(bytes, count);
    sha1_.update(bytes, count);
    size_ += count;
  }
  TrackHashes finish() {
    TrackHashes result;
    result.size = size_;
    char crc[9];
    // Padded to eight digits, since the sums are compared as text: 0x0123abcd must give
    // "0123abcd". The ninth char holds the terminator.
    std::snprintf(crc, sizeof crc, "%08lx", static_cast<unsigned long>(crc_));
    result.crc32 = crc;
    const Md5::Digest md5 = md5_.finish();
    result.md5 = hex(md5.data(), md5.size());
    const Sha1::Digest sha1 = sha1_.finish();
    result.sha1 = hex(sha1.data(), sha1.size());
    return result;
  }

 private:
  Md5 md5_;
  Sha1 sha1_;
  // With a null buffer zlib returns the starting value of the sum.
  uLong crc_ = crc32_z(0, nullptr, 0);
  uint64_t size_ = 0;
};

}  // namespace

// The name's ending picks the way to read: .ecm first, then the compressed formats, and any other
// file is hashed byte for byte as it is stored.
TrackHashes hashTrackFile(const std::string& name, unsigned decoders) {
  Hasher hasher;
  if (nameEndsWith(name, ".ecm")) {
    EcmImageSource image(name);
    std::vector<uint8_t> chunk(size_t{256} * kSectorSize);
    for (uint64_t at = 0; at < image.restoredBytes(); at += chunk.size()) {
      // The last piece is cut to what remains, so no stale bytes of the chunk before are hashed:
      // an image of 600 sectors goes in as 256, 256 and 88.
      const size_t size = static_cast<size_t>(std::min<uint64_t>(chunk.size(), image.restoredBytes() - at));
      image.readImage(at, chunk.data(), size);
      hasher.add(chunk.data(), size);
    }
    return hasher.finish();
  }
  if (const CompressedFormat* format = compressedFormatOf(name)) {
    CompressedTrackSource compressed(name, *format);
    // Reads through compressed, which must be declared first so that it outlives this reader.
    // Reading whole runs from their first sector keeps to the source's own units.
    ParallelReadSource track(compressed, name, decoders);
    std::vector<uint8_t> block(size_t{track.runLength()} * kSectorSize);
    for (uint32_t first = 0; first < track.sectorCount(); first += track.runLength()) {
      const uint32_t count = std::min(track.runLength(), track.sectorCount() - first);
      track.read(first, count, block.data());
      hasher.add(block.data(), size_t{count} * kSectorSize);
    }
    return hasher.finish();
  }
  RegularFile in;
  if (!in.open(name)) throwError(site::hashCannotOpen, "Cannot open file: " + name, in.error());
  std::vector<uint8_t> buffer(size_t{1} << 20);
  uint64_t offset = 0;
  for (;;) {
    std::string error;
    const int64_t n = in.readAt(offset, buffer.data(), buffer.size(), &error);
    if (n < 0) throwError(site::hashCannotRead, "Cannot read file: " + name, error);
    // Only a read of 0 bytes is the end of the file; a shorter one than asked for just moves
    // offset by what came.
    if (n == 0) break;
    hasher.add(buffer.data(), static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return hasher.finish();
}

// The hashes cover the sectors the audio source delivers, not the bytes of the file as stored, so
// they can be compared with those of a raw track.
TrackHashes hashAudioTrackFile(const std::string& name) {
  Hasher hasher;
  const std::unique_ptr<SectorSource> source = openAudioFile(name);
  const uint32_t run = source->runLength();
  std::vector<uint8_t> sectors(size_t{run} * kSectorSize);
  for (uint32_t first = 0; first < source->sectorCount(); first += run) {
    const uint32_t count = std::min(run, source->sectorCount() - first);
    source->read(first, count, sectors.data());
    hasher.add(sectors.data(), size_t{count} * kSectorSize);
  }
  return hasher.finish();
}

TrackHashes hashText(const std::string& text) {
  Hasher hasher;
  hasher.add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return hasher.finish();
}

std::vector<std::pair<std::string, TrackHashes>> hashChdTracks(const std::string& name, unsigned decoders) {
  ChdSource chd(name);
  ParallelReadSource image(chd, name, decoders);
  std::vector<std::pair<std::string, TrackHashes>> tracks;
  const std::vector<ChdTrackFile> files = chdTrackFiles(chd, name);
  // A CHD of an ISO image restores the ISO image, the 2048 data bytes of each sector, and no sheet.
  const bool iso = isIsoImage(files);
  for (const auto& file : files) {
    // A fresh hasher for each track, as a database lists every track file with sums of its own.
    Hasher hasher;
    readChdTrack(image, file, [&](const uint8_t* sector) {
      hasher.add(iso ? sector + kMode1DataOffset : sector, iso ? kMode1DataSize : kSectorSize);
      return true;
    });
    tracks.emplace_back(file.fileName, hasher.finish());
  }
  if (iso) return tracks;
  const std::string sheet = chdSheetText(files);
  Hasher sheetHasher;
  sheetHasher.add(reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size());
  const size_t slash = name.find_last_of("/\\");
  const std::string base = name.substr(slash == std::string::npos ? 0 : slash + 1);
  // Cuts the last four characters, so the name must end in an extension of that length:
  // "discs/Game.chd" gives "Game.cue".
  tracks.emplace_back(base.substr(0, base.size() - 4) + ".cue", sheetHasher.finish());
  return tracks;
}

// Hashes the tracks of the one disc chosen by disc, in the order pbpDiscFiles lists them, with the
// sheet last.
std::vector<std::pair<std::string, TrackHashes>> hashPbpTracks(const std::string& name, std::size_t disc) {
  PbpDiscSource source(name, disc);
  const PbpDiscFiles files = pbpDiscFiles(source);
  std::vector<std::pair<std::string, TrackHashes>> tracks;
  for (const auto& file : files.tracks) {
    Hasher hasher;
    readPbpTrack(source, file, [&](const uint8_t* sector) {
      hasher.add(sector, kSectorSize);
      return true;
    });
    tracks.emplace_back(file.fileName, hasher.finish());
  }
  Hasher sheetHasher;
  sheetHasher.add(reinterpret_cast<const uint8_t*>(files.sheet.data()), files.sheet.size());
  // The base name comes from pbpDiscFiles along with the sheet's text, so no path is taken apart
  // here.
  tracks.emplace_back(files.base + ".cue", sheetHasher.finish());
  return tracks;
}

}  // namespace kestrum::cli
