#!/usr/bin/env bash
# PCSX-Reloaded with its window, driven as a person drives it: Configuration > CD-ROM... opens
# the plug-in's configuration window (the host loads the plug-in for it and unloads it after),
# OK closes it; twice. Then File > Run CD boots the disc through the plug-in. The host must
# still be running after each step and the test program must print the E2E lines of FILE.
# Screenshots of each step are left in DIR/shots.
#   configure_then_boot.sh --pcsxr PCSXR --plugin LIB --spu LIB --work DIR --expected FILE
#                          --image IMAGE [--timeout SECONDS]
set -uo pipefail

pcsxr="" plugin="" spu="" work="" expected="" image="" timeout=60
while (($#)); do
  case "$1" in
    --pcsxr) pcsxr="$2" ;;
    --plugin) plugin="$2" ;;
    --spu) spu="$2" ;;
    --work) work="$2" ;;
    --expected) expected="$2" ;;
    --image) image="$2" ;;
    --timeout) timeout="$2" ;;
    *) shift 2; continue ;;  # the boot tests' other arguments do not apply
  esac
  shift 2
done
[[ -x "$pcsxr" && -f "$plugin" && -f "$spu" && -n "$work" && -f "$expected" && -f "$image" ]] || {
  echo "usage: see the head of $0" >&2; exit 2; }
command -v xdotool >/dev/null && command -v import >/dev/null || { echo "FAIL: xdotool and import are needed"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/host_plugins.sh"

rm -rf "$work"
mkdir -p "$work/shots"
work="$(cd "$work" && pwd)"
plugin="$(readlink -f "$plugin")" spu="$(readlink -f "$spu")" expected="$(readlink -f "$expected")"
image="$(readlink -f "$image")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
trap host_cleanup EXIT

start_xvfb "$work" 1024x768x24
export DISPLAY="$host_display"

dir="$work/host"
host_folder "$dir" "$spu" "$plugin"
printf 'autorun=%s\n' "$image" >"$dir/kestrum.settings"

# A person's run: the host's window, no -nogui; the plug-in may show its windows.
(cd "$dir" && exec env HOME="$dir/home" MESA_SHADER_CACHE_DISABLE=true SDL_AUDIODRIVER=dummy \
    KESTRUM_E2E_SPU_CDDA="$dir/cdda.raw" KESTRUMCDR_SETTINGS="$dir/kestrum.settings" \
    stdbuf -oL -eL "$pcsxr" -psxout) >"$work/output.log" 2>&1 &
host_pid=$!

# find_window TITLE: the id of the visible window of that title, waiting up to 10 s.
find_window() { timeout 10 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1; }
window_gone() {
  for _ in $(seq 100); do
    [[ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]] && return 0
    sleep 0.05
  done
  return 1
}
shot() { import -window root "$work/shots/$1.png" 2>/dev/null || fail "no screenshot $1"; }
alive() {
  kill -0 "$host_pid" 2>/dev/null && return 0
  wait "$host_pid"
  fail "the host ended (status $?) $1"
  tail -n 20 "$work/output.log"
  echo "$failures failure(s); logs in $work"
  exit 1
}

main_window="$(find_window '^PCSXR$')"
[[ -n "$main_window" ]] || { fail "the host's window did not appear"; exit 1; }
shot 0-host
for round in 1 2; do
  # Configuration is the third menu of the bar; CD-ROM... its fourth item.
  xdotool windowfocus --sync "$main_window" key --delay 100 F10 Right Right Down Down Down Down
  sleep 0.3
  shot "$round-menu"
  xdotool key Return
  configuration="$(find_window '^cdrKestrum Configuration$')"
  [[ -n "$configuration" ]] || { fail "round $round: the configuration window did not appear"; shot "$round-missing"; break; }
  sleep 0.5
  shot "$round-configuration"
  # OK is the window's return button.
  xdotool windowfocus --sync "$configuration" key Return
  window_gone '^cdrKestrum Configuration$' || fail "round $round: OK did not close the configuration window"
  sleep 1
  alive "after the configuration window of round $round"
  shot "$round-closed"
done

# File > Run CD (its accelerator).
xdotool windowfocus --sync "$main_window" key ctrl+o
started=$SECONDS
finished=0
while ((SECONDS - started < timeout)); do
  alive "while booting the disc"
  if grep -q '^ \* E2E END' "$work/output.log"; then finished=1; break; fi
  sleep 0.2
done
shot 3-booted
alive "after the boot"
((finished)) || fail "the test program did not finish within $timeout s"
grep -a '^ \* E2E ' "$work/output.log" | sed 's/^ \* //' | grep -v '^E2E INFO' >"$work/lines.txt"
diff -u "$expected" "$work/lines.txt" || fail "the test program's output differs from what the disc holds"
grep -qF "CDInterface::open($image)" "$work/output.log" || fail "the plug-in did not report opening $image"

kill -INT "$host_pid" 2>/dev/null
for _ in $(seq 50); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
if ((failures)); then
  echo "$failures failure(s); logs and screenshots in $work"
  exit 1
fi
echo "PASS (screenshots in $work/shots)"
