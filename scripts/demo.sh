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
trap 'rm -rf "$device"' EXIT
export MARVOX_DEVICE="$device"

step() { printf '\n== %s\n' "$*"; }

step "create a simulated Windows CE 4.10 device in $device"
"$bin/marvox-sim" create --os 4.10 --locale 1031
"$bin/marvox-sim" show

step "the device describes itself"
"$bin/marvox-device" invoke CeGetProcessor
"$bin/marvox-device" invoke CeGetUserDefaultLCID
"$bin/marvox-device" invoke CeGetDLLVersion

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
