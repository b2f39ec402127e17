/*
 * Runs child processes with captured output, keeps a virtual X server alive for as long as its
 * object lives, and inspects or closes windows on an X display. A Child sends its output to two
 * temporary files; running() collects its exit status, wait() loops on running() and then reads
 * the files, and the destructor deletes them, so results must be taken while the object lives. The
 * window queries open a fresh connection for each call and share one recursive walk, which hands
 * viewable windows to a callback that picks the ones to report.
 */
#include "Process.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace kestrum::test {

namespace {

// The result borrows the strings' own buffers, so they must outlive it unchanged. The closing null
// pointer marks the end of the array for exec.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (const auto& s : strings) result.push_back(const_cast<char*>(s.c_str()));
  result.push_back(nullptr);
  return result;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string temporaryFile() {
  char pattern[] = "/tmp/kestrum-child-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd >= 0) ::close(fd);
  return pattern;
}

}  // namespace

std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // An entry with no '=' counts as all name, since substr then takes the whole string. Changed
    // names are skipped here and added back below if they have a value, so none appears twice:
    // HOME=/a with HOME set to /b yields only HOME=/b.
    const std::string name = entry.substr(0, entry.find('='));
    if (changes.count(name) == 0) result.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

// Both output files exist before the fork, so the child opens them without O_CREAT. It exits with
// 126 if a redirection file cannot be opened and 127 if exec fails; the caller sees these as
// ordinary exit codes. A bare program name is looked up on this process's PATH, not on the one in
// environment. If fork fails, pid_ is -1 and wait() returns at once with exitCode -1.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
    : outPath_(temporaryFile()), errPath_(temporaryFile()) {
  auto args = pointers(argv);
  auto env = pointers(environment);
  pid_ = ::fork();
  if (pid_ == 0) {
    const int out = ::open(outPath_.c_str(), O_WRONLY | O_TRUNC);
    const int err = ::open(errPath_.c_str(), O_WRONLY | O_TRUNC);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execvpe(args[0], args.data(), env.data());
    ::_exit(127);
  }
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  std::remove(outPath_.c_str());
  std::remove(errPath_.c_str());
}

bool Child::running() {
  if (pid_ <= 0 || reaped_) return false;
  // WNOHANG makes waitpid return 0 while the child runs and its pid once it has ended. That also
  // frees the pid for reuse, so reaped_ keeps later calls from waiting on or killing it again.
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

Finished Child::wait(double timeoutSeconds) {
  Finished result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (running()) {
    // The deadline is checked only after running() has said yes, so a child that has already ended
    // is never reported as timed out, even with a timeout of 0.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      reaped_ = true;
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child can exit by itself just before the kill reaches it; the timedOut test keeps exitCode
  // at -1 then too. Otherwise exit(3) gives 3.
  if (pid_ > 0 && WIFEXITED(status_) && !result.timedOut) result.exitCode = WEXITSTATUS(status_);
  result.out = slurp(outPath_);
  result.err = slurp(errPath_);
  return result;
}

Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             double timeoutSeconds) {
  Child child(argv, environment);
  return child.wait(timeoutSeconds);
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

VirtualDisplay::VirtualDisplay() {
  if (!onPath("Xvfb")) {
    whyNot_ = "Xvfb is not installed";
    return;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    whyNot_ = "no pipe";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The parent has closed its write end, so if Xvfb exits early the read meets end of file and the
  // loop stops instead of waiting out the limit. The 15 seconds apply to each byte anew. Reading
  // "99" and a newline makes name_ ":99".
  while (::poll(&p, 1, 15000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    whyNot_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Xvfb gets about two seconds (100 waits of 20 ms) to stop after SIGTERM. If the loop already
    // reaped it, this waitpid returns -1, not 0, and SIGKILL is not sent.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
}

bool sendCloseRequest(const std::string& display, unsigned long window) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask and no propagation, the X server delivers the event to the client
  // that created the window. XCloseDisplay then flushes it out, so no separate flush is needed.
  XSendEvent(x, window, False, NoEventMask, &event);
  XCloseDisplay(x);
  return true;
}

namespace {

// A window that is destroyed between the listing of its parent's children and a question
// about it answers BadWindow; Xlib's default handler would end the process for that (as it
// ends xdotool's search). Here such a window is taken as not shown.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// The title of a window: _NET_WM_NAME, else WM_NAME; empty when it has none (or has gone).
std::string titleOf(Display* x, Window window) {
  std::string title;
  const Atom netName = XInternAtom(x, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 16384 bytes of title are read.
  if (XGetWindowProperty(x, window, netName, 0, 4096, False, utf8, &type, &format, &items, &after, &data) ==
          Success &&
      data) {
    if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(x, window, &name) && name) title = name;
    if (name) XFree(name);
  }
  return title;
}

// Calls visit for every viewable window under window, at every depth, as xdotool's search
// walks them; windows that go away during the walk are passed over.
void walkViewable(Display* x, Window window, int depth, const std::function<void(Window, int)>& visit) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(x, window, &root, &parent, &children, &count)) return;
  // Copying the list lets Xlib's array be freed before the recursion.
  std::vector<Window> list(children, children + count);
  if (children) XFree(children);
  for (const Window child : list) {
    XWindowAttributes attributes{};
    // A window is viewable only if all its ancestors are mapped, so skipping a child that is not
    // viewable loses nothing beneath it.
    if (!XGetWindowAttributes(x, child, &attributes) || attributes.map_state != IsViewable) continue;
    visit(child, depth);
    walkViewable(x, child, depth + 1, visit);
  }
}

// Runs walk on a connection of its own to display, X errors ignored for its length.
template <typename Walk>
bool onDisplay(const std::string& display, Walk walk) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  const auto previous = XSetErrorHandler(ignoreError);
  walk(x);
  // Waits until the server has handled every request, so that late errors still reach ignoreError
  // and not the restored handler.
  XSync(x, False);
  XSetErrorHandler(previous);
  XCloseDisplay(x);
  return true;
}

}  // namespace

std::map<unsigned long, std::string> shownWindows(const std::string& display) {
  std::map<unsigned long, std::string> shown;
  onDisplay(display, [&](Display* x) {
    walkViewable(x, DefaultRootWindow(x), 0, [&](Window window, int depth) {
      if (depth != 0) return;
      const std::string title = titleOf(x, window);
      shown[window] = title.empty() ? "(no title)" : title;
    });
  });
  return shown;
}

// An invalid pattern throws std::regex_error before any connection is opened. The pattern may
// match anywhere in the title, so "set" finds "Settings"; a parent is listed before its
// descendants.
std::vector<unsigned long> visibleWindowsNamed(const std::string& display, const std::string& pattern) {
  // As xdotool's --name: an extended regular expression, case ignored.
  const std::regex re(pattern, std::regex::extended | std::regex::icase);
  std::vector<unsigned long> found;
  onDisplay(display, [&](Display* x) {
    walkViewable(x, DefaultRootWindow(x), 0, [&](Window window, int) {
      const std::string title = titleOf(x, window);
      if (!title.empty() && std::regex_search(title, re)) found.push_back(window);
    });
  });
  return found;
}

}  // namespace kestrum::test
