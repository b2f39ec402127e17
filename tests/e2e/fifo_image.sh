#!/usr/bin/env bash
# PCSX-Reloaded given a FIFO as its image: the plug-in must report the error at once and the
# host must keep control (end by itself, or at SIGINT as usual), never hang in the open.
#   fifo_image.sh --pcsxr PCSXR --plugin LIB --spu LIB --work DIR [--timeout SECONDS]
set -uo pipefail

pcsxr="" plugin="" spu="" work="" timeout=30
while (($#)); do
  case "$1" in
    --pcsxr) pcsxr="$2" ;;
    --plugin) plugin="$2" ;;
    --spu) spu="$2" ;;
    --work) work="$2" ;;
    --timeout) timeout="$2" ;;
    *) shift 2; continue ;;  # the boot tests' other arguments do not apply
  esac
  shift 2
done
[[ -x "$pcsxr" && -f "$plugin" && -f "$spu" && -n "$work" ]] || { echo "usage: see the head of $0" >&2; exit 2; }

source "$(dirname "${BASH_SOURCE[0]}")/host_plugins.sh"

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
plugin="$(readlink -f "$plugin")" spu="$(readlink -f "$spu")"
cleanup() {
  host_cleanup
  # Whatever happened, nothing may stay blocked on the FIFO.
  [[ -p "$work/disc.bin" ]] && { exec 9<>"$work/disc.bin"; exec 9>&-; }
}
trap cleanup EXIT

start_xvfb "$work" 640x480x24

dir="$work/host"
host_folder "$dir" "$spu" "$plugin"
mkfifo "$work/disc.bin"
printf 'autorun=%s\n' "$work/disc.bin" >"$dir/kestrum.settings"

started=$SECONDS
(cd "$dir" && exec env HOME="$dir/home" DISPLAY="$host_display" MESA_SHADER_CACHE_DISABLE=true \
    SDL_AUDIODRIVER=dummy KESTRUM_E2E_SPU_CDDA="$dir/cdda.raw" \
    KESTRUMCDR_SETTINGS="$dir/kestrum.settings" KESTRUMCDR_HEADLESS=1 \
    stdbuf -oL -eL "$pcsxr" -nogui -psxout -runcd) >"$work/output.log" 2>&1 &
host_pid=$!
reported=0
while kill -0 "$host_pid" 2>/dev/null && ((SECONDS - started < timeout)); do
  grep -q 'is a FIFO (named pipe), not a regular file' "$work/output.log" && { reported=1; break; }
  sleep 0.2
done
grep -q 'is a FIFO (named pipe), not a regular file' "$work/output.log" && reported=1
# Still running: the host must answer SIGINT as usual (it closes its plug-ins and ends).
ended_alone=1
if kill -0 "$host_pid" 2>/dev/null; then
  ended_alone=0
  sleep 1
  kill -INT "$host_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
fi
hung=0
if kill -0 "$host_pid" 2>/dev/null; then
  hung=1
  kill -KILL "$host_pid" 2>/dev/null
fi
wait "$host_pid" 2>/dev/null
status=$?
host_pid=""
echo "--- host output:"
cat "$work/output.log"
echo "--- host status $status after $((SECONDS - started)) s (ended by itself: $ended_alone)"
failures=0
((reported)) || { echo "FAIL: the plug-in did not report the FIFO within $timeout s"; failures=1; }
grep -qF "Cannot open file: $work/disc.bin" "$work/output.log" ||
  { echo "FAIL: the message does not name the image"; failures=1; }
((hung)) && { echo "FAIL: the host did not end after SIGINT: it hangs"; failures=1; }
((failures)) && exit 1
echo "PASS"
