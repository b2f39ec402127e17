/*
 * Turns the argument list into a ParsedCommandLine in one pass from left to right, driven by the
 * kOptions table. findOption looks an argument up, and its row either ends the reading with an
 * action, sets a bool member, or passes the next argument to a setter. A setter reports a bad
 * value as text, which becomes the usage error. What is not an option is collected as an operand
 * in the order given.
 */
#include "commands/CommandOptions.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace kestrum::cli {
namespace {

using Action = ParsedCommandLine::Action;

// A value option's setter: empty when the value was taken, else the usage error.
using SetValue = std::string (*)(CommandOptions&, const std::string&);

// A row is used in one of three ways, tested in this order: an action other than run, a flag, then
// setValue. A row with action run and no flag must therefore have a setter, since it is called
// without a check for null.
struct OptionRow {
  const char* name;
  const char* shortName;  // nullptr when there is none
  // A switch: what it sets, or the action it ends the reading with.
  bool CommandOptions::*flag;
  Action action;
  SetValue setValue;  // nullptr for a switch
};

std::string setFormat(CommandOptions& o, const std::string& v) {
  o.format = v;
  return "";
}
std::string setDat(CommandOptions& o, const std::string& v) {
  o.datName = v;
  return "";
}
std::string setAudio(CommandOptions& o, const std::string& v) {
  o.audio = v;
  return "";
}
std::string setCodecs(CommandOptions& o, const std::string& v) {
  o.codecs = v;
  return "";
}
std::string setOutput(CommandOptions& o, const std::string& v) {
  o.outputFolder = v;
  return "";
}
std::string setParent(CommandOptions& o, const std::string& v) {
  o.parentName = v;
  return "";
}
// The text is kept unparsed, and hunkFramesGiven records that the option was there, so an empty
// value still counts as given.
std::string setHunkFrames(CommandOptions& o, const std::string& v) {
  o.hunkFrames = v;
  o.hunkFramesGiven = true;
  return "";
}

// A whole decimal number from 1 to most; 0 when the text is not one.
unsigned long countIn(const std::string& value, unsigned long most) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(value.c_str(), &end, 10);
  // Zero doubles as the error value, so "0" is refused like "12x", where end stops at the x.
  // Digits too long for the type make strtoul return its largest value, which exceeds most and is
  // refused too.
  return value.empty() || *end != '\0' || n > most ? 0 : n;
}

std::string setSectors(CommandOptions& o, const std::string& v) {
  const unsigned long n = countIn(v, 360000);
  if (n == 0) return "bad sector count '" + v + "'";
  o.sampleSectors = static_cast<uint32_t>(n);
  return "";
}

std::string setJobs(CommandOptions& o, const std::string& v) {
  const unsigned long n = countIn(v, 256);
  if (n == 0) return "bad job count '" + v + "'";
  o.jobs = static_cast<unsigned>(n);
  return "";
}

std::string setThreads(CommandOptions& o, const std::string& v) {
  const unsigned long n = countIn(v, 256);
  if (n == 0) return "bad thread count '" + v + "'";
  o.threads = static_cast<unsigned>(n);
  return "";
}

const OptionRow kOptions[] = {
    {"--help", "-h", nullptr, Action::help, nullptr},
    {"--version", nullptr, nullptr, Action::version, nullptr},
    {"--verbose", "-v", &CommandOptions::verbose, Action::run, nullptr},
    {"--force", nullptr, &CommandOptions::force, Action::run, nullptr},
    {"--delete-source", nullptr, &CommandOptions::deleteSource, Action::run, nullptr},
    {"--quiet", "-q", &CommandOptions::quiet, Action::run, nullptr},
    {"--json", nullptr, &CommandOptions::json, Action::run, nullptr},
    {"--format", "-f", nullptr, Action::run, setFormat},
    {"--threads", "-j", nullptr, Action::run, setThreads},
    {"--sectors", nullptr, nullptr, Action::run, setSectors},
    {"--dat", nullptr, nullptr, Action::run, setDat},
    {"--audio", nullptr, nullptr, Action::run, setAudio},
    {"--codecs", nullptr, nullptr, Action::run, setCodecs},
    {"--parent", nullptr, nullptr, Action::run, setParent},
    {"--output", "-o", nullptr, Action::run, setOutput},
    {"--jobs", nullptr, nullptr, Action::run, setJobs},
    {"--hunk-frames", nullptr, nullptr, Action::run, setHunkFrames},
};

// Only whole arguments match, so "-j4" finds no row and "-j" "4" does.
const OptionRow* findOption(const std::string& arg) {
  for (const OptionRow& row : kOptions) {
    if (arg == row.name || (row.shortName && arg == row.shortName)) return &row;
  }
  return nullptr;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  CommandOptions& options = parsed.options;
  // hardware_concurrency may return 0 when the count is unknown; at least one thread is kept.
  options.threads = std::max(1u, std::thread::hardware_concurrency());
  const auto fail = [&](std::string error) {
    parsed.action = Action::usageError;
    parsed.error = std::move(error);
    return parsed;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "help") {
      parsed.action = Action::help;
      return parsed;
    }
    if (const OptionRow* row = findOption(a)) {
      if (row->action != Action::run) {
        parsed.action = row->action;
        return parsed;
      }
      if (row->flag) {
        options.*(row->flag) = true;
        continue;
      }
      // The next argument is taken whatever it looks like: "--format --json" makes "--json" the
      // format.
      if (i + 1 >= args.size()) return fail(a + " needs a value");
      if (std::string error = row->setValue(options, args[++i]); !error.empty()) return fail(error);
    } else if (a.rfind("--format=", 0) == 0) {
      options.format = a.substr(9);
    } else if (a == "--") {
      // Everything after "--" is an operand, even "help" or a name that begins with a dash.
      options.operands.insert(options.operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is not refused here; it becomes an operand.
      return fail("unknown option '" + a + "'");
    } else {
      options.operands.push_back(a);
    }
  }
  return parsed;
}

}  // namespace kestrum::cli
