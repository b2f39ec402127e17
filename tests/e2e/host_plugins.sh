# Sourced by the host runs: sets system_plugins to the folder of the host's own video, pad and
# serial plug-ins (PCSXR_PLUGIN_DIR, else where Debian's pcsxr keeps them), or exits with 2.
system_plugins="${PCSXR_PLUGIN_DIR:-}"
if [[ -z "$system_plugins" ]]; then
  for d in /usr/lib/*/psemu /usr/lib/games/psemu /usr/lib/psemu; do
    [[ -f "$d/libpeopsxgl.so" ]] && { system_plugins="$d"; break; }
  done
fi
[[ -f "$system_plugins/libpeopsxgl.so" ]] || { echo "the host's plug-ins were not found" >&2; exit 2; }
