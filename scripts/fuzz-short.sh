#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of their own (only the targets and the libraries they link, through ccache), then
# runs each on its seed corpus for a short time, two at a time (ctest -L fuzz). Prints how
# long the build and the runs took. With "build-only" as the fourth argument it only builds.
#   scripts/fuzz-short.sh SOURCE_DIR BUILD_DIR [SECONDS_PER_TARGET] [build-only]
set -euo pipefail
src="$(cd "$1" && pwd)" build="$2" seconds="${3:-12}" only="${4:-}"
start=$(date +%s)
# Cache hits across build folders and clones: paths below the sources are hashed relative.
export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON \
  -DKESTRUM_FUZZ=ON -DKESTRUM_SANITIZE=ON -DKESTRUM_TESTS=OFF -DKESTRUM_BENCH=OFF \
  -DKESTRUM_FUZZ_SECONDS="$seconds" >/dev/null
targets=$(cd "$src/fuzz" && ls *.cpp | sed 's/\.cpp$//; s/^/fuzz_/')
# shellcheck disable=SC2086
nice -n 10 cmake --build "$build" -j2 --target $targets
built=$(date +%s)
echo "fuzz targets: build $((built - start)) s"
[ "$only" = build-only ] && exit 0
(cd "$build" && nice -n 10 ctest -L fuzz -j2 --output-on-failure)
ran=$(date +%s)
echo "fuzz targets: runs $((ran - built)) s ($seconds s a target, two at a time)"
