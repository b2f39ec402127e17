# Sourced by the host runs: sets system_plugins to the folder of the host's own video, pad and
# serial plug-ins (PCSXR_PLUGIN_DIR, else where Debian's pcsxr keeps them), or exits with 2.
system_plugins="${PCSXR_PLUGIN_DIR:-}"
if [[ -z "$system_plugins" ]]; then
  for d in /usr/lib/*/psemu /usr/lib/games/psemu /usr/lib/psemu; do
    [[ -f "$d/libpeopsxgl.so" ]] && { system_plugins="$d"; break; }
  done
fi
[[ -f "$system_plugins/libpeopsxgl.so" ]] || { echo "the host's plug-ins were not found" >&2; exit 2; }

# write_host_config DIR PLUGINS_DIR CDR_NAME: the host's settings in DIR/home/.pcsxr/pcsxr.cfg,
# HLE BIOS, the silent sound plug-in and the CD-ROM plug-in CDR_NAME from PLUGINS_DIR.
write_host_config() {
  local dir=$1 plugins_dir=$2 cdr_name=$3
  cat >"$dir/home/.pcsxr/pcsxr.cfg" <<CFG
Bios = HLE
BiosDir = $dir/home/
PluginsDir = $plugins_dir
Gpu = libpeopsxgl.so
Spu = libKestrumSilentSPU-e2e.so
Cdr = $cdr_name
Sio1 = libBladeSio1.so
Pad1 = libDFInput.so
Pad2 = libDFInput.so
Mcd1 = $dir/card1.mcd
Mcd2 = $dir/card2.mcd
Net = Disabled
PsxOut = 1
Cdda = 0
Cpu = 1
CFG
}
