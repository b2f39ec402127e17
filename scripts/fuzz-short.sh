#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of their own (only the targets and the libraries they link, through ccache), then
# runs each on its seed corpus for a short time, two at a time (ctest -L fuzz). Prints how
# long the build and the runs took.
#   scripts/fuzz-short.sh SOURCE_DIR BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
src="$1" build="$2" seconds="${3:-12}"
start=$(date +%s)
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON \
  -DKESTRUM_FUZZ=ON -DKESTRUM_SANITIZE=ON -DKESTRUM_TESTS=OFF -DKESTRUM_BENCH=OFF \
  -DKESTRUM_FUZZ_SECONDS="$seconds" >/dev/null
targets=$(cd "$src/fuzz" && ls *.cpp | sed 's/\.cpp$//; s/^/fuzz_/')
# shellcheck disable=SC2086
nice -n 10 cmake --build "$build" -j2 --target $targets
built=$(date +%s)
(cd "$build" && nice -n 10 ctest -L fuzz -j2 --output-on-failure)
ran=$(date +%s)
echo "fuzz targets: build $((built - start)) s, runs $((ran - built)) s ($seconds s a target, two at a time)"
