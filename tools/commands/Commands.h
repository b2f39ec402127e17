/*
 * Gives the command dispatcher its entry points, which take operands already separated from the
 * options. Compress alone receives the whole CommandOptions, because which of them are allowed
 * depends on the format chosen; formatsCommand works on no files and needs no context.
 */
#pragma once
// The commands of kestrum, one file each; every one returns the exit status (ExitStatus.h).
#include <cstdint>
#include <string>
#include <vector>

#include "commands/CommandContext.h"
#include "commands/CommandOptions.h"
#include "commands/OutputMode.h"

namespace kestrum::cli {

int compressCommand(const CommandOptions& options, const std::vector<std::string>& files,
                    const CommandContext& context);
int decompressCommand(const std::vector<std::string>& files, const CommandContext& context);
int hashCommand(const std::vector<std::string>& files, const std::string& datName, const CommandContext& context);
int infoCommand(const std::vector<std::string>& names, const CommandContext& context);
int verifyCommand(const std::vector<std::string>& names, const CommandContext& context);
int sampleCommand(const std::string& name, uint32_t sectors, const CommandContext& context);
int formatsCommand();

}  // namespace kestrum::cli
