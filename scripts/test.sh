#!/bin/sh
# Builds both presets and runs every test: natively on the simulated device,
# and the Windows build under Wine.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
for preset in native windows; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
