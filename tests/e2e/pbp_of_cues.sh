#!/usr/bin/env bash
# A PBP of the discs of single-file cue sheets (one disc each, in order), written by the tests'
# own writer: each disc's image and its tracks' INDEX 01 as the sheet gives them.
#   pbp_of_cues.sh MAKE_PBP OUT.pbp SHEET.cue...
set -euo pipefail
make_pbp="$1" out="$2"
shift 2
args=()
n=0
for sheet in "$@"; do
  n=$((n + 1))
  starts="$(python3 - "$sheet" <<'PY'
import re, sys
starts, audio = [], False
for line in open(sys.argv[1]):
    words = line.split()
    if words[:1] == ["TRACK"]:
        audio = words[2] == "AUDIO"
    elif words[:2] == ["INDEX", "01"]:
        m, s, f = map(int, words[2].split(":"))
        starts.append(("a" if audio else "d") + str((m * 60 + s) * 75 + f))
print(",".join(starts))
PY
)"
  image="$(dirname "$sheet")/$(sed -n 's/^FILE "\(.*\)" BINARY.*/\1/p' "$sheet" | head -n1)"
  args+=(--disc "SLUS_0099$n" "$image" "$starts")
done
"$make_pbp" "$out" "${args[@]}"
