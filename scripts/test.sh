#!/bin/sh
# Builds every preset and runs every test: natively on the simulated device,
# the Windows build under Wine, and the simulated device's tests and the
# fuzzers' seed corpora again with AddressSanitizer and
# UndefinedBehaviorSanitizer. Everything is built before any test runs, so
# that the Linux client's tests meet the Windows build's service too, and the
# Windows tests the 32-bit build of the desktop bridge (windows-x86, which
# holds only the bridge and its stand-in desktop tool).
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh test
for preset in native windows windows-x86 sanitize; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
for preset in native windows sanitize; do
  echo "== test $preset"
  ctest --preset "$preset"
done
