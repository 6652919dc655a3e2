#!/bin/sh
# Builds every preset and runs every test: natively on the simulated device,
# the Windows build under Wine, and the simulated device's tests and the
# fuzzers' seed corpora again with AddressSanitizer and
# UndefinedBehaviorSanitizer. Everything is built before any test runs, so
# that the Linux client's tests meet the Windows build's service too, and the
# Windows tests the 32-bit build of the desktop bridge (windows-x86, which
# holds only the bridge and its stand-in desktop tool). Before the tests, the
# demo runs on the native build, and the simulated device is built once more
# with the old headers of a Debian 12 machine that is not upgraded.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh test
for preset in native windows windows-x86 sanitize; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
echo "== the simulated device with the headers of a Debian 12 machine that is not upgraded"
scripts/check-old-headers.sh
# The main job, on the build just made.
echo "== demo"
scripts/demo.sh >build/demo.out || { echo "the demo failed" >&2; exit 1; }
echo "the demo ran (its output in build/demo.out)"
for preset in native windows sanitize; do
  echo "== test $preset"
  ctest --preset "$preset"
done
