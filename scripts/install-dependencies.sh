#!/bin/sh
# Installs the Debian packages that are missing, for the demo or for the tests.
#   install-dependencies.sh demo   what the demo needs: the native build
#   install-dependencies.sh [test] that, and what the tests and the packages
#                                  need on top: the Windows builds (64- and
#                                  32-bit), Wine, the sanitizers, for the
#                                  dashboard's browser test Chromium, its
#                                  WebDriver and Selenium (for Debian's
#                                  /usr/bin/python3), OpenSSL's programs (real
#                                  peers of the TLS tests), the package step's tools,
#                                  and ansible-core for the Ansible collection
#                                  (without its recommends, which pull in the
#                                  338 MB ansible package of other collections);
#                                  then mbedTLS for the Windows builds, built
#                                  once into a cache (scripts/windows-mbedtls.sh)
set -eu
scripts="$(cd "$(dirname "$0")" && pwd)"
demo_packages="cmake ninja-build g++ googletest libsqlite3-dev libcli11-dev nlohmann-json3-dev libasio-dev
  libinih-dev pkg-config libtomlplusplus-dev libboost-dev libmbedtls-dev"
test_packages="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386 xvfb xauth dpkg-dev file unzip
  clang-14 libclang-rt-14-dev llvm-14 chromium chromium-driver python3-selenium openssl"
test_packages_without_recommends="ansible-core"

set_name="${1:-test}"
packages="$demo_packages"
without_recommends=""
[ "$set_name" = demo ] || { packages="$packages $test_packages"; without_recommends="$test_packages_without_recommends"; }
missing_of() {
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || printf ' %s' "$package"
  done
}
# shellcheck disable=SC2086
missing=$(missing_of $packages)
# shellcheck disable=SC2086
missing_without_recommends=$(missing_of $without_recommends)

if [ -n "$missing$missing_without_recommends" ]; then
  echo "installing:$missing$missing_without_recommends"
  run_as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
  # Packages of another architecture (wine32:i386) need it known to dpkg first.
  for architecture in $(printf '%s\n' $missing | sed -n 's/.*:\(.*\)/\1/p' | sort -u); do
    dpkg --print-foreign-architectures | grep -qx "$architecture" || run_as_root dpkg --add-architecture "$architecture"
  done
  # Others may be installing at the same time: wait for their lock.
  apt_get() { run_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }
  apt_get update -qq
  # shellcheck disable=SC2086
  [ -z "$missing" ] || apt_get install -y -qq $missing >/dev/null
  # shellcheck disable=SC2086
  [ -z "$missing_without_recommends" ] ||
    apt_get install -y -qq --no-install-recommends $missing_without_recommends >/dev/null
fi
# As the user who runs this, whose cache the builds then find; a second run
# finds them there.
[ "$set_name" = demo ] || "$scripts/windows-mbedtls.sh" build
