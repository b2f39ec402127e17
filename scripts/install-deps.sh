#!/usr/bin/env bash
# Installs every Debian package that building, testing and the end-to-end runs need: first
# what building needs (install-build-deps.sh), then what only the tests, the benchmarks, the
# fuzz targets, the end-to-end runs and the Windows build need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/install-build-deps.sh"
# shellcheck source=apt-packages.sh
source "$here/apt-packages.sh"

packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev python3-zstandard
  clang libclang-rt-14-dev
  xvfb xdotool x11-apps imagemagick
  pcsxr libgl1-mesa-dri
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu xorriso
  mame-tools
  dpkg-dev xz-utils zip unzip g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 wine32:i386
  qemu-system-x86 busybox-static
  sox libsox-fmt-mp3  # the MP3 and Ogg files of the audio file tests, as users make them
)

# The 32-bit Wine runs the 32-bit DLL; the Windows build takes its libraries (bzip2, LZO, libdeflate, FLAC, zstd,
# SDL2, pugixml, libsndfile and its codecs) from Debian's source packages (apt-get source), which need a deb-src
# line for the same archive.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  force_update=1
fi
source_list=/etc/apt/sources.list.d/kestrum-deb-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    "${sudo_cmd[@]}" tee "$source_list" >/dev/null
  force_update=1
fi
if [ "${force_update:-0}" = 1 ]; then "${sudo_cmd[@]}" apt-get update -qq; fi

install_missing "${packages[@]}"

# The kernel of the emulated machine that runs the 32-bit Windows checks (scripts/guest/):
# its package is downloaded into build-guest/, not installed.
bash "$here/guest/make-guest.sh" --download-only || echo "The guest's kernel package could not be downloaded now."
echo "All packages are installed."
