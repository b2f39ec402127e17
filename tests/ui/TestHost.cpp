// A stand-in for a host emulator: loads the plug-in with dlopen, as a host does, and calls
// one entry point. Prints "result N" for the entry points that answer.
//   kestrum_test_host PLUGIN configure|cd-configure|about|test
//   kestrum_test_host PLUGIN about-record OUTFILE   (a 2048-byte area, 0xAA before the call)
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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
  if (command == "configure" || command == "cd-configure") {
    auto configure = entry<int32_t (*)()>(library, command == "configure" ? "CDRconfigure" : "CD_Configure");
    std::printf("result %d\n", configure());
  } else if (command == "about") {
    entry<void (*)()>(library, "CDRabout")();
    std::printf("returned\n");
  } else if (command == "test") {
    std::printf("result %d\n", entry<int32_t (*)()>(library, "CDRtest")());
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
  return 0;
}
