#!/usr/bin/env bash
# The built plug-in under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# driven by a host of our own through dlopen (tests/plugin/PluginBoundaryTest.cpp): arguments
# that name nothing, and loads and unloads. Built in a folder of its own (only that host and
# what it links, through ccache); any report fails the run, so a clean run is the proof.
#   scripts/sanitize-host.sh SOURCE_DIR BUILD_DIR [JOBS]
set -euo pipefail
src="$(cd "$1" && pwd)" build="$2" jobs="${3:-2}"
start=$(date +%s)
export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON -DKESTRUM_SANITIZE=ON \
  -DKESTRUM_TESTS=ON -DKESTRUM_BENCH=OFF -DKESTRUM_FUZZ_SHORT_RUNS=OFF -DKESTRUM_SANITIZE_HOST_RUNS=OFF >/dev/null
nice -n 10 cmake --build "$build" -j"$jobs" --target boundaryhost
built=$(date +%s)
echo "sanitized host: build $((built - start)) s"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export KESTRUMCDR_HEADLESS=1
"$build/tests/plugin/boundaryhost" 2>&1 | grep -v "SDL disk i/o audio driver\|Writing to file"
echo "sanitized host: runs $(($(date +%s) - built)) s"
