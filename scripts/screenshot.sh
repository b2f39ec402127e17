#!/usr/bin/env bash
# Takes a screenshot of the configuration window on a virtual display (Xvfb) and writes it
# to docs/configuration-window.png (or the file given as $1). Builds what it needs first.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/docs/configuration-window.png}"
build="$here/build"
for tool in Xvfb xdotool import cmake; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" --target cdrkestrum kestrum_test_host >/dev/null

work="$(mktemp -d)"
xvfb_pid=""
host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to fd 3 once it accepts connections.
# -noreset: a server that resets when its last client leaves refuses whoever connects meanwhile.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$work/display")"

# Settings that show every kind of widget in use.
cat >"$work/settings.ini" <<SETTINGS
volume=75
repeat=repeatAll
cachesize=28480
cachemode=new
subenable=1
autorun=/home/player/games/Example Game (Europe)/Example Game (Europe).cue
SETTINGS
unset KESTRUMCDR_HEADLESS
KESTRUMCDR_SETTINGS="$work/settings.ini" "$build/tests/ui/kestrum_test_host" "$build/libcdrkestrum.so" configure \
  >/dev/null &
host_pid=$!

window="$(timeout 20 xdotool search --sync --onlyvisible --name '^cdrKestrum Configuration$' | head -1)"
[ -n "$window" ] || { echo "the configuration window did not appear" >&2; exit 1; }
sleep 0.5  # let it draw
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
xdotool windowfocus --sync "$window" key Escape  # closes the window like its close button
timeout 10 tail --pid="$host_pid" -f /dev/null || true
host_pid=""
echo "Wrote $out"
