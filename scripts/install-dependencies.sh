#!/bin/sh
# Installs the Debian packages that building and testing need, when missing.
#   scripts/install-dependencies.sh [--tests]
# Without --tests: what building and the demo need; with it also what only
# the tests use (the dashboard's browser test: Chromium, its WebDriver and
# Selenium for Debian's /usr/bin/python3).
set -eu
packages="cmake ninja-build g++ pkg-config googletest libsqlite3-dev libcli11-dev nlohmann-json3-dev libasio-dev
  libtomlplusplus-dev libcpp-httplib-dev g++-mingw-w64-x86-64-posix wine64 xvfb xauth"
test_packages="chromium chromium-driver python3-selenium"
[ "${1:-}" = --tests ] && packages="$packages $test_packages"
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
