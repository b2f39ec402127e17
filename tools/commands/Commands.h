#pragma once
// The commands of kestrum, one file each; every one returns the exit status (ExitStatus.h).
#include <cstdint>
#include <string>
#include <vector>

#include "commands/CommandContext.h"
#include "commands/CommandOptions.h"

namespace kestrum::cli {

int compressCommand(const CommandOptions& options, const std::vector<std::string>& files,
                    const CommandContext& context);
int decompressCommand(const std::vector<std::string>& files, const CommandContext& context);
int hashCommand(const std::vector<std::string>& files, const std::string& datName);
int infoCommand(const std::string& name);
int verifyCommand(const std::string& name, const CommandContext& context);
int sampleCommand(const std::string& name, uint32_t sectors, const CommandContext& context);

}  // namespace kestrum::cli
