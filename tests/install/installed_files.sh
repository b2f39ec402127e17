# Shared by the install and package checks: what an installation holds and where.
# Sourced; needs fail() from the sourcing script.

# The folder of the host's own plug-ins, found from the host's package: the plug-in belongs
# beside them (/usr/lib/<multiarch triplet>/psemu on Debian).
host_plugin_folder() {
  local d
  d="$(dpkg -L pcsxr 2>/dev/null | grep -m1 '/psemu$')"
  [[ -n "$d" ]] || d="$(dirname "$(ls /usr/lib/*/psemu/libpeopsxgl.so 2>/dev/null | head -n1)")"
  [[ "$d" == /usr/*/psemu ]] || { echo "FAIL: the host's plug-in folder was not found (pcsxr installed?)" >&2; exit 2; }
  echo "$d"
}

# expected_files PREFIX: every file an installation under PREFIX holds, with its mode, sorted.
expected_files() {
  local prefix="$1" plugin_folder
  plugin_folder="$(host_plugin_folder)"
  {
    echo "644 $prefix/${plugin_folder#/usr/}/libcdrkestrum.so"
    echo "755 $prefix/bin/kestrum"
    echo "644 $prefix/share/doc/kestrumcdr/COPYING"
    echo "644 $prefix/share/doc/kestrumcdr/README.md"
    echo "644 $prefix/share/doc/kestrumcdr/copyright"
  } | sort -k2
}

# library_version LIB: the version PSEgetLibVersion reports, as major.minor.patch. The plug-in
# is loaded as a host loads it, with no library path set and no settings file of the user's.
library_version() {
  env -u LD_LIBRARY_PATH KESTRUMCDR_HEADLESS=1 KESTRUMCDR_SETTINGS=/nonexistent/settings.ini \
    python3 - "$1" <<'PY'
import ctypes, sys
v = ctypes.CDLL(sys.argv[1]).PSEgetLibVersion()
print("%d.%d.%d" % (v >> 16, (v >> 8) & 0xFF, v & 0xFF))
PY
}
