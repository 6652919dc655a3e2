#!/bin/sh
# Runs one Windows program under Wine for the tests: a Wine prefix private to
# the build folder, an Xvfb display when none is set (windows need one), and
# one wineserver kept warm across runs, since Wine starts slowly.
#   wine-run.sh STATE_DIR PROGRAM [ARGS...]
set -eu
mkdir -p "$1"
state="$(cd "$1" && pwd)"; shift
export WINEPREFIX="$state/prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

exec 9>"$state/lock"
flock 9
if [ -z "${DISPLAY:-}" ]; then
  if ! { [ -s "$state/display" ] && kill -0 "$(cat "$state/xvfb.pid" 2>/dev/null)" 2>/dev/null; }; then
    : >"$state/display"
    Xvfb -displayfd 8 -nolisten tcp -screen 0 1024x768x24 8>"$state/display" >/dev/null 2>&1 &
    echo $! >"$state/xvfb.pid"
    tries=0
    until [ -s "$state/display" ]; do
      tries=$((tries + 1))
      [ "$tries" -le 200 ] || { echo "wine-run: Xvfb did not start" >&2; exit 1; }
      sleep 0.05
    done
    started_xvfb=1
  fi
  DISPLAY=":$(head -n1 "$state/display")"
  export DISPLAY
fi
mkdir -p "$WINEPREFIX"
# A persistent server outlives single runs; Xvfb goes when it does. The first
# program of a new server starts the prefix's services, which live as long as
# the server and keep that program's output open, so a reader waiting for its
# end waits for the server: they are started here, away from any output.
if "$wineserver" -p300 >/dev/null 2>&1 || [ ! -f "$WINEPREFIX/.marvox-ready" ]; then
  "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.marvox-ready"
fi
# A prefix made before the 32-bit Wine was installed learns of it once, for
# the 32-bit build of the desktop bridge.
if [ -x /usr/lib/wine/wine ] && [ ! -f "$WINEPREFIX/.marvox-ready-32" ]; then
  "$wine" wineboot -u </dev/null >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.marvox-ready-32"
fi
if [ "${started_xvfb:-0}" = 1 ]; then
  (trap '' HUP; "$wineserver" -w; kill "$(cat "$state/xvfb.pid")" 2>/dev/null) >/dev/null 2>&1 9>&- &
fi
flock -u 9
exec 9>&-
exec "$wine" "$@"
