# Sourced by the Windows window checks and the Windows screenshot: a virtual display and a
# fresh Wine prefix, both under the folder "$work" (a fresh mktemp -d of the caller), and the
# cross build of the driver program.
#   wine_display_start [--no-prefix]  starts Xvfb (it picks its own display number) and sets
#                        DISPLAY, WINEPREFIX and the rest of Wine's environment; makes the
#                        prefix unless told it is there already
#   wine_display_stop    ends Wine's processes in that prefix, then the display
#   build_driver OUT [ARCH]  builds tests/windows/ConfigurationDriver.cpp for ARCH (x86_64 or
#                        i686; default x86_64)
wine64_cmd="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wine32_cmd=/usr/lib/wine/wine
wineserver_cmd="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
xvfb_pid=""

wine_display_start() {
  for tool in Xvfb x86_64-w64-mingw32-g++-posix "$wine64_cmd"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; return 1; }
  done
  # -noreset: a server that resets when its last client leaves refuses whoever connects meanwhile.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(tr -d '\n' <"$work/display")"
  # WINEDLLOVERRIDES skips the Mono and Gecko installers a fresh prefix would offer.
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  unset KESTRUMCDR_HEADLESS
  [ "${1:-}" = --no-prefix ] && return 0
  timeout 300 "$wine64_cmd" wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; return 1; }
}

wine_display_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then "$wineserver_cmd" -k >/dev/null 2>&1 || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=""
}

build_driver() {
  local tests
  tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  "${2:-x86_64}-w64-mingw32-g++-posix" -O1 -std=c++17 -Wall -Wextra -Werror -static -o "$1" \
    -I"$tests/../src" -I"$tests" "$tests/windows/ConfigurationDriver.cpp" -lgdi32 -ladvapi32
}

# A Unix path as Wine's Z: drive names it.
winpath() { echo "Z:${1//\//\\}"; }
