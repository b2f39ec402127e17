#pragma once
// The exit statuses of kestrum and the one-line messages that go with them.
#include <chrono>
#include <cstdint>
#include <string>

#include "tool/TrackTool.h"

namespace kestrum::cli {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

// "kestrum: TEXT" and the hint to --help on stderr; kUsageError.
int usageError(const std::string& text);

// "kestrum: SUBJECT: TEXT" on stderr; kFailed.
int failure(const std::string& subject, const std::string& text);

// The outcome of one driver run as an exit status, with the one-line message on failure.
int report(const std::string& subject, const TrackToolResult& result);

// The size of a file, 0 when it cannot be opened.
uint64_t fileSize(const std::string& name);

double secondsSince(std::chrono::steady_clock::time_point start);

}  // namespace kestrum::cli
