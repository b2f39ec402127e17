#!/usr/bin/env bash
# Boots the test disc in PCSX-Reloaded under a private X server and checks what the test
# program prints against what the disc holds.
#
#   boot_test.sh --pcsxr PCSXR --plugin LIB --spu LIB --work DIR --expected FILE
#                [--image IMAGE] [--reference IMAGE] [--cdda-check COMMAND] [--timeout SECONDS]
#                [--settings KEY=VALUE]... [--host-folders]
#
# --image boots IMAGE through the plug-in LIB (its setting "autorun", and each --settings
# line besides, such as subenable=1 for subchannel reading); --reference boots
# IMAGE with the host's built-in image reader (-cdfile). Each run must print exactly the
# E2E lines of FILE ("E2E INFO" lines aside); when both are given the two runs must also
# print the same lines. Every run has a hard timeout and is then ended (SIGINT, SIGKILL).
# The host gets a silent sound plug-in (--spu) that records the CD audio the host hands it;
# the host reads that audio through the plug-in (CDRplay, then CDRreadCDDA sector by sector).
# COMMAND, given the recording as its last argument, checks it after a plug-in run.
# --host-folders runs the host as a user runs it: no plug-in folder of the test's own; the
# host finds its plug-ins, LIB among them, in the folders it scans (LIB must lie in one, as
# an installed plug-in does) and links them into its default ~/.pcsxr/plugins. Only the
# sound plug-in is put there by hand, as a user adds a plug-in of their own.
set -uo pipefail

pcsxr="" plugin="" spu="" cdda_check="" work="" expected="" image="" reference="" timeout=60 settings=""
host_folders=0
while (($#)); do
  case "$1" in
    --host-folders) host_folders=1; shift; continue ;;
    --pcsxr) pcsxr="$2" ;;
    --plugin) plugin="$2" ;;
    --spu) spu="$2" ;;
    --cdda-check) cdda_check="$2" ;;
    --work) work="$2" ;;
    --expected) expected="$2" ;;
    --image) image="$2" ;;
    --reference) reference="$2" ;;
    --timeout) timeout="$2" ;;
    --settings) settings+="$2"$'\n' ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
[[ -x "$pcsxr" && -f "$expected" && -f "$spu" && -n "$work" && ( -n "$image" || -n "$reference" ) ]] || {
  echo "usage: see the head of $0" >&2; exit 2; }
[[ -z "$image" || -f "$plugin" ]] || { echo "plug-in $plugin not found" >&2; exit 2; }

# The host's own video, pad and serial plug-ins; never its CD-ROM plug-in.
source "$(dirname "${BASH_SOURCE[0]}")/host_plugins.sh"

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
# The host runs in a folder of its own: every path given is made absolute.
absolute() { [[ -z "$1" || "$1" == /* ]] && echo "$1" || echo "$PWD/$1"; }
plugin="$(absolute "$plugin")" expected="$(absolute "$expected")" spu="$(absolute "$spu")"
image="$(absolute "$image")" reference="$(absolute "$reference")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

trap host_cleanup EXIT

start_xvfb "$work" 640x480x24

# run_host NAME (plugin|reference) IMAGE: one boot; leaves NAME/output.log, NAME/lines.txt.
run_host() {
  local name="$1" how="$2" img="$3"
  local dir="$work/$name"
  local plugins_dir="$dir/plugins/" cdr_name=libKestrumCDR-e2e.so
  mkdir -p "$dir/home/.pcsxr/plugins"
  if ((host_folders)); then
    plugins_dir="$dir/home/.pcsxr/plugins/"
    cdr_name="$(basename "$plugin")"
    ln -s "$spu" "$plugins_dir/libKestrumSilentSPU-e2e.so"
    write_host_config "$dir" "$plugins_dir" "$cdr_name"
  else
    # The host wants its CD-ROM plug-in file present even when it reads the image itself.
    host_folder "$dir" "$spu" "$(readlink -f "${plugin:-/dev/null}")"
  fi
  # The plug-in's settings: the image to serve. The host loads the plug-in even when it reads
  # the image itself (at exit); it then finds no settings file.
  [[ "$how" == plugin ]] && printf 'autorun=%s\n%s' "$img" "$settings" >"$dir/kestrum.settings"
  local args=(-nogui -psxout -runcd)
  [[ "$how" == reference ]] && args=(-nogui -psxout -cdfile "$img")

  # Where the host plays CD audio itself, the plug-in's own player is captured by SDL's disk
  # driver: it must not sound too.
  local own_audio=(SDL_AUDIODRIVER=dummy)
  [[ "$how" == plugin && -n "$cdda_check" ]] &&
    own_audio=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/own-audio.raw")

  local started=$SECONDS
  (cd "$dir" && exec env HOME="$dir/home" DISPLAY="$host_display" MESA_SHADER_CACHE_DISABLE=true \
      "${own_audio[@]}" KESTRUM_E2E_SPU_CDDA="$dir/cdda.raw" \
      KESTRUMCDR_SETTINGS="$dir/kestrum.settings" KESTRUMCDR_HEADLESS=1 \
      stdbuf -oL -eL "$pcsxr" "${args[@]}") >"$dir/output.log" 2>&1 &
  host_pid=$!
  local mapped=0 finished=0
  while kill -0 "$host_pid" 2>/dev/null; do
    if ((!mapped)) && grep -q '^ \* E2E BEGIN' "$dir/output.log"; then
      cp "/proc/$host_pid/maps" "$dir/maps" 2>/dev/null && mapped=1
    fi
    if grep -q '^ \* E2E END' "$dir/output.log"; then finished=1; break; fi
    ((SECONDS - started >= timeout)) && break
    sleep 0.2
  done
  # SIGINT ends the host cleanly (it closes its plug-ins); it ignores SIGTERM.
  kill -INT "$host_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$host_pid" 2>/dev/null; then
    fail "$name: the host did not end after SIGINT; killed"
    kill -KILL "$host_pid" 2>/dev/null
  fi
  wait "$host_pid" 2>/dev/null
  local status=$?
  host_pid=""
  echo "$name: ended with status $status after $((SECONDS - started)) s"
  ((status == 0 || status == 137)) || fail "$name: the host ended with status $status"

  grep -a '^ \* E2E ' "$dir/output.log" | sed 's/^ \* //' | grep -v '^E2E INFO' >"$dir/lines.txt"
  if ((!finished)); then
    fail "$name: the test program did not finish (the host ended, or $timeout s passed)"
    tail -n 40 "$dir/output.log"
  fi
  if ((mapped)); then
    grep -q 'libDFCdrom' "$dir/maps" && fail "$name: the host's own CD-ROM plug-in was loaded"
    if [[ "$how" == plugin ]]; then
      grep -qF "$(readlink -f "$plugin")" "$dir/maps" || fail "$name: the plug-in is not loaded in the host"
    fi
  elif ((finished)); then
    fail "$name: could not see which libraries the host had loaded"
  fi
  if ((host_folders)) && [[ "$(readlink "$dir/home/.pcsxr/plugins/$cdr_name")" != "$plugin" ]]; then
    fail "$name: the host did not list $plugin among its plug-ins (~/.pcsxr/plugins/$cdr_name)"
  fi
  if [[ "$how" == plugin ]] && ! grep -qF "CDInterface::open($img)" "$dir/output.log"; then
    fail "$name: the plug-in did not report opening $img"
  fi
  if [[ "$how" == plugin && -n "$cdda_check" ]]; then
    if [[ ! -f "$dir/cdda.raw" ]]; then
      fail "$name: no CD audio reached the host's sound plug-in"
    elif ! $cdda_check "$dir/cdda.raw"; then
      fail "$name: the CD audio the host played is not the audio track's"
    fi
    if [[ -f "$dir/own-audio.raw" ]] && [[ -n "$(tr -d '\0' <"$dir/own-audio.raw" | head -c 1)" ]]; then
      fail "$name: the plug-in's own player sounded while the host played the CD audio itself"
    fi
  fi
  if ! diff -u "$expected" "$dir/lines.txt" >"$dir/diff.txt"; then
    fail "$name: the test program's output differs from what the disc holds"
    cat "$dir/diff.txt"
  fi
}

if [[ -n "$reference" ]]; then run_host reference reference "$reference"; fi
if [[ -n "$image" ]]; then run_host plugin plugin "$image"; fi
if [[ -n "$image" && -n "$reference" ]]; then
  if ! diff -u "$work/reference/lines.txt" "$work/plugin/lines.txt"; then
    fail "the plug-in and the host's built-in reader disagree"
  fi
fi
for name in reference plugin; do
  [[ -f "$work/$name/lines.txt" ]] && { echo "--- $name:"; cat "$work/$name/lines.txt"; }
done
if ((failures)); then
  echo "$failures failure(s); logs in $work"
  exit 1
fi
echo "PASS"
