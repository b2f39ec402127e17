#!/usr/bin/env bash
# Installs the Debian package as a user does (apt-get install ./file.deb), then boots the
# disc in PCSX-Reloaded run as a user runs it: the host finds the plug-in in its own plug-in
# folders and nowhere else. The package is removed again afterwards, unless it was already
# installed before. Installing needs root (CI runs as root); without it the test is skipped.
#   installed_boot.sh DEB_DIR BOOT_TEST_ARGS...
set -uo pipefail
deb_dir="$1"
shift
if [[ "$(id -u)" -ne 0 ]]; then
  echo "SKIPPED: installing a package needs root"
  exit 77
fi
debs=("$deb_dir"/kestrumcdr_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "FAIL: not one package in $deb_dir"; exit 1; }
deb="$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")"
version="$(dpkg-deb -f "$deb" Version)"

installed_before=0
dpkg-query -W -f='${Status}' kestrumcdr 2>/dev/null | grep -q 'install ok installed' && installed_before=1
remove() {
  ((installed_before)) && return
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=900 kestrumcdr >/dev/null 2>&1
}
trap remove EXIT
if ! log="$(DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall --no-install-recommends \
              -o DPkg::Lock::Timeout=900 "$deb" 2>&1)"; then
  echo "$log"; echo "FAIL: apt-get install $deb failed"; exit 1
fi
[[ "$(dpkg-query -W -f='${Version}' kestrumcdr)" == "$version" ]] || { echo "FAIL: version $version is not installed"; exit 1; }

# Where the package put the plug-in: it must be where the host's own plug-ins are.
plugin="$(dpkg -L kestrumcdr | grep '/libcdrkestrum\.so$')"
host_folder="$(dpkg -L pcsxr | grep -m1 '/psemu$')"
[[ "$plugin" == "$host_folder/libcdrkestrum.so" ]] || {
  echo "FAIL: the plug-in is at '$plugin', the host's plug-ins are in $host_folder"; exit 1; }
tool="$(dpkg -L kestrumcdr | grep '/bin/kestrum$')"
[[ "$("$tool" --version)" == "kestrum $version" ]] || { echo "FAIL: the installed $tool does not say $version"; exit 1; }

bash "$(dirname "$0")/boot_test.sh" --host-folders --plugin "$plugin" "$@"
status=$?
remove
trap - EXIT
if ((!installed_before)) && [[ -e "$plugin" ]]; then
  echo "FAIL: $plugin is still there after removing the package"; exit 1
fi
exit $status
