#!/usr/bin/env bash
# Installs every Debian package that building, testing and the end-to-end runs need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3 coreutils procps ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libbz2-dev liblzo2-dev lzma-dev liblzma-dev libflac-dev
  libssl-dev libpugixml-dev
  libsdl2-dev libfltk1.3-dev libx11-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-apps imagemagick
  pcsxr libgl1-mesa-dri
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu xorriso
  mame-tools
  dpkg-dev zip unzip gcc-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "All packages are installed."
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
