#!/usr/bin/env bash
# Cross-builds the Windows plug-in with Debian's mingw-w64 compilers: cdrkestrum.dll for
# 32-bit (i686) and 64-bit (x86_64) hosts and kestrum.exe for 64-bit Windows, from the same
# sources as the Linux build. Usage: build-windows.sh [FOLDER] (default build-windows/).
# Libraries from build-windows-deps.sh, libsndfile among them: the DLL reads a sheet's audio files
# as the Linux build does.
# Results: FOLDER/i686/cdrkestrum.dll, FOLDER/x86_64/cdrkestrum.dll, FOLDER/x86_64/kestrum.exe.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mkdir -p "${1:-$here/build-windows}" && cd "${1:-$here/build-windows}" && pwd)"
if [ "${KESTRUM_SKIP_DEPS:-0}" != 1 ]; then bash "$here/scripts/install-deps.sh" >/dev/null; fi
bash "$here/scripts/build-windows-deps.sh" "$build/deps" >/dev/null
jobs="${KESTRUM_JOBS:-$(nproc)}"
for arch in i686 x86_64; do
  KESTRUM_WINDOWS_DEPS="$build/deps/$arch" cmake -S "$here" -B "$build/$arch" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DKESTRUM_WERROR=ON -DKESTRUM_TESTS=OFF -DKESTRUM_BENCH=OFF >/dev/null
  targets=(--target cdrkestrum)
  if [ "$arch" = x86_64 ]; then targets+=(--target kestrum); fi
  cmake --build "$build/$arch" -j"$jobs" "${targets[@]}"
done
echo "Windows builds: $build/i686/cdrkestrum.dll $build/x86_64/cdrkestrum.dll $build/x86_64/kestrum.exe"
