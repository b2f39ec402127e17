#include "tool/TrackTool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Exception.h"
#include "image/OutputFile.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "drive/Disc.h"
#include "formats/openImage.h"
#include "tool/BlockCompressionPipeline.h"
#include "tool/ParallelDiscReader.h"
#include "tool/ParallelReadSource.h"

namespace kestrum {

namespace {

// What the tool's dialogs say for each format, naming the files it writes:
// "Choose a file to compress into .ebz with its .index".
std::string compressTitle(const CompressedFormat& f) {
  return std::string("Choose a file to compress into ") + f.extension() + " with its .index";
}
std::string decompressTitle(const CompressedFormat& f) {
  return std::string("Choose a ") + f.extension() + " file to decompress";
}
std::string decompressPattern(const CompressedFormat& f) { return std::string("*") + f.extension(); }

[[noreturn]] void fail(const ErrorSite& site, const std::string& message, const std::string& detail) {
  if (detail.empty()) throwError(site, message);
  throwError(site, message, detail);
}

// The formats that store any block, as the user names them: ".ez and .secm".
std::string formatsStoringAnyBlock() {
  std::vector<const char*> names;
  for (const CompressedFormat* row : compressedCopyOrder()) {
    if (!row->tooLargeMessage) names.push_back(row->extension());
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// Runs a driver body: any error ends the run as failed and is shown here, once (an error of
// a worker thread arrives here too); the body's outputs remove themselves as they go out of
// scope.
// tooLargeMessage: what the format's compressor raises for a block that does not shrink enough
// to be stored (null when it stores any block).
template <typename Body>
TrackToolResult runGuarded(Body body, const char* tooLargeMessage = nullptr) {
  TrackToolResult result;
  try {
    body(result);
  } catch (const Exception& e) {
    showError(e);
    result.status = TrackToolStatus::failed;
    result.error = e.summary();
    const std::string& what = e.messages.front();
    if (tooLargeMessage && what == tooLargeMessage) {
      // A stored block may not be larger than one sector more than its raw sectors, so data
      // that does not compress (already compressed video, noise) cannot be stored this way.
      result.error += " (a block of this track does not compress enough for this format; " + formatsStoringAnyBlock() +
                      " can store it)";
    }
  } catch (const std::exception& e) {
    result.status = TrackToolStatus::failed;
    result.error = e.what();
    try {
      dialogs().message(result.error);
    } catch (...) {
    }
  } catch (...) {
    result.status = TrackToolStatus::failed;
    result.error = "Unknown error";
  }
  return result;
}

// The run's last word: "Done", or "Canceled" (compression says it in the alert box).
void announce(const TrackToolResult& result, bool canceledAsAlert) {
  try {
    if (result.status == TrackToolStatus::done) dialogs().message("Done");
    if (result.status == TrackToolStatus::canceled) {
      if (canceledAsAlert) {
        dialogs().alert("Canceled");
      } else {
        dialogs().message("Canceled");
      }
    }
  } catch (...) {
  }
}

// The share of the track before sector, from 0 at its first sector; the run sets 1 itself
// once everything is written.
float progressAt(uint32_t sector, uint32_t sectors) {
  return sectors == 0 ? 0.0f : static_cast<float>(sector) / static_cast<float>(sectors);
}

// Gathers up to count sectors from sector `next` on into raw, the meter told of each; returns
// how many.
uint32_t gatherBlock(ParallelDiscReader& source, uint32_t& next, uint32_t count, uint8_t* raw, ProgressMeter& meter) {
  const uint32_t sectors = source.sectorCount();
  const uint32_t gathered = std::min(count, sectors - next);
  for (uint32_t k = 0; k < gathered; ++k) meter.setProgress(progressAt(next + k, sectors));
  source.read(next, gathered, raw);
  next += gathered;
  return gathered;
}

// The index file of a track of blocks at these offsets with these stored sizes (at least one):
// little-endian 32-bit offsets, then the end of the last block.
std::vector<uint8_t> indexFileBytes(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) {
  std::vector<uint8_t> bytes;
  bytes.reserve((offsets.size() + 1) * 4);
  auto put = [&bytes](uint32_t v) {
    uint8_t field[4];
    putLe32(field, v);
    bytes.insert(bytes.end(), field, field + 4);
  };
  for (uint32_t offset : offsets) put(offset);
  put(offsets.back() + sizes.back());
  return bytes;
}

}  // namespace

std::string compressedExtensionOf(const std::string& name) {
  const CompressedFormat* row = compressedFormatOf(name);
  return row ? row->extension() : "";
}

std::string indexNameFor(const std::string& dataName) { return dataName + ".index"; }

std::string decompressedName(const std::string& dataName, const std::string& extension) {
  return dataName.size() > extension.size() ? dataName.substr(0, dataName.size() - extension.size()) : "";
}

TrackToolResult compressTrack(std::unique_ptr<SectorSource> source, const CompressedFormat& format,
                              const std::string& dataName, const std::string& indexName, unsigned threads) {
  std::unique_ptr<ProgressMeter> meter;
  TrackToolResult result = runGuarded([&](TrackToolResult& r) {
    if (!source) fail(site::toolNoTrackToCompress, "No track to compress", "");
    if (!format.writable) {
      fail(site::toolFormatNotWritable, std::string("Cannot write ") + format.extension() + " files",
           "this build reads the format but has no encoder for it");
    }
    const uint32_t sectors = source->sectorCount();
    if (sectors == 0) fail(site::toolEmptyTrack, "Cannot compress an empty track file: " + source->fileName(), "");
    // A source that decodes (a track being converted) is decoded ahead, each block once; a
    // worker that needs a copy of its own opens the file as an image.
    const std::vector<SectorSource*> sources{source.get()};
    const unsigned decoders = ParallelDiscReader::worthWorkers(sources) ? std::max(1u, threads) : 0;
    DriveSettings drive;
    drive.readAhead = false;
    ParallelDiscReader reader(
        sources, [&] { return Disc::open(source->fileName(), drive); }, decoders);
    const uint32_t blockSectors = format.sectorsPerBlock();
    const size_t rawCapacity = size_t{blockSectors} * kSectorSize;
    const size_t packedCapacity = size_t{blockSectors + 1} * kSectorSize;
    std::vector<uint32_t> offsets, sizes;

    OutputFile data(dataName);
    auto store = [&](const uint8_t* packed, uint32_t packedSize) {
      if (data.position() + packedSize > UINT32_MAX)
        fail(site::toolTrackTooLarge, "Cannot write file: " + dataName, "the compressed track would pass 4 GiB");
      offsets.push_back(static_cast<uint32_t>(data.position()));
      sizes.push_back(packedSize);
      data.write(packed, packedSize);
    };
    meter = dialogs().progress("Compressing...", "Performing operation...");
    meter->setProgress(0);
    uint32_t next = 0;
    if (threads <= 1) {
      std::vector<uint8_t> raw(rawCapacity), packed(packedCapacity);
      while (meter->shown() && next < sectors) {
        const uint32_t rawSize = gatherBlock(reader, next, blockSectors, raw.data(), *meter) * kSectorSize;
        r.bytesRead += rawSize;
        uint32_t packedSize = static_cast<uint32_t>(packed.size());
        format.codec->compress(raw.data(), packed.data(), rawSize, packedSize);
        store(packed.data(), packedSize);
      }
    } else {
      // This thread reads and writes in block order; the workers compress, three blocks
      // in flight for each so that none waits for the reader.
      BlockCompressionPipeline pipeline(format.codec->compress, threads, size_t{threads} * 3, rawCapacity,
                                        packedCapacity);
      for (;;) {
        while (!pipeline.full() && meter->shown() && next < sectors) {
          const uint32_t rawSize = gatherBlock(reader, next, blockSectors, pipeline.nextRaw(), *meter) * kSectorSize;
          r.bytesRead += rawSize;
          pipeline.submit(rawSize);
        }
        if (pipeline.empty() || !meter->shown()) break;
        uint32_t packedSize = 0;
        const uint8_t* packed = pipeline.oldest(packedSize);
        store(packed, packedSize);
        pipeline.pop();
      }
    }
    if (!meter->shown()) {
      r.status = TrackToolStatus::canceled;
      return;  // data removes itself
    }
    const std::vector<uint8_t> indexBytes = indexFileBytes(offsets, sizes);
    OutputFile index(indexName);
    index.write(indexBytes.data(), indexBytes.size());
    commitPair(index, data);  // a track without its index could not be read
    meter->setProgress(1);
    r.bytesWritten = data.position() + index.position();
    r.status = TrackToolStatus::done;
  }, format.tooLargeMessage);
  source.reset();
  meter.reset();
  announce(result, /*canceledAsAlert=*/true);
  return result;
}

TrackToolResult decompressTrack(const std::string& outputName, std::unique_ptr<CompressedTrackSource> track,
                                unsigned decoders) {
  std::unique_ptr<ProgressMeter> meter;
  TrackToolResult result = runGuarded([&](TrackToolResult& r) {
    if (!track) fail(site::toolNoTrackToDecompress, "No track to decompress", "");
    OutputFile output(outputName);
    meter = dialogs().progress("Decompressing...", "Performing operation...");
    meter->setProgress(0);
    const uint32_t sectors = track->sectorCount();
    const uint32_t blockSectors = track->runLength();
    std::vector<uint8_t> block(size_t{blockSectors} * kSectorSize);
    ParallelReadSource reader(*track, track->fileName(), decoders);
    uint32_t blockFirst = 0, blockEnd = 0;  // the sectors block holds
    for (uint32_t sector = 0; meter->shown() && sector < sectors; ++sector) {
      meter->setProgress(progressAt(sector, sectors));
      if (sector >= blockEnd) {
        blockFirst = sector;
        blockEnd = std::min(sectors, sector + blockSectors);
        reader.read(blockFirst, blockEnd - blockFirst, block.data());
      }
      output.write(block.data() + size_t{sector - blockFirst} * kSectorSize, kSectorSize);
    }
    if (!meter->shown()) {
      r.status = TrackToolStatus::canceled;
      return;
    }
    output.commit();
    meter->setProgress(1);
    r.bytesRead = output.position();
    r.bytesWritten = output.position();
    r.status = TrackToolStatus::done;
  });
  track.reset();
  meter.reset();
  announce(result, /*canceledAsAlert=*/false);
  return result;
}

void compressAction(const std::string& extension) {
  callGuarded(ErrorDisplay::messageBox, 0, [&] {
    const CompressedFormat* row = findCompressedFormat(extension);
    if (!row) {
      dialogs().message("Unknown track format: " + extension);
      return 0;
    }
    const auto chosen = dialogs().chooseFile(compressTitle(*row), imageFilePattern(), "");
    if (!chosen) return 0;
    const std::string& name = *chosen;
    compressTrack(std::make_unique<RawFileSource>(name), *row, name + row->extension(),
                  indexNameFor(name + row->extension()));
    return 0;
  });
}

void decompressAction(const std::string& extension) {
  callGuarded(ErrorDisplay::messageBox, 0, [&] {
    const CompressedFormat* row = findCompressedFormat(extension);
    if (!row) {
      dialogs().message("Unknown track format: " + extension);
      return 0;
    }
    const auto chosen = dialogs().chooseFile(decompressTitle(*row), decompressPattern(*row), "");
    if (!chosen) return 0;
    const std::string& name = *chosen;
    decompressTrack(decompressedName(name, row->extension()), std::make_unique<CompressedTrackSource>(name, *row));
    return 0;
  });
}

}  // namespace kestrum
