#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and shows it at work. Benchmarks and fuzz
# targets are not built unless asked for: KESTRUM_BENCH=ON or KESTRUM_FUZZ=ON in the
# environment (the test build, scripts/test.sh, always builds the benchmarks).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build" -DKESTRUM_BENCH="${KESTRUM_BENCH:-OFF}" -DKESTRUM_FUZZ="${KESTRUM_FUZZ:-OFF}"
bash "$here/scripts/demo.sh" "$here/build"
