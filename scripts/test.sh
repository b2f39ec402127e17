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
# Where this kernel cannot run 32-bit programs, the 32-bit runs of both checks are prepared
# here and then run together in one boot of the emulated machine (scripts/guest/). The checks
# run on the files of the Windows zip that scripts/package.sh makes from this build, so the
# DLLs that pass are the ones the zip ships.
if [ "${KESTRUM_WINDOWS_CHECKS:-1}" != 0 ]; then
  KESTRUM_SKIP_DEPS=1 bash "$here/scripts/build-windows.sh" "$here/build-windows"
  KESTRUM_WINDOWS_BUILD="$here/build-windows" bash "$here/scripts/package.sh" "$here/build-windows/dist" >/dev/null
  bash "$here/tests/windows/unpack_windows_zip.sh" "$(ls "$here"/build-windows/dist/kestrumcdr-*-windows.zip)" \
    "$here/build-windows/zipped"
  KESTRUM_GUEST_JOBS="$(mktemp)"
  export KESTRUM_GUEST_JOBS
  trap 'rm -f "$KESTRUM_GUEST_JOBS"' EXIT
  windows_status=0
  bash "$here/tests/windows/windows_host_checks.sh" "$here" "$here/build" "$here/build-windows/zipped" \
    "$here/build-windows" || windows_status=1
  bash "$here/tests/windows/windows_window_checks.sh" "$here/build-windows/zipped" || windows_status=1
  bash "$here/tests/windows/windows_32bit_checks.sh" "$here" "$KESTRUM_GUEST_JOBS" || windows_status=1
  exit "$windows_status"
fi
