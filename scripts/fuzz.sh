#!/bin/sh
# Builds the sanitize preset and runs each fuzzer for SECONDS (60 unless
# given), starting from its seed corpus in fuzz/corpus/. What a run finds new
# is kept in build/sanitize/fuzzing/corpus/<name>, so that the next run goes on
# from it; an input that fails is written to build/sanitize/fuzzing/ and named
# in the fuzzer's report. Exits with 1 when any fuzzer failed.
#   scripts/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-dependencies.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
work=build/sanitize/fuzzing
failed=""
for fuzzer in build/sanitize/bin/*_fuzzer; do
  name="$(basename "$fuzzer" _fuzzer)"
  mkdir -p "$work/corpus/$name"
  echo "== $name, $seconds s"
  # Room for requests past the 522 bytes of a path buffer.
  "$fuzzer" -max_total_time="$seconds" -max_len=2048 -timeout=30 -print_final_stats=1 -artifact_prefix="$work/$name-" \
    "$work/corpus/$name" "fuzz/corpus/$name" || failed="$failed $name"
done
[ -z "$failed" ] || { echo "failed:$failed" >&2; exit 1; }
