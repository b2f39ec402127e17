// Cost of the audio callback per 9408-byte buffer (four sectors) on a plain image and on
// compressed tracks, next to a plain memcpy of the same size measured in the same run. The
// callback's figure includes its share of the reader's window loads (a plain image: one
// 50-sector read every 12.5 buffers; a compressed track: one block decompressed every S / 4
// buffers).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/PlayCDDAData.h"
#include "audio/SdlLibrary.h"
#include "drive/Disc.h"
#include "disc/CueParser.h"
#include "tool/TrackTool.h"
#include "platform/HeadlessDialogs.h"
#include "platform/Settings.h"

namespace {

using namespace kestrum;

constexpr size_t kBuffer = 9408;
constexpr uint32_t kAudioFrames = 3000;  // 40 seconds of audio in two tracks

struct Disc {
  std::string folder;
  std::string cue;
  std::vector<Track> tracks;

  Disc() {
    char pattern[] = "/tmp/kestrum-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    cue = folder + "/disc.cue";
    std::ofstream bin(folder + "/disc.bin", std::ios::binary);
    std::vector<char> sector(kSectorSize);
    for (uint32_t f = 0; f < 10 + kAudioFrames; ++f) {
      for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<char>((f * 31 + i * 7) & 0xFF);
      bin.write(sector.data(), static_cast<std::streamsize>(sector.size()));
    }
    bin.close();
    const std::string sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n  TRACK 03 AUDIO\n    INDEX 01 00:20:10\n";
    std::ofstream(cue) << sheet;
    DriveSettings onePass;
    onePass.readAhead = false;
    CueParser parser(sheet, cue);
    parser.parse();
    parser.finalize(kestrum::Disc::open(cue, onePass)->length());
    tracks = parser.getTracks();
  }
  // The same track compressed into a format (".elzo", ...); returns the data file's name.
  std::string compressed(const std::string& extension) const {
    const std::string data = folder + "/disc.bin" + extension;
    compressTrack(std::make_unique<RawFileSource>(folder + "/disc.bin"), *findCompressedFormat(extension), data, folder + "/disc.bin.track");
    return data;
  }
  ~Disc() {
    for (const char* name : {"/disc.bin", "/disc.bin.track", "/disc.bin.elzo", "/disc.bin.ez", "/disc.bin.elzma"}) {
      ::unlink((folder + name).c_str());
    }
    ::unlink(cue.c_str());
    ::rmdir(folder.c_str());
  }
};

void BM_Memcpy9408(benchmark::State& state) {
  std::vector<uint8_t> from(kBuffer, 0x5A);
  std::vector<uint8_t> to(kBuffer);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBuffer);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBuffer));
}
BENCHMARK(BM_Memcpy9408);

const char* const kImages[] = {"", ".elzo", ".ez", ".elzma"};

// state.range(0): the "volume" setting; state.range(1): 1 when the output is muted;
// state.range(2): the image, plain (0) or compressed (kImages).
void BM_AudioCallback(benchmark::State& state) {
  ::setenv("KESTRUMCDR_HEADLESS", "1", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  Disc disc;
  headlessDialogs()->quiet = true;
  const std::string format = kImages[state.range(2)];
  std::unique_ptr<kestrum::Disc> opened =
      kestrum::Disc::open(format.empty() ? disc.cue : disc.compressed(format), DriveSettings{});
  PlayCDDAData player(*opened, std::to_string(state.range(0)), "repeatAll");
  player.open();
  state.SetLabel(format.empty() ? "plain" : format);
  if (state.range(1) != 0) player.muteOutput();
  const SdlLibrary* sdl = loadSdl();
  if (player.play(disc.tracks[2].start) != 0 || !sdl) {
    state.SkipWithError("no audio device");
    return;
  }
  // SDL's own thread waits on the lock; this thread runs the callback.
  sdl->LockAudioDevice(player.deviceId());
  std::vector<uint8_t> out(kBuffer);
  for (auto _ : state) {
    PlayCDDAData::audioCallback(&player, out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  sdl->UnlockAudioDevice(player.deviceId());
  player.stop();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBuffer));
}
BENCHMARK(BM_AudioCallback)
    ->Args({100, 0, 0})
    ->Args({50, 0, 0})
    ->Args({100, 1, 0})
    ->Args({50, 0, 1})
    ->Args({50, 0, 2})
    ->Args({50, 0, 3});

}  // namespace

BENCHMARK_MAIN();
