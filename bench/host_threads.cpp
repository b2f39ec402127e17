// Two host threads through the built plug-in, loaded with dlopen as an emulator loads it: the
// emulation thread reads random sectors of the data track (each a jump, decoded on its own
// thread), while the audio thread calls CDRgetStatus every millisecond and CDRreadCDDA of an
// audio track at 75 sectors a second, as a host with an audio thread does. The status call
// and the CD audio reads are timed; a CD audio read whose run the read-ahead had ready is the
// common case at this pace (the first read of the track is a jump and is counted apart).
//
//   bench_host_threads LIBRARY IMAGE [SECONDS]
//
// LIBRARY is a libcdrkestrum.so (this tree's or an earlier commit's: only the exports are
// used); IMAGE a disc whose track 1 is data and whose track 2 is audio. Prints one line:
//   RESULT status_p50_us status_p99_us status_max_us cdda_p50_us cdda_p99_us cdda_max_us first_cdda_us data_reads
// bench/host_threads_compare.sh runs two libraries on the same discs, alternating.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DriveStatus {
  uint32_t type;
  uint32_t status;
  unsigned char time[3];
};

unsigned char bcd(uint32_t v) { return static_cast<unsigned char>(v / 10 << 4 | v % 10); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

uint32_t fromBcd(unsigned char b) { return (b >> 4) * 10u + (b & 15u); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_host_threads LIBRARY IMAGE [SECONDS]\n");
    return 2;
  }
  const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
  const std::string settings = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                               "/bench_host_threads." + std::to_string(::getpid()) + ".ini";
  std::ofstream(settings) << "autorun=" << argv[2] << "\nrepeat=repeatAll\n";
  ::setenv("KESTRUMCDR_SETTINGS", settings.c_str(), 1);
  ::setenv("KESTRUMCDR_HEADLESS", "1", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "ERROR %s\n", ::dlerror());
    return 1;
  }
  auto fn = [&](const char* name) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) {
      std::fprintf(stderr, "ERROR missing export %s\n", name);
      std::exit(1);
    }
    return symbol;
  };
  auto open = reinterpret_cast<int32_t (*)()>(fn("CDRopen"));
  auto close = reinterpret_cast<int32_t (*)()>(fn("CDRclose"));
  auto getTD = reinterpret_cast<int32_t (*)(unsigned char, unsigned char*)>(fn("CDRgetTD"));
  auto readTrack = reinterpret_cast<int32_t (*)(unsigned char*)>(fn("CDRreadTrack"));
  auto getBuffer = reinterpret_cast<unsigned char* (*)()>(fn("CDRgetBuffer"));
  auto getStatus = reinterpret_cast<int32_t (*)(DriveStatus*)>(fn("CDRgetStatus"));
  auto readCDDA = reinterpret_cast<int32_t (*)(unsigned char, unsigned char, unsigned char, unsigned char*)>(
      fn("CDRreadCDDA"));

  std::FILE* quiet = std::freopen("/dev/null", "w", stdout);  // the open's diagnostic lines
  (void)quiet;
  if (open() != 0) {
    std::fprintf(stderr, "ERROR cannot open %s\n", argv[2]);
    return 1;
  }
  // Track 2's start (plain or BCD, as the host's name makes the plug-in answer: this program's
  // name is not one of the plain hosts, so BCD).
  unsigned char td[3] = {};
  if (getTD(bcd(2), td) != 0) {
    std::fprintf(stderr, "ERROR no track 2 in %s\n", argv[2]);
    return 1;
  }
  const uint32_t audioFirst = (fromBcd(td[0]) * 60 + fromBcd(td[1])) * 75 + fromBcd(td[2]);
  const uint32_t dataSectors = audioFirst - 150;

  std::atomic<bool> done{false};
  std::atomic<uint64_t> dataReads{0};
  std::thread emulation([&] {
    std::mt19937 random(7);
    while (!done) {
      const uint32_t frame = 150 + random() % dataSectors;
      unsigned char t[3] = {bcd(frame / 4500), bcd(frame / 75 % 60), bcd(frame % 75)};
      if (readTrack(t) == 0 && getBuffer()) ++dataReads;
    }
  });

  std::vector<double> status, cdda;
  double firstCdda = 0;
  std::vector<unsigned char> raw(2352);
  const Clock::time_point start = Clock::now();
  Clock::time_point nextCdda = start;
  uint32_t audioFrame = audioFirst + 150;  // past the pregap
  for (Clock::time_point tick = start; Clock::now() - start < std::chrono::duration<double>(seconds);) {
    tick += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(tick);
    DriveStatus s{};
    const Clock::time_point before = Clock::now();
    getStatus(&s);
    status.push_back(microseconds(Clock::now() - before));
    if (Clock::now() >= nextCdda) {
      nextCdda += std::chrono::microseconds(13333);
      const Clock::time_point at = Clock::now();
      readCDDA(static_cast<unsigned char>(audioFrame / 4500), static_cast<unsigned char>(audioFrame / 75 % 60),
               static_cast<unsigned char>(audioFrame % 75), raw.data());
      const double took = microseconds(Clock::now() - at);
      if (audioFrame == audioFirst + 150) {
        firstCdda = took;
      } else {
        cdda.push_back(took);
      }
      ++audioFrame;
    }
  }
  done = true;
  emulation.join();
  close();
  std::remove(settings.c_str());
  std::fprintf(stderr, "RESULT %.1f %.1f %.1f %.1f %.1f %.1f %.1f %llu\n", percentile(status, 0.5),
               percentile(status, 0.99), percentile(status, 1.0), percentile(cdda, 0.5), percentile(cdda, 0.99),
               percentile(cdda, 1.0), firstCdda, static_cast<unsigned long long>(dataReads.load()));
  return 0;
}
