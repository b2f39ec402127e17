#include "tool/TrackTool.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "base/Exception.h"
#include "tool/BlockCompressionPipeline.h"
#include "image/FormatFileInterface.h"
#include "image/OutputFile.h"
#include "image/UncompressedFileInterface.h"
#include "tool/createFileInterface.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"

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

// Runs a driver body: any error ends the run as failed and is shown here, once (an error of
// a worker thread arrives here too); the body's outputs remove themselves as they go out of
// scope.
template <typename Body>
TrackToolResult runGuarded(Body body) {
  TrackToolResult result;
  try {
    body(result);
  } catch (const Exception& e) {
    showError(e);
    result.status = TrackToolStatus::failed;
    result.error = e.summary();
    const std::string& what = e.messages.front();
    if (what == "BZCompress error" || what == "LZMACompress error" || what == "LZOCompress error") {
      // A stored block may not be larger than one sector more than its raw sectors, so data
      // that does not compress (already compressed video, noise) cannot be stored this way.
      result.error += " (a block of this track does not compress enough for this format; .ez and .secm can store it)";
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

// The share of the track before position, from 0 at its first sector (00:02:00); the run
// sets 1 itself once everything is written.
float progressAt(const CDTime& position, const CDTime& length) {
  const uint32_t total = length.getAbsoluteFrame() - kLeadInFrames;
  return total == 0 ? 0.0f : static_cast<float>(position.getAbsoluteFrame() - kLeadInFrames) / static_cast<float>(total);
}

// Gathers up to S sectors from position on into raw; returns how many.
uint32_t gatherBlock(FileInterface& source, CDTime& position, uint32_t sectors, uint8_t* raw, ProgressMeter& meter) {
  const uint32_t endByte = source.length.getAbsoluteByte();
  uint32_t k = 0;
  while (k < sectors) {
    meter.setProgress(progressAt(position, source.length));
    source.seek(position);
    std::memcpy(raw + size_t{k} * kSectorSize, source.getBuffer(), kSectorSize);
    ++k;
    position = position + oneFrame();
    if (position.getAbsoluteByte() >= endByte) break;
  }
  return k;
}

}  // namespace

std::unique_ptr<CompressedFileInterface> makeCompressedReader(const std::string& extension) {
  const CompressedFormat* row = findCompressedFormat(extension);
  return row ? makeCompressedReader(*row) : nullptr;
}

std::string compressedExtensionOf(const std::string& name) {
  const CompressedFormat* row = compressedFormatOf(name);
  return row ? row->extension() : "";
}

std::string indexNameFor(const std::string& dataName) { return dataName + ".index"; }

std::string decompressedName(const std::string& dataName, const std::string& extension) {
  return dataName.size() > extension.size() ? dataName.substr(0, dataName.size() - extension.size()) : "";
}

TrackToolResult compressTrack(std::unique_ptr<FileInterface> source, std::unique_ptr<CompressedFileInterface> target,
                              const std::string& dataName, const std::string& indexName, unsigned threads) {
  std::unique_ptr<ProgressMeter> meter;
  TrackToolResult result = runGuarded([&](TrackToolResult& r) {
    if (!source || !target) fail(site::toolNoTrackToCompress, "No track to compress", "");
    source->cacheMode = 0;
    if (source->length.getAbsoluteByte() <= leadIn().getAbsoluteByte()) {
      fail(site::toolEmptyTrack, "Cannot compress an empty track file: " + source->getFileName(), "");
    }
    const uint32_t sectors = target->getSectorsPerBlock();
    const size_t rawCapacity = size_t{sectors} * kSectorSize;
    const size_t packedCapacity = size_t{sectors + 1} * kSectorSize;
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
    CDTime position = leadIn();
    const uint32_t endByte = source->length.getAbsoluteByte();
    if (threads <= 1) {
      std::vector<uint8_t> raw(rawCapacity), packed(packedCapacity);
      while (meter->shown() && position.getAbsoluteByte() < endByte) {
        const uint32_t rawSize = gatherBlock(*source, position, sectors, raw.data(), *meter) * kSectorSize;
        r.bytesRead += rawSize;
        uint32_t packedSize = static_cast<uint32_t>(packed.size());
        target->compressBlock(raw.data(), packed.data(), rawSize, packedSize);
        store(packed.data(), packedSize);
      }
    } else {
      // This thread reads and writes in block order; the workers compress, three blocks
      // in flight for each so that none waits for the reader.
      BlockCompressionPipeline pipeline(*target, threads, size_t{threads} * 3, rawCapacity, packedCapacity);
      for (;;) {
        while (!pipeline.full() && meter->shown() && position.getAbsoluteByte() < endByte) {
          const uint32_t rawSize = gatherBlock(*source, position, sectors, pipeline.nextRaw(), *meter) * kSectorSize;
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
    const std::vector<uint8_t> indexBytes = target->buildIndex(offsets, sizes);
    OutputFile index(indexName);
    index.write(indexBytes.data(), indexBytes.size());
    commitPair(index, data);  // a track without its index could not be read
    meter->setProgress(1);
    r.bytesWritten = data.position() + index.position();
    r.status = TrackToolStatus::done;
  });
  source.reset();
  target.reset();
  meter.reset();
  announce(result, /*canceledAsAlert=*/true);
  return result;
}

TrackToolResult decompressTrack(const std::string& outputName, std::unique_ptr<CompressedFileInterface> reader) {
  std::unique_ptr<ProgressMeter> meter;
  TrackToolResult result = runGuarded([&](TrackToolResult& r) {
    if (!reader) fail(site::toolNoTrackToDecompress, "No track to decompress", "");
    reader->cacheMode = 0;
    OutputFile output(outputName);
    meter = dialogs().progress("Decompressing...", "Performing operation...");
    meter->setProgress(0);
    CDTime position = leadIn();
    const uint32_t endByte = reader->length.getAbsoluteByte();
    while (meter->shown() && position.getAbsoluteByte() < endByte) {
      meter->setProgress(progressAt(position, reader->length));
      reader->seek(position);
      output.write(reader->getBuffer(), kSectorSize);
      position = position + oneFrame();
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
  reader.reset();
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
    const auto chosen = dialogs().chooseFile(compressTitle(*row), kImagePattern, "");
    if (!chosen) return 0;
    const std::string& name = *chosen;
    auto source = std::make_unique<UncompressedFileInterface>();
    auto target = makeCompressedReader(*row);
    source->openFile(name);
    compressTrack(std::move(source), std::move(target), name + row->extension(),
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
    auto reader = makeCompressedReader(*row);
    reader->openFile(name);
    decompressTrack(decompressedName(name, row->extension()), std::move(reader));
    return 0;
  });
}

}  // namespace kestrum
