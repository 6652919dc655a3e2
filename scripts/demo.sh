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

step "profile files: set values, read them back, and the file as the device stores it"
"$bin/marvox-device" invoke CeMyWritePrivateProfileString Display Brightness 80 '\panel.ini'
"$bin/marvox-device" invoke CeMyWritePrivateProfileString Display Name 'front panel ; left' '\panel.ini'
"$bin/marvox-device" invoke CeMyGetPrivateProfileString display name none '\panel.ini'
"$bin/marvox-device" invoke CeMyGetPrivateProfileInt DISPLAY brightness 0 '\panel.ini'
od -A d -c "$device/files/panel.ini"
