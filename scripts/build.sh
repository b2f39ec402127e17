#!/usr/bin/env bash
# Configures and builds everything into build/ (or the folder given as $1); further arguments
# go to cmake (for example -DKESTRUM_BENCH=OFF).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
shift || true
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUM_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
