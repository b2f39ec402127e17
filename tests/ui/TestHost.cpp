// A stand-in for a host emulator: loads the plug-in with dlopen, as a host does, and calls
// one entry point. Prints "result N" for the entry points that answer.
//   kestrum_test_host PLUGIN configure|cd-configure|about|test|name [--stay MARKER | --unload]
//   kestrum_test_host PLUGIN about-record OUTFILE   (a 2048-byte area, 0xAA before the call)
//   kestrum_test_host PLUGIN reopen [--stay MARKER]   (CDRopen, CDRclose, CDRopen: a disc change
//     as an emulator makes it; prints "open N lead-out MM:SS:FF" after each open)
// With --unload it unloads the plug-in after the call, as a host does after its configuration
// dialog, and then reads its own environment (every entry of it, as getenv may): an entry
// left pointing into the unloaded library's memory ends the process here.
// With --stay it behaves like a windowed host: a window of its own on its own X connection is
// shown before the call, and after the call it writes MARKER and keeps serving its own
// events until it is ended, never touching the plug-in's toolkit again.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

template <typename F>
F entry(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (!symbol) {
    std::fprintf(stderr, "host: %s is not exported\n", name);
    std::exit(3);
  }
  return reinterpret_cast<F>(symbol);
}

// The host's own window, shown and drawn before the plug-in is called.
Display* showHostWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  const int screen = DefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0,
                                            BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "stand-in host");
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  XMapWindow(display, window);
  XSync(display, False);
  return display;
}

// The host's main loop: its own events only, until the process is ended.
[[noreturn]] void serveHostWindow(Display* display, const char* marker) {
  if (FILE* done = std::fopen(marker, "w")) std::fclose(done);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PLUGIN COMMAND [FILE]\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "host: %s\n", dlerror());
    return 3;
  }
  const std::string command = argv[2];
  const char* stayMarker = argc == 5 && std::string(argv[3]) == "--stay" ? argv[4] : nullptr;
  const bool unload = argc == 4 && std::string(argv[3]) == "--unload";
  Display* hostDisplay = nullptr;
  if (stayMarker && !(hostDisplay = showHostWindow())) {
    std::fprintf(stderr, "host: no display\n");
    return 3;
  }
  if (command == "configure" || command == "cd-configure") {
    auto configure = entry<int32_t (*)()>(library, command == "configure" ? "CDRconfigure" : "CD_Configure");
    std::printf("result %d\n", configure());
  } else if (command == "about") {
    entry<void (*)()>(library, "CDRabout")();
    std::printf("returned\n");
  } else if (command == "name") {
    std::printf("name %s\n", entry<const char* (*)()>(library, "PSEgetLibName")());
  } else if (command == "test") {
    std::printf("result %d\n", entry<int32_t (*)()>(library, "CDRtest")());
  } else if (command == "reopen") {
    for (int open = 1; open <= 2; ++open) {
      const int32_t result = entry<int32_t (*)()>(library, "CDRopen")();
      unsigned char leadOut[3] = {0, 0, 0};
      entry<int32_t (*)(unsigned char, unsigned char*)>(library, "CDRgetTD")(0, leadOut);
      std::printf("open %d result %d lead-out %02x:%02x:%02x\n", open, result, leadOut[0], leadOut[1], leadOut[2]);
      std::fflush(stdout);
      if (open == 1) entry<int32_t (*)()>(library, "CDRclose")();
    }
  } else if (command == "about-record" && argc == 4) {
    unsigned char area[2048];
    std::memset(area, 0xAA, sizeof area);
    entry<void (*)(void*)>(library, "CD_About")(area);
    FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(area, 1, sizeof area, out) != sizeof area || std::fclose(out) != 0) return 4;
  } else {
    std::fprintf(stderr, "host: unknown command %s\n", command.c_str());
    return 2;
  }
  std::fflush(stdout);
  if (unload) {
    if (dlclose(library) != 0) {
      std::fprintf(stderr, "host: %s\n", dlerror());
      return 3;
    }
    size_t length = 0;
    for (char** entry = environ; *entry; ++entry) length += std::strlen(*entry);
    std::printf("unloaded; HOME=%s; environment of %zu bytes\n", std::getenv("HOME") ? "set" : "unset", length);
    return 0;
  }
  if (hostDisplay) serveHostWindow(hostDisplay, stayMarker);
  return 0;
}
