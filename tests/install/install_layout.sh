#!/usr/bin/env bash
# `cmake --install` puts the plug-in beside the host's own plug-ins (under the prefix), the
# tool into bin and the README and licence into the doc folder; the installed files work
# from there, without the build folder.
#   install_layout.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1" source="$2"
here="$(dirname "$0")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$here/installed_files.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# install_and_check NAME PREFIX [DESTDIR]: installs, then compares the files and tries them.
install_and_check() {
  local name="$1" prefix="$2" destdir="${3:-}"
  if ! DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"; fail "$name: cmake --install failed"; return
  fi
  local root="$destdir$prefix"
  (cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort | while read -r f; do
    echo "$(stat -c %a "$f") $prefix/$f"; done) >"$work/$name.found"
  if ! diff -u <(expected_files "$prefix") "$work/$name.found"; then
    fail "$name: the installed files or their modes differ from the expected"
    return
  fi
  local plugin_folder
  plugin_folder="$(host_plugin_folder)"
  local lib="$root/${plugin_folder#/usr/}/libcdrkestrum.so" tool="$root/bin/kestrum"
  # Nothing may point back into the build folder.
  if readelf -d "$lib" "$tool" | grep -E 'RPATH|RUNPATH'; then fail "$name: an installed file keeps a run path"; fi
  if grep -qF "$(cd "$build" && pwd)" <(readelf -d "$lib" "$tool"); then fail "$name: the build folder is named"; fi
  local version
  version="$(env -u LD_LIBRARY_PATH "$tool" --version)" || fail "$name: the installed kestrum does not run"
  [[ "$version" == "kestrum $project_version" ]] || fail "$name: kestrum --version says '$version', not $project_version"
  version="$(library_version "$lib")" ||
    fail "$name: the installed plug-in does not load"
  [[ "$version" == "$project_version" ]] || fail "$name: PSEgetLibVersion says $version, not $project_version"
  cmp -s "$source/README.md" "$root/share/doc/kestrumcdr/README.md" || fail "$name: README.md is not the source's"
  cmp -s "$source/COPYING" "$root/share/doc/kestrumcdr/COPYING" || fail "$name: COPYING is not the source's"
  echo "$name: $(wc -l <"$work/$name.found") files under $prefix"
}

project_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[[ -n "$project_version" ]] || { echo "FAIL: no project version in $build/CMakeCache.txt"; exit 1; }

# The prefixes a user gives: the system's (into a staging folder, as packages do), the
# local administrator's, and the user's own home without any staging folder.
install_and_check system /usr "$work/stage-usr"
install_and_check local /usr/local "$work/stage-local"
install_and_check home "$work/home/.local"

((failures)) && { echo "$failures failure(s)"; exit 1; }
echo PASS
