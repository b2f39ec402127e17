// Whole files through this system's ECM encoder and decoder, for a side-by-side run with the
// standalone ECM tool (bench/ecm_tool_compare.sh), which also works file to file. One block
// of ECM over a whole track is an ordinary .ecm file: signature, records, end marker, EDC.
//
//   bench_ecm_file make mode1|form1 MB FILE   a made-up track of that content, as bench_codec's
//   bench_ecm_file encode IN OUT              IN (raw sectors) to OUT (.ecm)
//   bench_ecm_file decode IN OUT              IN (.ecm) to OUT (raw sectors)
//
// encode and decode print "CODEC_SECONDS s": the time spent in the codec alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SyntheticSectors.h"

using namespace kestrum;
using namespace kestrum::bench;

namespace {

// Files are mapped, not copied into fresh memory: the input straight from the page cache, the
// output written into it, as a file tool's writes go (on a virtual machine, memory a process
// touches for the first time can cost more than the codec itself).
class MappedFile {
 public:
  // size 0: map name as it is, to read; else create name with room for size bytes, to write.
  MappedFile(const char* name, size_t size) : writing_(size != 0) {
    handle_ = writing_ ? ::open(name, O_RDWR | O_CREAT | O_TRUNC, 0644) : ::open(name, O_RDONLY);
    struct stat info {};
    if (handle_ < 0 || ::fstat(handle_, &info) != 0) return;
    size_ = writing_ ? size : static_cast<size_t>(info.st_size);
    if (writing_ && ::ftruncate(handle_, static_cast<off_t>(size_)) != 0) return;
    void* p = ::mmap(nullptr, size_, writing_ ? PROT_READ | PROT_WRITE : PROT_READ,
                     writing_ ? MAP_SHARED : MAP_PRIVATE | MAP_POPULATE, handle_, 0);
    if (p != MAP_FAILED) bytes_ = static_cast<uint8_t*>(p);
  }
  ~MappedFile() {
    if (bytes_) ::munmap(bytes_, size_);
    if (handle_ >= 0) ::close(handle_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // Writing: cuts the file to the bytes written.
  bool finish(size_t used) { return ::ftruncate(handle_, static_cast<off_t>(used)) == 0; }
  uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  bool writing_;
  int handle_ = -1;
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

bool writeWhole(const char* name, const uint8_t* bytes, size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "bench_ecm_file: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 5) {
    const std::string kind = argv[2];
    if (kind != "mode1" && kind != "form1") return fail("content is mode1 or form1");
    const auto sectors = static_cast<uint32_t>(std::strtol(argv[3], nullptr, 10) * 1000 * 1000 / 2352);
    const Bytes track = block(kind == "mode1" ? mode1 : mode2Form1, sectors);
    return writeWhole(argv[4], track.data(), track.size()) ? 0 : fail(std::string("cannot write ") + argv[4]);
  }
  if ((command == "encode" || command == "decode") && argc == 4) {
    const MappedFile in(argv[2], 0);
    if (!in.bytes()) return fail(std::string("cannot read ") + argv[2]);
    // Encoding never grows raw sectors by more than a few bytes per record. The stream does not
    // state its restored size: twice the stream is room enough for data sectors (made above),
    // whose items keep at least 2048 of their 2352 bytes.
    MappedFile out(argv[3], in.size() + in.size() / 16 + 4096 + (command == "decode" ? in.size() : 0));
    if (!out.bytes()) return fail(std::string("cannot write ") + argv[3]);
    uint32_t size = static_cast<uint32_t>(out.size());
    const auto start = std::chrono::steady_clock::now();
    const int status = command == "encode" ? EcmEncode(static_cast<uint32_t>(in.size()), out.bytes(), size, in.bytes())
                                           : EcmDecode(static_cast<uint32_t>(in.size()), out.bytes(), size, in.bytes());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) return fail(command + " failed on " + argv[2]);
    std::printf("CODEC_SECONDS %.4f\n", seconds);
    return out.finish(size) ? 0 : fail(std::string("cannot write ") + argv[3]);
  }
  std::fprintf(stderr, "usage: %s make mode1|form1 MB FILE | encode IN OUT | decode IN OUT\n", argv[0]);
  return 2;
}
