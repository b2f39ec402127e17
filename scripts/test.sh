#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build" -DKESTRUM_BENCH=ON
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
