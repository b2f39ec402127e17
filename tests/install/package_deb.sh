#!/usr/bin/env bash
# Makes the Debian package with CPack and checks it with dpkg-deb: its name, its control
# fields (the version the plug-in reports; a dependency on the package of every library the
# built files link; SDL2 only recommended) and its files, modes and stripped binaries.
#   package_deb.sh BUILD_DIR OUT_DIR
# OUT_DIR then holds the one package, for the test that installs it.
set -uo pipefail
build="$1" out="$2"
here="$(dirname "$0")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$here/installed_files.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rm -rf "$out"
mkdir -p "$out"
# Packaging builds nothing: the tests running beside this one load the built plug-in and run
# the built tool, which a relink (a build behind its sources, as after any commit) would
# replace under them. The files' inode and change time say whether they were written.
built_files() { stat -c '%n %i %Z' "$build/libcdrkestrum.so" "$build/kestrum"; }
before="$(built_files)"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAIL: cpack failed"; exit 1
fi
[[ "$(built_files)" == "$before" ]] || { fail "cpack rebuilt the build's files"; }
version="$(library_version "$build/libcdrkestrum.so")"
arch="$(dpkg --print-architecture)"
name="kestrumcdr_${version}_${arch}.deb"
found="$(cd "$work/cpack" && ls ./*.deb 2>/dev/null | sed 's|^\./||')"
[[ "$found" == "$name" ]] || { echo "FAIL: cpack made '$found', expected $name"; exit 1; }
deb="$out/$name"
mv "$work/cpack/$name" "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == kestrumcdr ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', the plug-in reports $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ -n "$(field Maintainer)" && -n "$(field Description)" ]] || fail "no Maintainer or Description"
echo "Depends: $(field Depends)"
echo "Recommends: $(field Recommends)"

# The Debian package of every library the built files link (and of SDL2), found from the
# files the dynamic loader would load, in one dpkg query. With /lib a link to /usr/lib, dpkg
# may have recorded a file under either folder: both are asked for.
ldconfig -p | awk -v arch="$(uname -m | tr _ -)" '/=>/ && (index($0, arch) || index($0, "(libc6)")) {
  print $1, $NF }' | sort -u -k1,1 >"$work/loader"
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
{ needed "$build/libcdrkestrum.so" | sed 's/^/libcdrkestrum.so /'; needed "$build/kestrum" | sed 's/^/kestrum /'
  echo "(SDL2) libSDL2-2.0.so.0"; } >"$work/needed"
: >"$work/paths"
while read -r binary so; do
  path="$(awk -v so="$so" '$1 == so { print $2 }' "$work/loader")"
  [[ -n "$path" ]] || { fail "$so, linked by $binary, is not known to the dynamic loader"; continue; }
  # The file the last link names, in the folder the loader knows.
  while [[ -L "$path" ]]; do
    target="$(readlink "$path")"
    [[ "$target" == /* ]] && path="$target" || path="$(dirname "$path")/$target"
  done
  path="${path#/usr}"
  echo "$binary $so $path" >>"$work/paths"
done <"$work/needed"
dpkg -S $(awk '{ print $3, "/usr" $3 }' "$work/paths") 2>/dev/null |
  awk -F': ' '{ sub(/:.*/, "", $1); sub(/^\/usr/, "", $2); print $1, $2 }' >"$work/owners"
depends=" $(field Depends | sed 's/([^)]*)//g; s/[,|]/ /g') "
sdl=""
while read -r binary so path; do
  package="$(awk -v p="$path" '$2 == p { print $1; exit }' "$work/owners")"
  if [[ -z "$package" ]]; then fail "no package holds $path ($so)"; continue; fi
  if [[ "$binary" == "(SDL2)" ]]; then sdl="$package"; continue; fi
  [[ "$depends" == *" $package "* ]] || fail "Depends lacks $package, whose $so $binary links"
done <"$work/paths"
[[ -n "$sdl" ]] || sdl=libsdl2-2.0-0
[[ "$depends" != *" $sdl "* ]] || fail "SDL2 ($sdl) is a dependency; it is loaded only for CD audio"
[[ " $(field Recommends | sed 's/([^)]*)//g; s/,/ /g') " == *" $sdl "* ]] || fail "Recommends lacks $sdl"
echo "checked $(grep -vc '^(SDL2)' "$work/paths") linked libraries against Depends:"
grep -v '^(SDL2)' "$work/paths" | while read -r binary so path; do
  echo "  $binary: $so in $(awk -v p="$path" '$2 == p { print $1; exit }' "$work/owners")"; done

# The files: the same set as an installation under /usr, owned by root.
dpkg-deb -c "$deb" >"$work/listing"
awk '$1 !~ /^d/ { print $1, $6 }' "$work/listing" | sed 's| \./| /|' | sort -k2 >"$work/files"
python3 - "$work/files" >"$work/found" <<'PY'
import stat, sys
for line in open(sys.argv[1]):
    mode, path = line.split()
    bits = sum(b for c, b in zip(mode[1:], (256, 128, 64, 32, 16, 8, 4, 2, 1)) if c != "-")
    print("%o %s" % (bits, path))
PY
diff -u <(expected_files /usr) "$work/found" || fail "the package's files or modes differ from an installation's"
awk '{ print $2 }' "$work/listing" | sort -u | grep -vx root/root && fail "files not owned by root/root"

# Stripped, and still the plug-in: extract and look.
dpkg-deb -x "$deb" "$work/root"
plugin_folder="$(host_plugin_folder)"
lib="$work/root$plugin_folder/libcdrkestrum.so"
for f in "$lib" "$work/root/usr/bin/kestrum"; do
  readelf -S "$f" | grep '\.debug_info' >/dev/null && fail "$(basename "$f") is not stripped"
done
[[ "$(library_version "$lib")" == "$version" ]] || fail "the packaged plug-in reports another version"
dpkg-deb -I "$deb" md5sums >/dev/null 2>&1 || fail "no md5sums in the package"

echo "$name: $(stat -c %s "$deb") bytes"
((failures)) && { echo "$failures failure(s)"; exit 1; }
echo PASS
