/*
 * Plans and then writes the small files a disc needs beside its compressed tracks in the output
 * folder. discCopiesFor writes nothing: it returns the copies to make or, in whyNot, the reason
 * the disc cannot open from there. writeDiscCopies carries the list out and returns at the first
 * failure, leaving earlier copies in place. It does not look at whyNot, and an empty list gives 0,
 * so a caller has to test whyNot first.
 */
#include "commands/DiscInOutputFolder.h"

#include <cstdio>
#include <optional>

#include "AudioTrackFiles.h"
#include "base/Exception.h"
#include "base/NameEndsWith.h"
#include "commands/ExitStatus.h"
#include "commands/RunPlan.h"
#include "formats/DiscFiles.h"
#include "formats/ImageName.h"
#include "image/OutputFile.h"
#include "platform/ErrorDisplay.h"
#include "platform/PathFacts.h"
#include "platform/RegularFile.h"

namespace kestrum::cli {
namespace {

std::string withoutFolder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole of a file, or nothing when it cannot be read.
std::optional<std::string> contentOf(const std::string& name) {
  RegularFile file;
  if (!file.open(name)) return std::nullopt;
  std::string bytes(static_cast<size_t>(file.size()), '\0');
  // A short read counts as unreadable, so a buffer still padded with zero bytes is not taken for
  // the file's content.
  if (file.readAt(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()) != static_cast<int64_t>(bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

DiscCopies discCopiesFor(const Operand& operand, const std::string& extension, const CommandContext& context) {
  DiscCopies copies;
  if (context.outputFolder.empty()) return copies;
  const std::string& name = operand.name;
  const bool sheet = discfiles::isSheetName(name);
  if (sheet) {
    for (const auto& file : operand.files) {
      if (file.format == discfiles::kAudioFileFormat || file.format == extension) {
        copies.whyNot = "with --output the disc must open from " + context.outputFolder + ", but its sheet names " +
                        file.path + ", which compress leaves where it is";
        return copies;
      }
    }
    DiscCopy copy{name, context.outputPath(name), ""};
    if (nameEndsWith(name, ".cue")) {
      try {
        copy.sheetText = cli::sheetWithFileLines(
            discfiles::readRequiredSheet(name),
            [](const std::string& named, const std::string& type) -> std::optional<std::string> {
              // A name without a folder gets nullopt, no new line. "sub/a.bin" of type BINARY
              // gives FILE "a.bin" BINARY.
              if (withoutFolder(named) == named) return std::nullopt;
              return "FILE \"" + withoutFolder(named) + "\" " + type;
            });
      } catch (const Exception& e) {
        showError(e);
        copies.whyNot = e.summary();
        return copies;
      }
    }
    copies.files.push_back(std::move(copy));
  }
  // The subchannel beside the disc, found by the disc's name as the plug-in finds it.
  const std::string base = sheet ? name.substr(0, name.size() - 4) : withoutLastExtension(name);
  // The base is the name without its extension, so disc.cue leads to disc.sub, disc.sbi and
  // disc.m3s; those not there are passed over.
  for (const char* companion : {".sub", ".sbi", ".m3s"}) {
    if (isRegularFile(base + companion)) copies.files.push_back(DiscCopy{base + companion, context.outputPath(base + companion), ""});
  }
  // --output naming the disc's own folder: the files are there already.
  std::vector<DiscCopy> elsewhere;
  // An entry whose source is its own target must go: writeDiscCopies would find it identical and,
  // with removeSources, delete the only copy.
  for (auto& copy : copies.files) {
    if (!(placeOf(copy.from) == placeOf(copy.to))) elsewhere.push_back(std::move(copy));
  }
  copies.files = std::move(elsewhere);
  return copies;
}

int writeDiscCopies(const DiscCopies& copies, const std::string& subject, const CommandContext& context,
                    bool removeSources) {
  for (const DiscCopy& copy : copies.files) {
    std::optional<std::string> bytes = copy.sheetText.empty() ? contentOf(copy.from) : copy.sheetText;
    if (!bytes) return failure(copy.from, "Cannot read file");
    // A target that cannot be read gives nullopt, which differs from bytes, so it is not taken as
    // already written.
    const bool there = pathExists(copy.to) && contentOf(copy.to) == bytes;  // a run before wrote it
    if (!there) {
      if (pathExists(copy.to) && !context.replaceOutputs) return outputKept(subject, copy.to);
      try {
        OutputFile output(copy.to);
        output.write(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
        output.commit();
      } catch (const Exception& e) {
        showError(e);
        return failure(subject, e.summary());
      }
      std::printf("%s -> %s\n", copy.from.c_str(), copy.to.c_str());
      std::fflush(stdout);
    }
    // Copies found already there come this far too, so a repeated run still removes sources an
    // earlier one left.
    if (!removeSources) continue;
    // The source goes only when the target, read from disk again, matches every byte; for a
    // rewritten sheet that means the new text, not the source's.
    if (contentOf(copy.to) != bytes) return failure(copy.from, "kept: " + copy.to + " does not read back as written");
    if (std::string error; !removeFile(copy.from, error)) return failure(copy.from, "Cannot remove file: " + error);
    std::printf("%s removed: %s reads back identical\n", copy.from.c_str(), copy.to.c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace kestrum::cli
