#!/usr/bin/env bash
# A game of two discs changed in PCSX-Reloaded with its window, as a player changes it: the
# program of disc 1 waits for the drive's lid to open and close, then reads a file only disc 2
# holds. Run CD boots the playlist; then Esc (the host closes the drive), Emulator > Continue
# (Ctrl+C; the host opens the drive again and the plug-in shows the playlist's disc window),
# Down and Enter pick disc 2, and F9 (the host's lid key) lets the game see the lid. With
# --chooser, "autorun" is empty: the chooser at Run CD takes disc 1's sheet, and the chooser at
# Continue disc 2's, its path typed in. With --cancel, Escape in the disc window keeps disc 1 and the
# game goes on running. With --pbp MAKE_PBP the two discs are one PBP (written by the tests'
# writer) in place of the playlist. Screenshots of each step are left in WORK/shots.
#   disc_change.sh --pcsxr PCSXR --plugin LIB --spu LIB --work DIR --builder DISC_BUILDER
#                  --cc MIPS_CC --objcopy MIPS_OBJCOPY --xorriso XORRISO [--chooser|--cancel|--pbp MAKE_PBP]
#                  [--timeout SECONDS]
set -uo pipefail

pcsxr="" plugin="" spu="" work="" builder="" cc="" objcopy="" xorriso="" timeout=60 mode=autorun make_pbp=""
while (($#)); do
  case "$1" in
    --chooser) mode=chooser; shift; continue ;;
    --cancel) mode=cancel; shift; continue ;;
    --pbp) make_pbp="$2" ;;
    --pcsxr) pcsxr="$2" ;;
    --plugin) plugin="$2" ;;
    --spu) spu="$2" ;;
    --work) work="$2" ;;
    --builder) builder="$2" ;;
    --cc) cc="$2" ;;
    --objcopy) objcopy="$2" ;;
    --xorriso) xorriso="$2" ;;
    --timeout) timeout="$2" ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
[[ -x "$pcsxr" && -f "$plugin" && -f "$spu" && -n "$work" && -x "$builder" ]] || {
  echo "usage: see the head of $0" >&2; exit 2; }
command -v xdotool >/dev/null && command -v import >/dev/null || { echo "FAIL: xdotool and import are needed"; exit 1; }
src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$src/host_plugins.sh"

rm -rf "$work"
mkdir -p "$work/shots"
work="$(cd "$work" && pwd)"
plugin="$(readlink -f "$plugin")" spu="$(readlink -f "$spu")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The two discs: disc 1 boots the program that waits for the lid; disc 2 holds DISC2.TXT.
flags=(-march=r3000 -mabi=32 -EL -mno-abicalls -fno-pic -G0 -O2 -ffreestanding -fno-builtin -nostdlib
       -nostartfiles -static -no-pie -msoft-float -fno-stack-protector -Wall -Wextra -Werror
       -Wno-unused-function -Wl,--build-id=none -T "$src/program/program.ld")
for n in 1 2; do
  define=(); ((n == 1)) && define=(-DE2E_DISC_CHANGE)
  "$cc" "${flags[@]}" "${define[@]}" -o "$work/program$n.elf" "$src/program/crt0.S" "$src/program/main.c" &&
    "$objcopy" -O binary "$work/program$n.elf" "$work/program$n.bin" &&
    "$builder" files "$work/program$n.bin" "$work/files$n" >/dev/null || { echo "FAIL: disc $n not built"; exit 1; }
  ((n == 2)) && printf 'THE SECOND DISC OF SAGA' >"$work/files2/DISC2.TXT"
  "$xorriso" -as mkisofs -quiet --norock -V "SAGA$n" -sysid PLAYSTATION -o "$work/disc$n.iso" "$work/files$n" \
    2>"$work/xorriso$n.log" || { cat "$work/xorriso$n.log"; echo "FAIL: disc $n not built"; exit 1; }
  "$builder" images "$work/disc$n.iso" "$work/images$n" >/dev/null || { echo "FAIL: disc $n not built"; exit 1; }
done
playlist="$work/Saga.m3u"
printf '#EXTM3U\nimages1/cue/disc.cue\nimages2/cue/disc.cue\n' >"$playlist"
if [[ -n "$make_pbp" ]]; then
  playlist="$work/Saga.pbp"
  bash "$src/pbp_of_cues.sh" "$make_pbp" "$playlist" "$work/images1/cue/disc.cue" "$work/images2/cue/disc.cue" ||
    { echo "FAIL: the PBP of the two discs not written"; exit 1; }
fi

trap host_cleanup EXIT
start_xvfb "$work" 1024x768x24
export DISPLAY="$host_display"

dir="$work/host"
host_folder "$dir" "$spu" "$plugin"
mkdir -p "$dir/home/.pcsxr/sstates"
settings="$dir/kestrum.settings"
if [[ "$mode" == chooser ]]; then printf 'lastrun=%s\n' "$work/images1/cue/disc.cue" >"$settings"; else printf 'autorun=%s\n' "$playlist" >"$settings"; fi

(cd "$dir" && exec env HOME="$dir/home" MESA_SHADER_CACHE_DISABLE=true SDL_AUDIODRIVER=dummy \
    KESTRUM_E2E_SPU_CDDA="$dir/cdda.raw" KESTRUMCDR_SETTINGS="$settings" \
    stdbuf -oL -eL "$pcsxr" -psxout) >"$work/output.log" 2>&1 &
host_pid=$!

# A window of that name, waited for as long as a loaded machine may take to show it; the
# search is made again until then, as one that meets a window going away (BadWindow) ends
# without an answer.
find_window() {
  local started=$SECONDS found=""
  while ((SECONDS - started < 60)); do
    found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)"
    [[ -n "$found" ]] && break
    sleep 0.1
  done
  echo "$found"
}
shot() { import -window root "$work/shots/$1.png" 2>/dev/null || true; }
alive() {
  kill -0 "$host_pid" 2>/dev/null && return 0
  wait "$host_pid"
  fail "the host ended (status $?) $1"
  tail -n 20 "$work/output.log"
  exit 1
}
# wait_line TEXT SECONDS: until the program has printed " * TEXT".
wait_line() {
  local started=$SECONDS
  while ((SECONDS - started < $2)); do
    alive "waiting for $1"
    grep -qaF " * $1" "$work/output.log" && return 0
    sleep 0.2
  done
  return 1
}
give_up() { fail "$1"; shot "failed"; tail -n 30 "$work/output.log"; echo "logs and screenshots in $work"; exit 1; }

main_window="$(find_window '^PCSXR$')"
[[ -n "$main_window" ]] || give_up "the host's window did not appear"
shot 0-host
xdotool windowfocus --sync "$main_window" key ctrl+o  # File > Run CD
if [[ "$mode" == chooser ]]; then
  chooser="$(find_window '^Choose an image to run$')"
  [[ -n "$chooser" ]] || give_up "no chooser at Run CD"
  sleep 0.5
  shot 1-chooser
  xdotool windowfocus --sync "$chooser" key Return  # disc 1, its start file
fi
wait_line "E2E LID WAIT" "$timeout" || give_up "the program of disc 1 did not start"
sleep 1
shot 2-running
game="$(find_window '^PCSXR$')"
[[ -n "$game" ]] || give_up "no game window"
# Esc until the game's window is gone (a key pressed while the host is busy may be missed),
# then the host's window is back: a window of its name other than the game's.
main_window="" started=$SECONDS
while ((SECONDS - started < timeout)) && [[ -z "$main_window" ]]; do
  alive "after Esc"
  shown="$(xdotool search --onlyvisible --name '^PCSXR$' 2>/dev/null)"
  if grep -qx "$game" <<<"$shown"; then
    xdotool windowfocus --sync "$game" key Escape 2>/dev/null
    for _ in $(seq 20); do
      xdotool search --onlyvisible --name '^PCSXR$' 2>/dev/null | grep -qx "$game" || break
      sleep 0.1
    done
  else
    main_window="$(head -n1 <<<"$shown")"
    [[ -n "$main_window" ]] || sleep 0.2
  fi
done
[[ -n "$main_window" ]] || give_up "the host's window did not come back after Esc"
sleep 1
shot 3-paused
xdotool windowfocus --sync "$main_window" key ctrl+c  # Emulator > Continue
if [[ "$mode" == chooser ]]; then
  chooser="$(find_window '^Choose an image to run$')"
  [[ -n "$chooser" ]] || give_up "no chooser at Continue"
  sleep 0.5
  xdotool windowfocus --sync "$chooser" key ctrl+a BackSpace type "$work/images2/cue/disc.cue"
  shot 4-chooser
  xdotool key Return
else
  disc_window="$(find_window '^Choose the disc to play$')"
  [[ -n "$disc_window" ]] || give_up "no disc window at Continue"
  sleep 0.5
  shot 4-disc-window
  if [[ "$mode" == cancel ]]; then
    xdotool windowfocus --sync "$disc_window" key Escape
  else
    xdotool windowfocus --sync "$disc_window" key Down Return
  fi
fi
# The game runs again once the host's window has gone and the game's window is shown.
game="" started=$SECONDS
while ((SECONDS - started < timeout)); do
  alive "after the disc window"
  shown="$(xdotool search --onlyvisible --name '^PCSXR$' 2>/dev/null)"
  if ! grep -qx "$main_window" <<<"$shown"; then
    game="$(head -n1 <<<"$shown")"
    [[ -n "$game" ]] && break
  fi
  sleep 0.2
done
[[ -n "$game" ]] || give_up "no game window after Continue"
sleep 1
shot 5-continued
# The lid key (the host reads it only while the game runs, so a press may come too early):
# pressed until the game has seen the lid open; keeping the disc, a few times.
presses=0 started=$SECONDS
while ((SECONDS - started < timeout)); do
  alive "while the lid key was pressed"
  xdotool windowfocus --sync "$game" key F9 2>/dev/null
  presses=$((presses + 1))
  sleep 1
  if [[ "$mode" == cancel ]]; then ((presses < 5)) || break
  else grep -qaF " * E2E LID OPEN" "$work/output.log" && break
  fi
done
if [[ "$mode" == cancel ]]; then
  # Disc 1 kept: no lid cycle, and the game goes on waiting for one.
  sleep 5
  alive "after Escape in the disc window"
  grep -qaF " * E2E LID OPEN" "$work/output.log" && fail "the lid opened though the disc was kept"
  grep -q "^disc=" "$settings" && fail "\"disc\" was stored though the disc was kept"
else
  wait_line "E2E END" "$timeout" || give_up "the program did not see the lid open and close"
  grep -qaF " * E2E DISC2 read: THE SECOND DISC OF SAGA" "$work/output.log" ||
    fail "the program did not read disc 2's file: $(grep -a 'E2E DISC2' "$work/output.log")"
  grep -qaF " * E2E END failures 0" "$work/output.log" || fail "the program reported failures"
  if [[ "$mode" == chooser ]]; then
    grep -qxF "lastrun=$work/images2/cue/disc.cue" "$settings" || fail "lastrun is not disc 2: $(cat "$settings")"
  else
    grep -q "^disc=2$" "$settings" || fail "\"disc\" is not 2 in the settings: $(cat "$settings")"
  fi
fi
shot 6-done
alive "at the end"
kill -INT "$host_pid" 2>/dev/null
for _ in $(seq 50); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
if ((failures)); then
  echo "$failures failure(s); logs and screenshots in $work"
  exit 1
fi
echo "PASS (screenshots in $work/shots)"
