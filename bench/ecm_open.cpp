// What opening a whole-image .ecm reads: the bytes the process reads from files (the kernel's
// count, /proc/self/io rchar) and the CPU while EcmImageSource walks the record headers.
//
//   bench_ecm_open make RAW MB      a PlayStation-like image of about MB megabytes (`kestrum
//                                   sample`'s track, Form 1 data and Form 2 streams, repeated)
//   bench_ecm_open open FILE.ecm    prints: RESULT open_bytes file_bytes open_cpu_ms
//
// Encode the image with bench_ecm_file encode. Only EcmImageSource's constructor is used, so
// the program builds from earlier trees too.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../tools/SampleTrack.h"
#include "base/Exception.h"
#include "formats/EcmImageSource.h"

using namespace kestrum;

namespace {

unsigned long long readBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  unsigned long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "make") {
    const auto track = sample::makeTrack(9000);
    const long megabytes = std::atol(argv[3]);
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    for (long written = 0; written < megabytes << 20; written += static_cast<long>(track.size()))
      std::fwrite(track.data(), 1, track.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  if (argc != 3 || std::string(argv[1]) != "open") {
    std::fprintf(stderr, "usage: bench_ecm_open make RAW MB | open FILE.ecm\n");
    return 2;
  }
  struct stat info {};
  ::stat(argv[2], &info);
  try {
    const unsigned long long before = readBytes();
    const double cpu = cpuMs();
    EcmImageSource source(argv[2]);
    const double openCpu = cpuMs() - cpu;
    const unsigned long long after = readBytes();
    std::printf("RESULT %llu %lld %.1f\n", after - before, static_cast<long long>(info.st_size), openCpu);
  } catch (const Exception& e) {
    std::fprintf(stderr, "ERROR %s\n", e.summary().c_str());
    return 1;
  }
  return 0;
}
