#!/bin/sh
# Installs the Debian packages that building and testing need, when missing.
set -eu
# The last line is the sanitize build's: clang, the runtimes of its sanitizers and of
# libFuzzer, and the symbolizer that names the code in their reports.
packages="cmake ninja-build g++ googletest libsqlite3-dev libcli11-dev nlohmann-json3-dev libasio-dev
  g++-mingw-w64-x86-64-posix wine64 xvfb xauth
  clang-14 libclang-rt-14-dev llvm-14"
missing=""
for package in $packages; do
  dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
run_as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
run_as_root apt-get update -qq
# shellcheck disable=SC2086
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
