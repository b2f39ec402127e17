#!/usr/bin/env bash
# Shows the built plug-in at work: it loads like a host loads it and answers.
set -euo pipefail
build="${1:-build}"
lib="$build/libcdrkestrum.so"
echo "Plug-in: $lib"
python3 - "$lib" <<'PY'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.PSEgetLibName.restype = ctypes.c_char_p
print("PSEgetLibName    ->", lib.PSEgetLibName().decode())
print("PSEgetLibType    ->", lib.PSEgetLibType())
v = lib.PSEgetLibVersion()
print("PSEgetLibVersion -> %d (%d.%d.%d)" % (v, v >> 16, (v >> 8) & 0xFF, v & 0xFF))
PY
