#!/usr/bin/env bash
# Installs what building needs, builds the plug-in and the kestrum tool and shows them at
# work. The tests, benchmarks and fuzz targets are not built unless asked for: KESTRUM_TESTS=ON,
# KESTRUM_BENCH=ON or KESTRUM_FUZZ=ON in the environment (the test build, scripts/test.sh,
# installs what they need and always builds the tests and the benchmarks).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-build-deps.sh"
bash "$here/scripts/build.sh" "$here/build" -DKESTRUM_TESTS="${KESTRUM_TESTS:-OFF}" -DKESTRUM_BENCH="${KESTRUM_BENCH:-OFF}" -DKESTRUM_FUZZ="${KESTRUM_FUZZ:-OFF}"
bash "$here/scripts/demo.sh" "$here/build"
