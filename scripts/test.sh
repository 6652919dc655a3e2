#!/bin/sh
# Builds both presets and runs every test: natively on the simulated device,
# and the Windows build under Wine. Everything is built before any test runs,
# so that the Linux client's tests meet the Windows build's service too, and
# the Windows tests the 32-bit build of the desktop bridge (windows-x86, which
# holds only the bridge and its stand-in desktop tool).
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh test
for preset in native windows windows-x86; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
for preset in native windows; do
  echo "== test $preset"
  ctest --preset "$preset"
done
