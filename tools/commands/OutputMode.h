#pragma once
// How a command reports: --quiet prints errors alone (standard error), --json one JSON
// document on standard output in place of the lines a person reads (errors still go to
// standard error as lines).
namespace kestrum::cli {

struct OutputMode {
  bool quiet = false;
  bool json = false;
  // Lines for a person reading along: neither quiet nor JSON.
  bool talk() const { return !quiet && !json; }
};

// --quiet for a command that reports what it did on standard output: that output goes nowhere.
void silenceStandardOutput();

}  // namespace kestrum::cli
