#pragma once
// Child processes for the window tests, each with a time limit: a child that hangs is
// killed and reported, never waited on forever.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::test {

// This process's environment with changes: a value of nullopt removes the variable.
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes);

struct Finished {
  bool timedOut = false;
  int exitCode = -1;  // -1 when the child was ended by a signal
  std::string out;    // standard output
  std::string err;    // standard error
};

// A child started in the background; its output goes to files read when it has ended.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ~Child();  // kills the child if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running();
  // Waits up to timeoutSeconds; on timeout the child is killed and timedOut is set.
  Finished wait(double timeoutSeconds);

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string outPath_;
  std::string errPath_;
};

// Runs a program to its end, within timeoutSeconds.
Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             double timeoutSeconds);

// True when an executable of that name is on PATH.
bool onPath(const std::string& program);

// An X server of its own (Xvfb, on a display number it picks itself), stopped at destruction.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool started() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  const std::string& whyNot() const { return whyNot_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string whyNot_;
};

// Sends the window what a window manager sends when its frame's close button is pressed
// (WM_PROTOCOLS / WM_DELETE_WINDOW). False when the display cannot be opened.
bool sendCloseRequest(const std::string& display, unsigned long window);

// The top-level windows the display shows now (mapped and viewable), as id and title, as
// `xwininfo -root -tree` lists them. Empty when the display cannot be opened.
std::map<unsigned long, std::string> shownWindows(const std::string& display);

// The viewable windows, at any depth, whose title matches pattern (an extended regular
// expression, case ignored, as xdotool's search --name takes it), asked once. Windows that
// vanish while they are looked at are passed over, where xdotool's search ends on the X
// error. Empty when none matches or the display cannot be opened.
std::vector<unsigned long> visibleWindowsNamed(const std::string& display, const std::string& pattern);

}  // namespace kestrum::test
