#!/bin/sh
# The demonstration: a simulated Windows CE device, and the module's calls
# made through the device service, with what they answer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
bin=build/native/bin
device="$(mktemp -d /tmp/marvox-demo-device.XXXXXX)"
# A runtime left running by a failed step is stopped before its device goes.
trap '"$bin/marvox-device" invoke CeStopRuntime >/dev/null 2>&1 || true; rm -rf "$device"' EXIT
export MARVOX_DEVICE="$device"

step() { printf '\n== %s\n' "$*"; }

step "create a simulated Windows CE 4.10 device in $device"
"$bin/marvox-sim" create --os 4.10 --locale 1031
"$bin/marvox-sim" show

step "the device describes itself"
"$bin/marvox-device" invoke CeGetProcessor
"$bin/marvox-device" invoke CeGetUserDefaultLCID
"$bin/marvox-device" invoke CeGetDLLVersion

step "install the stand-in runtime as \\Panel\\BIN\\Marvox.EXE"
"$bin/marvox-sim" install-runtime --dir '\Panel\'
journal="$device/files/Panel/BIN/Marvox.EXE.journal"

# Waits until a reply's hex line says $2, asking $1 again and again.
await() {
  tries=0
  until "$bin/marvox-device" invoke "$1" | grep -q "hex:   $2\$"; do
    tries=$((tries + 1)); [ "$tries" -le 200 ] || { echo "demo: $1 never said $2" >&2; exit 1; }
    sleep 0.05
  done
}

step "the runtime: status, start through CeStartRuntime, status again"
"$bin/marvox-device" invoke CeGetRemStatus
"$bin/marvox-device" invoke CeStartRuntime '\Panel\'
await CeGetRemStatus "06 01"
"$bin/marvox-device" invoke CeGetRemStatus
"$bin/marvox-device" invoke CeStartRuntime '\Panel\'

step "reload its screen, post it message 1500 (wParam 7, lParam -1), stop it"
"$bin/marvox-device" invoke CeReloadScreen
"$bin/marvox-device" invoke CePostMessage 1500 7 -1
"$bin/marvox-device" invoke CeStopRuntime
await CeGetRemStatus "06 00"
"$bin/marvox-device" invoke CePostMessage 1500 7 -1

step "tasks: CeStartTask without a runtime launches it with /start:Pump, then ask, start, end"
"$bin/marvox-device" invoke CeStartTask '\Panel\' Pump
await CeGetRemStatus "06 01"
"$bin/marvox-device" invoke CeCheckTasksRunning Pump Valve ""   # names, each followed by a TAB
"$bin/marvox-device" invoke CeStartTask '\Panel\' Valve
"$bin/marvox-device" invoke CeEndTask Pump
"$bin/marvox-device" invoke CeCheckTasksRunning Pump Valve ""
"$bin/marvox-device" invoke CeStopRuntime
await CeGetRemStatus "06 00"
"$bin/marvox-device" invoke CeEndTask Pump

step "what the stand-in runtime received, both runs ($journal)"
tries=0
until [ "$(grep -c '^end$' "$journal")" -ge 2 ]; do tries=$((tries + 1)); [ "$tries" -le 200 ] || break; sleep 0.05; done
cat "$journal"

step "COM servers on the device register themselves"
cp "$bin/libmarvox-test-server-registers.so" "$device/files/Windows/marvoxdemo.dll"
cp "$bin/libmarvox-test-server-answers-one.so" "$device/files/Windows/refusing.ocx"
"$bin/marvox-device" invoke CeRegisterCOM '\Windows\marvoxdemo.dll'
"$bin/marvox-device" invoke CeRegisterCOM '\Windows\refusing.ocx'
"$bin/marvox-device" invoke CeRegisterCOM '\Windows\absent.dll'

step "registry: a value written and read back by the calls, and seen on the device"
"$bin/marvox-device" invoke CeSetRegValue HKEY_LOCAL_MACHINE 'Software\Marvox' Demo Greeting 'hello from the desktop'
"$bin/marvox-device" invoke CeGetRegValue hkey_local_machine 'SOFTWARE\Marvox' Demo greeting
"$bin/marvox-sim" registry set 'HKEY_LOCAL_MACHINE\Software\Marvox\Demo' Count 5 --number
"$bin/marvox-device" invoke CeGetRegValue HKEY_LOCAL_MACHINE 'Software\Marvox' Demo Count
"$bin/marvox-sim" registry list 'HKEY_LOCAL_MACHINE\Software\Marvox'

step "registry: saved into a device file, and the copy listed"
"$bin/marvox-device" invoke CeSaveRegistry '\registry.copy'
"$bin/marvox-sim" registry list --copy '\registry.copy' 'HKEY_LOCAL_MACHINE\Software\Marvox'

step "profile files: set values, read them back, and the file as the device stores it"
"$bin/marvox-device" invoke CeMyWritePrivateProfileString Display Brightness 80 '\panel.ini'
"$bin/marvox-device" invoke CeMyWritePrivateProfileString Display Name 'front panel ; left' '\panel.ini'
"$bin/marvox-device" invoke CeMyGetPrivateProfileString display name none '\panel.ini'
"$bin/marvox-device" invoke CeMyGetPrivateProfileInt DISPLAY brightness 0 '\panel.ini'
od -A d -c "$device/files/panel.ini"
