#!/bin/sh
# Builds both presets and runs every test: natively on the simulated device,
# and the Windows build under Wine. Both are built before any test runs, so
# that the Linux client's tests meet the Windows build's service too.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh --tests
for preset in native windows; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
for preset in native windows; do
  echo "== test $preset"
  ctest --preset "$preset"
done
