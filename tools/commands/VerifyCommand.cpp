#include "commands/Commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DiscInfo.h"
#include "TerminalDialogs.h"
#include "base/Exception.h"
#include "commands/ExitStatus.h"
#include "commands/OnePassDisc.h"
#include "commands/Operand.h"
#include "drive/Disc.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/EcmImageSource.h"
#include "formats/openImage.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"

namespace kestrum::cli {
namespace {

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;

int verifyFile(const CommandContext& context, const std::string& name);

// A sheet: every file it names, each on its own, then the disc as a whole (track list).
int verify(const CommandContext& context, const std::string& name) {
  if (!isSheetName(name)) return verifyFile(context, name);
  const Operand operand = expand(name);
  if (operand.failed) return kFailed;
  int status = 0;
  bool audioFiles = false;
  for (const auto& file : operand.files) {
    audioFiles = audioFiles || file.format == kAudioFileFormat;
    const int outcome =
        file.format == kAudioFileFormat ? cli::verifyAudioFile(file.path, context.terminal) : verifyFile(context, file.path);
    if (outcome == kInterrupted) return outcome;
    if (outcome != 0) status = outcome;
  }
  if (status != 0) return status;
  if (audioFiles) return cli::verifyDisc(name, operand.files.size());
  try {
    std::unique_ptr<Disc> disc = openOnePass(name);
    std::printf("%s: %zu files, %zu tracks, no damage found\n", name.c_str(), operand.files.size(),
                disc->tracks().size() - 1);
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  }
}

int verifyFile(const CommandContext& context, const std::string& name) {
  try {
    OpenedImage image = openImage(name);
    SectorSource& source = *image.sources.front();
    auto* compressed = dynamic_cast<CompressedTrackSource*>(&source);
    const uint32_t sectors = source.sectorCount();
    context.terminal.setLabel("verify " + name, uint64_t{sectors} * kSectorSize);
    auto meter = dialogs().progress("Verifying...", "");
    // A compressed track block by block, so that each damaged block is told on its own.
    const uint32_t step = compressed ? compressed->runLength() : std::max(source.runLength(), 32u);
    std::vector<uint8_t> run(size_t{step} * kSectorSize);
    uint32_t damaged = 0;
    for (uint32_t first = 0; first < sectors; first += step) {
      if (cli::interrupted) {
        std::fprintf(stderr, "kestrum: %s: interrupted\n", name.c_str());
        return kInterrupted;
      }
      meter->setProgress(static_cast<float>(first) / static_cast<float>(sectors));
      const uint32_t count = std::min(step, sectors - first);
      try {
        source.read(first, count, run.data());
      } catch (const Exception& e) {
        if (!compressed) throw;
        showError(e);
        const uint32_t block = first / step;
        const uint32_t last = first + count - 1;
        // The error's first line names the block again; what follows it says what is wrong.
        std::string fault;
        for (size_t i = 1; i < e.messages.size(); ++i) fault += (fault.empty() ? "" : ": ") + e.messages[i];
        std::fprintf(stderr, "kestrum: %s: damaged block %u (sectors %s to %s, bytes %u to %u of the data file): %s\n",
                     name.c_str(), block, CDTime::fromFrames(kLeadInFrames + first).msfText().c_str(),
                     CDTime::fromFrames(kLeadInFrames + last).msfText().c_str(), compressed->blockOffset(block),
                     compressed->blockOffset(block + 1), fault.empty() ? e.summary().c_str() : fault.c_str());
        ++damaged;
      }
    }
    meter->setProgress(1);
    meter.reset();
    if (auto* ecm = dynamic_cast<EcmImageSource*>(&source)) {
      if (!ecm->checksumMatches()) {
        std::fprintf(stderr, "kestrum: %s: the end checksum does not match the decoded image: the file is damaged\n",
                     name.c_str());
        return kFailed;
      }
    }
    if (damaged > 0) {
      std::fprintf(stderr, "kestrum: %s: %u of %u blocks damaged\n", name.c_str(), damaged, compressed->blockCount());
      return kFailed;
    }
    std::printf("%s: %u sectors read, no damage found\n", name.c_str(), sectors);
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  } catch (const std::exception& e) {
    return failure(name, e.what());
  }
}
}  // namespace

int verifyCommand(const std::string& name, const CommandContext& context) { return verify(context, name); }

}  // namespace kestrum::cli
