#!/bin/sh
# Builds the three presets and runs every test: natively on the simulated
# device, the Windows build under Wine, and the simulated device's tests and
# the fuzzers' seed corpora again with AddressSanitizer and
# UndefinedBehaviorSanitizer. All are built before any test runs, so that
# the Linux client's tests meet the Windows build's service too.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
for preset in native windows sanitize; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
for preset in native windows sanitize; do
  echo "== test $preset"
  ctest --preset "$preset"
done
