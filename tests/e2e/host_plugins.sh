# Sourced by the host runs: sets system_plugins to the folder of the host's own video, pad and
# serial plug-ins (PCSXR_PLUGIN_DIR, else where Debian's pcsxr keeps them), or exits with 2; and
# gives the pieces each run sets up alike: its X server, its cleanup and the host's folders.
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

# host_folder DIR SPU PLUGIN: the host's home DIR/home and its plug-ins in DIR/plugins (the
# system's video, pad and serial ones, the sound plug-in SPU, the CD-ROM plug-in PLUGIN), with
# its settings naming them.
host_folder() {
  local dir=$1 spu=$2 plugin=$3 p
  mkdir -p "$dir/home/.pcsxr/plugins" "$dir/plugins"
  for p in libpeopsxgl.so libDFInput.so libBladeSio1.so; do ln -s "$system_plugins/$p" "$dir/plugins/$p"; done
  ln -s "$spu" "$dir/plugins/libKestrumSilentSPU-e2e.so"
  ln -s "$plugin" "$dir/plugins/libKestrumCDR-e2e.so"
  # The host loads from PluginsDir but first checks that each named plug-in is in ~/.pcsxr/plugins.
  cp -P "$dir"/plugins/*.so "$dir/home/.pcsxr/plugins/"
  write_host_config "$dir" "$dir/plugins/" libKestrumCDR-e2e.so
}

# The host's and the X server's processes, which host_cleanup ends (a run's EXIT trap).
xvfb_pid="" host_pid=""
host_cleanup() {
  [[ -n "$host_pid" ]] && kill -KILL "$host_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}

# start_xvfb WORK SCREEN: a private X server of SCREEN (e.g. 640x480x24) on a display number it
# picks itself, written to WORK/display, its log in WORK/xvfb.log; sets xvfb_pid and
# host_display (":N"), or exits with 1.
start_xvfb() {
  local work=$1 screen=$2
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  [[ -s "$work/display" ]] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
  host_display=":$(head -n1 "$work/display")"
}
