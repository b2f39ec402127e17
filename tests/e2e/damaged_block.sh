#!/usr/bin/env bash
# PCSX-Reloaded reading a disc with damaged blocks, a person at the display: the first read
# that fails shows one message box naming the file, the place on the disc and the reason
# (screenshot taken), the host goes on once it is closed, and every damaged block is one line
# on standard error however often the host reads it. Two runs of the disc compressed into .ez:
#   first: block 0 damaged (the host's first reads fail: it cannot boot);
#   play:  two blocks damaged that the test program reads while it runs.
#   damaged_block.sh TOOL IMAGES WORK --pcsxr PCSXR --plugin LIB --spu LIB [--timeout SECONDS]
set -uo pipefail
tool="$1" images="$2" work="$3"
shift 3
pcsxr="" plugin="" spu="" timeout=60
while (($#)); do
  case "$1" in
    --pcsxr) pcsxr="$2" ;;
    --plugin) plugin="$2" ;;
    --spu) spu="$2" ;;
    --timeout) timeout="$2" ;;
    *) shift 2; continue ;;  # the boot tests' other arguments do not apply
  esac
  shift 2
done
[[ -x "$tool" && -x "$pcsxr" && -f "$plugin" && -f "$spu" ]] || { echo "usage: see the head of $0" >&2; exit 2; }
command -v xdotool >/dev/null && command -v import >/dev/null || { echo "FAIL: xdotool and import are needed"; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/host_plugins.sh"

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
plugin="$(readlink -f "$plugin")" spu="$(readlink -f "$spu")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
trap host_cleanup EXIT

start_xvfb "$work" 1024x768x24
export DISPLAY="$host_display"

# damage FILE BLOCK...: overwrites the middle of each block's compressed bytes (the index holds
# one little-endian 32-bit offset per block, then the end of the last).
damage() {
  python3 - "$@" <<'PY'
import struct, sys
data, blocks = sys.argv[1], [int(b) for b in sys.argv[2:]]
raw = open(data + ".index", "rb").read()
offsets = struct.unpack("<%dI" % (len(raw) // 4), raw)
with open(data, "r+b") as f:
    for b in blocks:
        start, end = offsets[b], offsets[b + 1]
        middle = (start + end) // 2
        f.seek(middle)
        f.write(bytes((x ^ 0x5A) for x in f.read(min(64, end - middle))[::-1]))
PY
}

# run NAME ENDS BLOCK...: one boot of the disc with those blocks damaged; leaves
# NAME/output.log and NAME/box.png. ENDS=1: the host may end by itself (with -nogui it ends
# when it finds no PlayStation disc), never by a signal.
run() {
  local name="$1" ends="$2"
  shift 2
  local dir="$work/$name"
  mkdir -p "$dir/image"
  cp "$images/cue/disc.bin" "$images/cue/disc.cue" "$dir/image/"
  "$tool" compress --format ez "$dir/image/disc.bin" >/dev/null || { fail "$name: compress failed"; return; }
  rm "$dir/image/disc.bin"
  damage "$dir/image/disc.bin.ez" "$@"
  host_folder "$dir" "$spu" "$plugin"
  # The sheet names disc.bin: the plug-in finds disc.bin.ez in its place.
  printf 'autorun=%s\n' "$dir/image/disc.cue" >"$dir/kestrum.settings"
  # A person's run: no KESTRUMCDR_HEADLESS, so the plug-in may show its message boxes.
  (cd "$dir" && exec env HOME="$dir/home" MESA_SHADER_CACHE_DISABLE=true SDL_AUDIODRIVER=dummy \
      KESTRUM_E2E_SPU_CDDA="$dir/cdda.raw" KESTRUMCDR_SETTINGS="$dir/kestrum.settings" \
      stdbuf -oL -eL "$pcsxr" -nogui -psxout -runcd) >"$dir/output.log" 2>&1 &
  host_pid=$!

  local box
  box="$(timeout 30 xdotool search --sync --onlyvisible --name '^KestrumCDR$' 2>/dev/null | head -n1)"
  if [[ -z "$box" ]]; then
    fail "$name: no message box at the first read that failed"
  else
    sleep 0.5
    import -window root "$dir/box.png" 2>/dev/null || fail "$name: no screenshot"
    xdotool windowfocus --sync "$box" key Return
  fi
  # The host goes on: to the end of the test program, or (damaged first block) to its own
  # error; no second box comes.
  local started=$SECONDS second=""
  while ((SECONDS - started < timeout)); do
    kill -0 "$host_pid" 2>/dev/null || break
    grep -q '^ \* E2E END' "$dir/output.log" && break
    second="$(xdotool search --onlyvisible --name '^KestrumCDR$' 2>/dev/null | head -n1)"
    [[ -n "$second" ]] && { fail "$name: a second message box"; import -window root "$dir/second.png"; break; }
    sleep 0.3
  done
  sleep 1
  if ! kill -0 "$host_pid" 2>/dev/null; then
    wait "$host_pid"
    local status=$?
    # 128 + N: ended by signal N (139 a crash).
    if ((!ends || (status > 128 && status < 160))); then fail "$name: the host ended (status $status)"; fi
  fi
  import -window root "$dir/after.png" 2>/dev/null
  kill -INT "$host_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$host_pid" 2>/dev/null
  wait "$host_pid" 2>/dev/null
  host_pid=""
  grep -a 'KestrumCDR: Cannot read the disc at' "$dir/output.log" >"$dir/lines.txt"
  echo "--- $name:"
  cat "$dir/lines.txt"
  local lines places
  lines=$(wc -l <"$dir/lines.txt")
  places=$(sed 's/ (track.*//' "$dir/lines.txt" | sort -u | wc -l)
  ((lines == $# && places == $#)) || fail "$name: $lines lines for $# damaged blocks (one each expected)"
  grep -q "disc.bin.ez" "$dir/lines.txt" || fail "$name: the lines do not name the file"
}

# Blocks of 100 sectors: block 0 holds the disc's first sectors, block 3 the last of track 1
# (00:06:74) and the first of track 2, block 49 the first of track 3 (01:08:00).
run first 1 0
run play 0 3 49
grep -q '^ \* E2E END' "$work/play/output.log" || fail "play: the test program did not finish"

if ((failures)); then
  echo "$failures failure(s); logs and screenshots in $work"
  exit 1
fi
echo "PASS (screenshots in $work/first/box.png and $work/play/box.png)"
