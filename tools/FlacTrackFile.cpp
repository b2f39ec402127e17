/*
 * Encodes a raw CD audio track to FLAC through libFLAC and compares such a file with its raw
 * track, sector by sector. The encoder writes through three callbacks into a memory buffer, which
 * goes to disk in one piece only after the encoder has finished. The comparison opens both files
 * anew, so it tests what was really stored. Both directions work in runs of kSectorsAtOnce
 * sectors, which bounds the memory for raw samples, though the encoded stream is held whole.
 */
#include "FlacTrackFile.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "formats/RawFileSource.h"
#include "formats/openAudioFile.h"
#include "image/OutputFile.h"

namespace kestrum::cli {

namespace {

constexpr uint32_t kSectorsAtOnce = 64;

// The encoded stream, kept in memory so that libFLAC can go back and complete its header
// (the MD5 of the samples) before the file is written.
struct EncodedStream {
  std::vector<uint8_t> bytes;
  // Where the next write lands. After a seek back it lies before the end of bytes.
  size_t position = 0;
};

FLAC__StreamEncoderWriteStatus writeBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t count,
                                          uint32_t, uint32_t, void* user) {
  auto& stream = *static_cast<EncodedStream*>(user);
  // Grows the buffer only when a write passes its end. With 5000 bytes held, a write of 34 at
  // position 8 ends at 42, so it replaces bytes in place and the size stays 5000.
  if (stream.position + count > stream.bytes.size()) stream.bytes.resize(stream.position + count);
  std::memcpy(stream.bytes.data() + stream.position, buffer, count);
  stream.position += count;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* user) {
  static_cast<EncodedStream*>(user)->position = static_cast<size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tellWhere(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* user) {
  *offset = static_cast<EncodedStream*>(user)->position;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Lets unique_ptr free the encoder on every way out, a thrown error included.
struct EncoderDelete {
  void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

// The encoder must still exist here, since the state text is read from it. The caller's unique_ptr
// frees it only as the exception unwinds.
[[noreturn]] void encoderFailed(const std::string& flacName, const FLAC__StreamEncoder* encoder) {
  throwError(site::flacEncodeFailed, "Cannot encode FLAC file: " + flacName,
             std::string("libFLAC: ") + FLAC__stream_encoder_get_resolved_state_string(encoder));
}

}  // namespace

std::string flacNameOf(const std::string& rawName) {
  const size_t slash = rawName.find_last_of("/\\");
  const size_t dot = rawName.rfind('.');
  // A dot counts only after the last slash: "disc.1/track" has no extension and becomes
  // "disc.1/track.flac", while "track.bin" becomes "track.flac".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? rawName.substr(0, dot) : rawName) + ".flac";
}

uint64_t writeFlacTrack(const std::string& rawName, const std::string& flacName, unsigned level) {
  RawFileSource raw(rawName);
  std::unique_ptr<FLAC__StreamEncoder, EncoderDelete> encoder(FLAC__stream_encoder_new());
  if (!encoder) throwError(site::flacEncodeFailed, "Cannot encode FLAC file: " + flacName, "libFLAC: out of memory");
  // One frame is a left and a right sample of 2 bytes each, so a sector of 2352 bytes holds 588.
  const uint64_t frames = uint64_t{raw.sectorCount()} * (kSectorSize / 4);
  FLAC__stream_encoder_set_channels(encoder.get(), 2);
  FLAC__stream_encoder_set_bits_per_sample(encoder.get(), 16);
  FLAC__stream_encoder_set_sample_rate(encoder.get(), 44100);
  FLAC__stream_encoder_set_compression_level(encoder.get(), level);
  FLAC__stream_encoder_set_total_samples_estimate(encoder.get(), frames);
  EncodedStream stream;
  // libFLAC takes settings only before this call. The stream is handed over by address and must
  // outlive the encoding.
  if (FLAC__stream_encoder_init_stream(encoder.get(), writeBytes, seekTo, tellWhere, nullptr, &stream) !=
      FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    encoderFailed(flacName, encoder.get());
  }
  std::vector<uint8_t> sectors(size_t{kSectorsAtOnce} * kSectorSize);
  std::vector<FLAC__int32> samples(sectors.size() / 2);
  for (uint32_t first = 0; first < raw.sectorCount(); first += kSectorsAtOnce) {
    // The last run may be short: 130 sectors are read as 64, 64 and 2.
    const uint32_t count = std::min(kSectorsAtOnce, raw.sectorCount() - first);
    raw.read(first, count, sectors.data());
    const size_t values = size_t{count} * kSectorSize / 2;
    for (size_t i = 0; i < values; ++i) {
      // Joins two little-endian bytes and restores the sign: FF FF becomes -1. Without the signed
      // cast it would be 65535, outside the 16 bits the encoder was told to expect.
      samples[i] = static_cast<int16_t>(static_cast<uint16_t>(sectors[2 * i] | sectors[2 * i + 1] << 8));
    }
    // libFLAC counts samples per channel here, hence half the values.
    if (!FLAC__stream_encoder_process_interleaved(encoder.get(), samples.data(), static_cast<uint32_t>(values / 2))) {
      encoderFailed(flacName, encoder.get());
    }
  }
  // Finishing flushes the samples still held and goes back to complete the header, so the bytes
  // are not a whole file before it. As the output is opened only afterwards, a failed encode
  // leaves flacName untouched.
  if (!FLAC__stream_encoder_finish(encoder.get())) encoderFailed(flacName, encoder.get());
  OutputFile output(flacName);
  output.write(stream.bytes.data(), stream.bytes.size());
  output.commit();
  return stream.bytes.size();
}

bool flacReadsBackIdentical(const std::string& rawName, const std::string& flacName, std::string& why) {
  try {
    RawFileSource raw(rawName);
    const std::unique_ptr<SectorSource> flac = openAudioFile(flacName);
    // Equal counts let the loop below read the same ranges from both sources.
    if (flac->sectorCount() != raw.sectorCount()) {
      why = "the copy holds " + std::to_string(flac->sectorCount()) + " sectors, the file " +
            std::to_string(raw.sectorCount());
      return false;
    }
    // A copy holds whole sectors: a file that ends inside one would come back longer.
    if (const uint64_t copyBytes = uint64_t{flac->sectorCount()} * kSectorSize; raw.restoredBytes() != copyBytes) {
      why = "the copy restores " + std::to_string(copyBytes) + " bytes, the file has " +
            std::to_string(raw.restoredBytes());
      return false;
    }
    std::vector<uint8_t> rawSectors(size_t{kSectorsAtOnce} * kSectorSize);
    std::vector<uint8_t> flacSectors(rawSectors.size());
    for (uint32_t first = 0; first < raw.sectorCount(); first += kSectorsAtOnce) {
      const uint32_t count = std::min(kSectorsAtOnce, raw.sectorCount() - first);
      raw.read(first, count, rawSectors.data());
      flac->read(first, count, flacSectors.data());
      if (std::memcmp(rawSectors.data(), flacSectors.data(), size_t{count} * kSectorSize) != 0) {
        // Names the start of the run, not the exact sector: a difference in sector 70 is reported
        // from 64.
        why = "sectors from " + std::to_string(first) + " on differ";
        return false;
      }
    }
    return true;
  } catch (const Exception& e) {
    why = e.summary();
    return false;
  }
}

}  // namespace kestrum::cli
