#!/bin/sh
# Runs one Windows program under Wine for the tests: a Wine prefix private to
# the build folder, an Xvfb display when none is set (windows need one), and
# one wineserver kept warm across runs, since Wine starts slowly.
#   wine-run.sh [--googletest] STATE_DIR PROGRAM [ARGS...]
# --googletest: PROGRAM is a GoogleTest program, which is started again when
# Wine ended it before it started (see the end).
set -eu
googletest=0
if [ "$1" = --googletest ]; then googletest=1; shift; fi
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
# A prefix made before the 32-bit Wine was installed has no 32-bit system
# folder, and an update does not add one: the prefix is the build's own, so it
# is made anew, for the 32-bit build of the desktop bridge. (A server of the
# old one serves only its folder, and ends when idle.)
if [ -x /usr/lib/wine/wine ] && [ -d "$WINEPREFIX/drive_c/windows" ] &&
   [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  rm -rf "$WINEPREFIX"
fi
mkdir -p "$WINEPREFIX"
# A persistent server outlives single runs; Xvfb goes when it does. The first
# program of a new server starts the prefix's services, which live as long as
# the server and keep that program's output open, so a reader waiting for its
# end waits for the server: they are started here, away from any output, by a
# plain wineboot. Not "wineboot -i": Wine already runs that for the first
# program, and a second one starts a second service manager, whose services
# then answer the wrong one; RpcSs never comes up, and every start of the
# desktop (explorer.exe, for each program that makes a window after none has
# for a second) waits 10 s for it, and so does its end.
if "$wineserver" -p300 >/dev/null 2>&1 || [ ! -f "$WINEPREFIX/.marvox-ready" ]; then
  "$wine" wineboot </dev/null >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.marvox-ready"
fi
# The desktop (explorer.exe) ends a second after its last program and the next
# program that makes a window starts it again, handing it its own standard
# error: a reader of that program's output then waits for the desktop's end.
# A program of the desktop that stays while runs come keeps it; the desktop is
# started beside it, away from any output. Both go five minutes after the
# last run, so that the server can end.
touch "$state/last-run"
if ! kill -0 "$(cat "$state/desktop-keeper.pid" 2>/dev/null)" 2>/dev/null; then
  (trap '' HUP
   while [ -n "$(find "$state/last-run" -mmin -5)" ]; do sleep 10; done |
     "$wine" cmd.exe /c "set /p keep=" >/dev/null 2>&1 &
   echo $! >"$state/desktop-keeper.pid") </dev/null >/dev/null 2>&1 9>&-
  "$wine" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
fi
if [ "${started_xvfb:-0}" = 1 ]; then
  (trap '' HUP; "$wineserver" -w; kill "$(cat "$state/xvfb.pid")" 2>/dev/null) >/dev/null 2>&1 9>&- &
fi
flock -u 9
exec 9>&-
[ "$googletest" = 1 ] || exec "$wine" "$@"

# Under load Wine now and then ends a process before the program in it has
# started. GoogleTest marks its start: it writes "0" into the file that
# TEST_PREMATURE_EXIT_FILE names, and removes the file when it ends normally.
# A run that left the file as it was made here never started, and only such a
# run is made again; one that started is never repeated, whatever it did.
mkdir -p "$state/starts"
mark="$(mktemp "$state/starts/XXXXXX")"
trap 'rm -f "$mark"' EXIT
TEST_PREMATURE_EXIT_FILE="Z:$(printf '%s' "$mark" | tr / '\\')"
export TEST_PREMATURE_EXIT_FILE
# The program reads the runner's input (a background job's would be emptied).
{ command exec 3<&0; } 2>/dev/null || exec 3</dev/null
attempt=1
while :; do
  echo unstarted >"$mark"
  "$wine" "$@" <&3 3<&- &
  child=$!
  trap 'kill -s TERM "$child" 2>/dev/null' TERM
  trap 'kill -s INT "$child" 2>/dev/null' INT
  status=0
  wait "$child" || status=$?
  # A signal passed on ends the wait, not the program: wait on for its end.
  while kill -0 "$child" 2>/dev/null; do
    status=0
    wait "$child" || status=$?
  done
  trap - TERM INT
  [ "$(cat "$mark" 2>/dev/null)" = unstarted ] && [ "$attempt" -lt 3 ] || exit "$status"
  attempt=$((attempt + 1))
  echo "wine-run: Wine ended $1 (status $status) before it started; starting it again (try $attempt of 3)" >&2
done
