#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and shows it at work.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build"
bash "$here/scripts/demo.sh" "$here/build"
