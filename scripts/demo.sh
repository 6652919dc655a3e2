#!/bin/sh
# The demonstration: a simulated Windows CE device, its device service, and
# one story told through the desktop client marvoxctl, with each step's
# decoded answer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh demo
mkdir -p build
bin=build/native/bin
device=""
service=""

# Each step's output goes to build/demo-<step>.log and is shown when the step
# is done; the build's steps stay quiet unless they fail. A failed step shows
# its name and the end of its output.
exec 3>&1 4>&2
step_name=""
step_log=""
step_shown=no
open_step() {
  close_step
  step_name="$1"
  step_log="build/demo-$1.log"
  step_shown="$2"
  exec >"$step_log" 2>&1
}
close_step() {
  exec 1>&3 2>&4
  [ "$step_shown" = no ] || cat "$step_log"
  step_name=""
}
finish() {
  status=$?
  exec 1>&3 2>&4
  if [ "$status" -ne 0 ] && [ -n "$step_name" ]; then
    printf 'demo: the step "%s" failed (exit status %s); the last 40 lines of its output (all of it in %s):\n' \
      "$step_name" "$status" "$step_log" >&2
    tail -n 40 "$step_log" >&2
  elif [ -n "$step_name" ]; then
    close_step
  fi
  # A runtime left running by a failed step is stopped before its device goes.
  if [ -n "$service" ]; then
    "$bin/marvoxctl" runtime stop >/dev/null 2>&1 || true
    kill -INT "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
  [ -z "$device" ] || rm -rf "$device"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

open_step configure no
cmake --preset native
open_step build no
cmake --build --preset native
close_step

device="$(mktemp -d /tmp/marvox-demo-device.XXXXXX)"
export MARVOX_DEVICE="$device"
# A step of the story: its name, then its title.
step() {
  open_step "$1" yes
  shift
  printf '\n== %s\n' "$*"
}
# The words as they would be typed at a shell, each after a blank.
quoted() {
  for word in "$@"; do
    case "$word" in
      '' | *[!A-Za-z0-9_./:=%+-]*) printf " '%s'" "$(printf '%s' "$word" | sed "s/'/'\\\\''/g")" ;;
      *) printf ' %s' "$word" ;;
    esac
  done
}
sim() {
  printf '$ marvox-sim%s\n' "$(quoted "$@")"
  "$bin/marvox-sim" "$@"
}
# One client command and its answer; a negative outcome is part of the story.
ctl() {
  printf '$ marvoxctl%s\n' "$(quoted "$@")"
  status=0
  "$bin/marvoxctl" "$@" || status=$?
  [ "$status" -eq 0 ] || printf '(exit status %s)\n' "$status"
}

step create "create a simulated Windows CE 4.1 device (version 4.10) in $device"
sim create --os 4.10 --locale 1031
sim show

step runtime "install the stand-in runtime as \\Panel\\BIN\\Marvox.EXE"
sim install-runtime --dir '\Panel'
journal="$device/files/Panel/BIN/Marvox.EXE.journal"

step service "start the device service on a free loopback port: TLS 1.2, its certificate pinned by the token file"
"$bin/marvox-device" serve --port 0 --port-file "$device/service.port" 2>"$device/service.log" &
service=$!
tries=0
until [ -s "$device/service.port" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || { cat "$device/service.log"; exit 1; }
  sleep 0.05
done
MARVOX_PORT="$(cat "$device/service.port")"
export MARVOX_PORT
sed -n 's/^[^ ]* marvox-device: \(listening on [^;]*\);.*/\1/p' "$device/service.log"
echo "marvoxctl takes the port from MARVOX_PORT, and the token and the pin from $device/service.token of MARVOX_DEVICE:"
printf '$ marvox-device fingerprint\n'
"$bin/marvox-device" fingerprint

# Waits until the runtime's status is $1 (0: running, 1: not running).
await_runtime() {
  tries=0
  until status=0 && "$bin/marvoxctl" runtime status >/dev/null || status=$?; [ "$status" -eq "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || { echo "demo: the runtime's status never became $1" >&2; exit 1; }
    sleep 0.05
  done
}

step start "start the runtime from its installation directory, with the task Pump"
ctl runtime status
ctl task check Pump
ctl task start '\Panel' Pump
await_runtime 0
ctl runtime status
ctl runtime start '\Panel'

step tasks "tasks: ask about two, start one, end it"
ctl task check Pump Mixer
ctl task start '\Panel' Mixer
ctl task check Pump Mixer
ctl task end Mixer
ctl task end Mixer

step messages "make it reload its screen, and post it message 1500 (wParam 7, lParam -1)"
ctl runtime reload
ctl runtime post 1500 7 -1

step profile "profile values set and read back (for the reader a ';' starts a comment), and the file as the device stores it"
ctl profile set '\panel.ini' Display Brightness 80
ctl profile set '\panel.ini' Display Name 'front panel ; left'
ctl profile get-number '\panel.ini' display brightness
ctl profile get '\panel.ini' DISPLAY name
ctl profile get '\panel.ini' Display Contrast --default 'not set'
printf '$ od -A d -c %s\n' "$device/files/panel.ini"
od -A d -c "$device/files/panel.ini"

step registry "registry values set, read back and saved into a device file"
ctl registry set HKLM 'Software\Marvox\Demo' Greeting 'hello from the desktop'
ctl registry get hkey_local_machine 'SOFTWARE\Marvox' --sub-key Demo greeting
ctl --json registry get HKLM 'Software\Marvox\Demo' Missing
ctl registry get HKLN 'Software\Marvox\Demo' Greeting
ctl registry save '\registry.copy'
sim registry list --copy '\registry.copy' 'HKEY_LOCAL_MACHINE\Software\Marvox'

step com "COM servers on the device register themselves"
cp "$bin/libmarvox-test-server-registers.so" "$device/files/Windows/marvoxdemo.dll"
ctl com register '\Windows\marvoxdemo.dll'
ctl com register '\Windows\absent.dll'

step device "the device describes itself"
ctl device info
ctl device locale
ctl device version

step stop "stop the runtime"
ctl runtime stop
await_runtime 1
ctl runtime status
ctl runtime post 1500 7 -1

step journal "what the stand-in runtime received ($journal)"
tries=0
until grep -q '^end$' "$journal"; do tries=$((tries + 1)); [ "$tries" -le 200 ] || break; sleep 0.05; done
cat "$journal"

step raw "any call with its bytes, and what the service refuses"
ctl --trace raw CeGetDLLVersion
ctl raw CeFormatDisk

step log "the service's log: one line per call, never the token"
grep ' call ' "$device/service.log" | sed 's/^[^ ]* //'
