#!/usr/bin/env bash
# Lays the files of the Windows zip out as a Windows build folder (i686/cdrkestrum.dll,
# x86_64/cdrkestrum.dll, x86_64/kestrum.exe), so that the Windows checks run on exactly what
# the zip ships. Usage: unpack_windows_zip.sh ZIP FOLDER
set -euo pipefail
zip="$1"; folder="$2"
rm -rf "$folder"
mkdir -p "$folder/unpacked" "$folder/i686" "$folder/x86_64"
unzip -q "$zip" -d "$folder/unpacked"
root="$(echo "$folder"/unpacked/*/)"
for file in 32-bit/cdrkestrum.dll 64-bit/cdrkestrum.dll kestrum.exe; do
  [ -f "$root/$file" ] || { echo "FAILED: the Windows zip has no $file" >&2; exit 1; }
done
mv "$root/32-bit/cdrkestrum.dll" "$folder/i686/"
mv "$root/64-bit/cdrkestrum.dll" "$root/kestrum.exe" "$folder/x86_64/"
rm -rf "$folder/unpacked"
