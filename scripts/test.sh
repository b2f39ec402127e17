#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build" -DKESTRUM_TESTS=ON -DKESTRUM_BENCH=ON
cd "$here/build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
# Then the Windows plug-in, cross-built into build-windows/ and checked under Wine, after the
# Linux suite so that it never slows the Linux test build. KESTRUM_WINDOWS_CHECKS=0 leaves it out.
if [ "${KESTRUM_WINDOWS_CHECKS:-1}" != 0 ]; then
  KESTRUM_SKIP_DEPS=1 bash "$here/scripts/build-windows.sh" "$here/build-windows"
  bash "$here/tests/windows/windows_host_checks.sh" "$here" "$here/build" "$here/build-windows"
  bash "$here/tests/windows/windows_window_checks.sh" "$here/build-windows"
fi
