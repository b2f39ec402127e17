#!/usr/bin/env bash
# Installs every Debian package that building, testing and the end-to-end runs need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3 coreutils procps ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libdeflate-dev libbz2-dev liblzo2-dev lzma-dev liblzma-dev libflac-dev
  libssl-dev libpugixml-dev
  libsdl2-dev libfltk1.3-dev libx11-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-apps imagemagick
  pcsxr libgl1-mesa-dri
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu xorriso
  mame-tools
  dpkg-dev xz-utils zip unzip g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 wine32:i386
  qemu-system-x86 busybox-static
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# The 32-bit Wine runs the 32-bit DLL; the Windows build takes bzip2, LZO and libdeflate from Debian's
# source packages (apt-get source), which need a deb-src line for the same archive.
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

# The kernel of the emulated machine that runs the 32-bit Windows checks (scripts/guest/):
# its package is downloaded into build-guest/, not installed.
bash "$(dirname "$0")/guest/make-guest.sh" --download-only || echo "The guest's kernel package could not be downloaded now."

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
