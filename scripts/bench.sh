#!/bin/sh
# Builds the benchmarks in release mode and runs them: on the simulated
# device, and the Windows build under Wine. Each line: the case and its
# baseline, the rounds, the module's median, the baseline's median from the
# same run, and their ratio: of times per run ("time", lower is faster) or of
# rates ("rate", higher is faster).
#   scripts/bench.sh [--native | --windows] [--rounds N] [NAME-FILTER]
set -eu
cd "$(dirname "$0")/.."
builds="native windows"
case "${1:-}" in
  --native) builds=native; shift ;;
  --windows) builds=windows; shift ;;
esac
scripts/install-dependencies.sh
for build in $builds; do
  cmake --preset "$build-release" >/dev/null
  cmake --build --preset "$build-release" >/dev/null
done
for build in $builds; do
  bin="build/$build-release/bin"
  echo "== $build ($(nproc) cores, $(uname -m))"
  printf '%-60s %5s %15s %15s %8s %s\n' "case vs baseline" rounds module baseline ratio of
  for program in "$bin"/*_bench "$bin"/*_bench.exe; do
    [ -f "$program" ] || continue
    if [ "$build" = windows ]; then
      cmake/wine-run.sh "build/$build-release/wine" "$program" "$@"
    else
      "$program" "$@"
    fi
  done
done
