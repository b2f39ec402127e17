#!/usr/bin/env bash
# The threaded parts under ThreadSanitizer: the drive with its read-ahead (also over files that
# fail or change under it), the sector sources
# read from two threads at once, the readers with their decode-ahead workers, the compression
# pipeline, the block codecs, the audio player, and the plug-in called from a host's emulation
# and audio threads at once, audio files a sheet names read through the drive, in a build
# folder of their own.
#   scripts/tsan.sh [BUILD_DIR]   (default: a fresh temporary folder, removed afterwards)
# Any report makes the run fail (halt_on_error), so a clean run is the proof.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [[ -n ${1:-} ]]; then
  build=$1
else
  build=$(mktemp -d)
  trap 'rm -rf "$build"' EXIT
fi
cmake -S "$here" -B "$build" -DKESTRUM_TSAN=ON -DKESTRUM_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target plugin_tests platform_tests codec_tests image_tests disc_open_tests track_tool_tests audio_tests audio_callback_alloc_tests drive_tests drive_alloc_tests file_fault_tests formats_tests audio_file_disc_tests tester
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$build"
# The tests that count the process's threads are left out: the sanitizer runs a thread of its own.
ctest --output-on-failure -j2 -E "PluginHost\\.(ClosingOrUnloading|ADiscOfMany)" -R "^DiscCall\\.|^OpenAtOnce\\.|^Drive(Allocation)?\\.|Reader|Container|Format|RawFileSource|CompressedTrackSource|EcmImageSource|ChdSource|OpenImage|TrackTool|IndexNames|CompressedDisc|ShortReads|BlockStreamDecoder|BlockCodecThreads|Audio|CDDA|Play|Callback|ReaderChoice|RegularFile|PluginHost\\.(EmulationAndAudioThreadsCallAtOnce|ReadingCDAudio)"
