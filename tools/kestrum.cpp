// kestrum: compresses, restores, describes and checks CD images from the command line,
// with the same drivers and readers as the plug-in. Each command is in commands/.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProgramGuard.h"
#include "StopSignals.h"
#include "TerminalDialogs.h"
#include "commands/Commands.h"
#include "commands/ExitStatus.h"
#include "commands/PlaylistCommands.h"
#include "commands/UsageText.h"
#include "platform/CommandLine.h"
#include "platform/Dialogs.h"
#include "platform/PathFacts.h"

using namespace kestrum;
using namespace kestrum::cli;

namespace {

// The command named first among the operands, with the options that apply to it.
int runCommand(const CommandOptions& options, const CommandContext& context) {
  const std::string& command = options.operands.front();
  const std::vector<std::string> files(options.operands.begin() + 1, options.operands.end());
  const bool takesOutputMode = command == "info" || command == "verify" || command == "hash";
  if (options.json && !takesOutputMode) return usageError("--json applies to info, verify and hash");
  // The other commands say what they did on standard output: --quiet sends it nowhere.
  if (options.quiet && !takesOutputMode) silenceStandardOutput();
  // A disc kept whole with FLAC files is rewritten where it lies: its sheet names them there.
  if (command == "compress" && !options.audio.empty() && !context.outputFolder.empty()) {
    return usageError("--output does not apply with --audio flac (the disc stays whole in its own folder)");
  }
  if ((command == "compress" || command == "decompress") && !context.outputFolder.empty() &&
      !isFolder(context.outputFolder)) {
    if (std::string error; !makeFolder(context.outputFolder, error)) {
      return failure(context.outputFolder, "Cannot make the output folder: " + error);
    }
  }
  if (command == "formats") {
    if (!files.empty()) return usageError("formats takes no FILE");
    return formatsCommand();
  }
  if (command == "compress") {
    if (anyPlaylist(files)) return compressWithPlaylists(options, files, context);
    return compressCommand(options, files, context);
  }
  if (!options.codecs.empty() || !options.parentName.empty() || options.hunkFramesGiven) {
    return usageError("--codecs, --hunk-frames and --parent apply to compress only");
  }
  if (!options.audio.empty()) return usageError("--audio applies to compress only");
  if (!options.format.empty()) return usageError("--format applies to compress only");
  if (options.deleteSource) return usageError("--delete-source applies to compress only");
  if (!options.outputFolder.empty() && command != "decompress") {
    return usageError("--output applies to compress and decompress only");
  }
  if (options.jobs && command != "decompress" && command != "verify" && command != "hash") {
    return usageError("--jobs applies to compress, decompress, verify and hash only");
  }
  if (command == "hash") {
    if (files.empty()) return usageError("hash needs at least one IMAGE or FILE");
    return hashCommand(files, options.datName, context);
  }
  if (!options.datName.empty()) return usageError("--dat applies to hash only");
  if (command == "decompress") {
    if (files.empty()) return usageError("decompress needs at least one FILE");
    return decompressCommand(files, context);
  }
  if (command == "info" || command == "verify") {
    if (files.empty()) return usageError(command + " needs at least one IMAGE");
    return command == "info" ? infoCommand(files, context) : verifyCommand(files, context);
  }
  if (command == "m3u") {
    if (files.empty()) return usageError("m3u needs at least one FOLDER");
    return m3uCommand(files, context);
  }
  if (command == "sample") {
    if (files.size() != 1) return usageError("sample needs exactly one FILE");
    return sampleCommand(files[0], options.sampleSectors, context);
  }
  return usageError("unknown command '" + command + "'");
}

int run(int argc, char** argv) {
  const ParsedCommandLine parsed = parseCommandLine(programArguments(argc, argv));
  switch (parsed.action) {
    case ParsedCommandLine::Action::help:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case ParsedCommandLine::Action::version:
      std::printf("kestrum %s\n", KESTRUM_VERSION);
      return 0;
    case ParsedCommandLine::Action::usageError:
      return usageError(parsed.error);
    case ParsedCommandLine::Action::run:
      break;
  }
  const CommandOptions& options = parsed.options;
  if (options.operands.empty()) return usageError("no command given");

  // No progress with --quiet or --json: errors alone, or one document.
  auto dialogsOwned = std::make_unique<TerminalDialogs>(options.verbose, options.quiet || options.json);
  // Enough discs at once to keep the cores busy: each compression takes --threads of them,
  // a restoration one.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::string& command = options.operands.front();
  // verify and hash read one disc each on a core.
  const bool onePerCore = command == "decompress" || command == "verify" || command == "hash";
  const unsigned jobs = options.jobs ? options.jobs
                        : onePerCore ? cores
                                     : std::max(1u, cores / std::max(1u, options.threads));
  const CommandContext context{*dialogsOwned, options.force, options.outputFolder, jobs,
                               OutputMode{options.quiet, options.json}};
  installDialogs(std::move(dialogsOwned));
  stopOnSignals();
  return runCommand(options, context);
}

}  // namespace

int main(int argc, char** argv) {
  return runGuarded([&] { return run(argc, argv); });
}
