#!/usr/bin/env bash
# Installs the Debian packages that building the plug-in and the kestrum tool, and the
# demonstration of scripts/run.sh, need: compilers, CMake, the compression, sound, window,
# hash and XML libraries, libsndfile for audio files
# that cue sheets name, Python. What only the tests need is installed by install-deps.sh.
# Safe to run again: what is there already is skipped.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=apt-packages.sh
source "$here/apt-packages.sh"

packages=(
  build-essential cmake pkg-config git python3 coreutils procps ccache
  zlib1g-dev libdeflate-dev libbz2-dev liblzo2-dev lzma-dev liblzma-dev libflac-dev libzstd-dev
  libpugixml-dev
  libsdl2-dev libfltk1.3-dev libx11-dev
  libsndfile1-dev
)
install_missing "${packages[@]}"
echo "Packages for building: installed."
