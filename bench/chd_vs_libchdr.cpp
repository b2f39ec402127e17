// CHD reading CPU per sector, this reader against libchdr reading the same files: every hunk
// once, in order (sequential) and in a shuffled order (jumps), on one thread, the two
// alternating; and the whole disc through the open disc (Disc::read, and Disc::readSubchannel
// where the file stores subchannel), as the drive reads it, against libchdr's hunks.
//
//   bench_chd_vs_libchdr LIBCHDR.so CHD...        (or KESTRUM_LIBCHDR=LIBCHDR.so bench_chd_vs_libchdr CHD...)
//
// libchdr is not part of this project: build it by hand from its public repository into a
// folder of your own and give the path of its shared library. Prints per file and pattern the
// median of KESTRUM_BENCH_ROUNDS (default 5) rounds, in microseconds of CPU per sector.
#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "drive/Disc.h"
#include "chd/ChdFile.h"
#include "platform/HeadlessDialogs.h"

using namespace kestrum;

namespace {

struct LibChdr {
  using Open = int (*)(const char*, int, void*, void**);
  using Read = int (*)(void*, uint32_t, void*);
  using Close = void (*)(void*);
  Open open = nullptr;
  Read read = nullptr;
  Close close = nullptr;
};

double threadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double processCpuUs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::string library = std::getenv("KESTRUM_LIBCHDR") ? std::getenv("KESTRUM_LIBCHDR") : "";
  if (library.empty() && argc > 1) library = argv[first++];
  if (library.empty() || first >= argc) {
    std::fprintf(stderr, "usage: bench_chd_vs_libchdr LIBCHDR.so CHD...\n");
    return 2;
  }
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "ERROR %s\n", ::dlerror());
    return 1;
  }
  LibChdr chdr{reinterpret_cast<LibChdr::Open>(::dlsym(handle, "chd_open")),
               reinterpret_cast<LibChdr::Read>(::dlsym(handle, "chd_read")),
               reinterpret_cast<LibChdr::Close>(::dlsym(handle, "chd_close"))};
  if (!chdr.open || !chdr.read || !chdr.close) {
    std::fprintf(stderr, "ERROR %s lacks chd_open, chd_read or chd_close\n", library.c_str());
    return 1;
  }
  headlessDialogs()->quiet = true;
  const int rounds = std::getenv("KESTRUM_BENCH_ROUNDS") ? std::atoi(std::getenv("KESTRUM_BENCH_ROUNDS")) : 5;
  std::printf("| file | pattern | this reader us/sector | libchdr us/sector | ratio |\n|---|---|---|---|---|\n");
  for (int a = first; a < argc; ++a) {
    const std::string name = argv[a];
    try {
      uint32_t hunks = 0, framesPerHunk = 0, hunkBytes = 0;
      {
        ChdFile probe(name);
        hunks = static_cast<uint32_t>(probe.hunkMap().size());
        framesPerHunk = probe.framesPerHunk();
        hunkBytes = probe.header().hunkBytes;
      }
      std::vector<uint32_t> inOrder(hunks), shuffled(hunks);
      for (uint32_t h = 0; h < hunks; ++h) inOrder[h] = shuffled[h] = h;
      std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
      std::vector<uint8_t> buffer(hunkBytes);
      const double sectors = double(hunks) * framesPerHunk;
      for (const auto* order : {&inOrder, &shuffled}) {
        std::vector<double> ours, theirs;
        for (int r = 0; r < rounds; ++r) {
          {
            ChdFile chd(name);
            uint64_t sum = 0;
            const double start = threadCpuUs();
            for (uint32_t h : *order) sum += chd.frame(uint64_t{h} * framesPerHunk)[17];
            ours.push_back((threadCpuUs() - start) / sectors);
            if (sum == 1) std::printf(" ");
          }
          {
            void* file = nullptr;
            if (chdr.open(name.c_str(), 1, nullptr, &file) != 0) throw std::runtime_error("libchdr cannot open it");
            const double start = threadCpuUs();
            for (uint32_t h : *order) {
              if (chdr.read(file, h, buffer.data()) != 0) throw std::runtime_error("libchdr cannot read it");
            }
            theirs.push_back((threadCpuUs() - start) / sectors);
            chdr.close(file);
          }
        }
        std::printf("| %s | %s | %.2f | %.2f | %.2f |\n", name.substr(name.find_last_of('/') + 1).c_str(),
                    order == &inOrder ? "sequential" : "jumps", median(ours), median(theirs),
                    median(ours) / median(theirs));
      }
      // Through the open disc, as the plug-in reads it: on this thread alone, and with the
      // read-ahead (the CPU of every thread of the process).
      for (bool readAhead : {false, true}) {
        std::vector<double> disc;
        bool subchannel = false;
        for (int r = 0; r < rounds; ++r) {
          DriveSettings settings;
          settings.readAhead = readAhead;
          std::unique_ptr<Disc> opened = Disc::open(name, settings);
          subchannel = opened->hasSubchannel();
          std::vector<uint8_t> sector(2352), sub(96);
          const uint32_t count = opened->drive().sectorCount();
          const double start = readAhead ? processCpuUs() : threadCpuUs();
          for (uint32_t s = 0; s < count; ++s) {
            const CDTime t = CDTime::fromFrames(s + kLeadInFrames);
            opened->read(t, sector.data());
            if (subchannel) opened->readSubchannel(t, sub.data());
          }
          disc.push_back(((readAhead ? processCpuUs() : threadCpuUs()) - start) / count);
        }
        std::printf("| %s | disc reads%s%s | %.2f | | |\n", name.substr(name.find_last_of('/') + 1).c_str(),
                    subchannel ? " with subchannel" : "", readAhead ? ", read-ahead" : "", median(disc));
      }
    } catch (const std::exception& e) {
      std::printf("| %s | failed: %s | | | |\n", name.c_str(), e.what());
    }
    std::fflush(stdout);
  }
  return 0;
}
