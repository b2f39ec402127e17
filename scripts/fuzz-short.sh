#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of their own, then runs each on its seed corpus for a short time (ctest -L fuzz).
#   scripts/fuzz-short.sh SOURCE_DIR BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
src="$1" build="$2" seconds="${3:-15}"
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DKESTRUM_FUZZ=ON -DKESTRUM_SANITIZE=ON -DKESTRUM_BENCH=OFF \
  -DKESTRUM_FUZZ_SECONDS="$seconds" >/dev/null
targets=$(cd "$src/fuzz" && ls *.cpp | sed 's/\.cpp$//; s/^/fuzz_/')
# shellcheck disable=SC2086
nice -n 10 cmake --build "$build" -j2 --target $targets
cd "$build" && nice -n 10 ctest -L fuzz --output-on-failure
