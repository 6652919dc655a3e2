#!/bin/sh
# mbedTLS for the Windows builds: the version of the installed libmbedtls-dev,
# built from Debian's source package with mingw-w64 (posix threads) and with
# Debian's configuration, into a cache folder outside the source tree that
# every worktree and every later run reuses.
#   windows-mbedtls.sh build            builds what the cache lacks, 64- and 32-bit
#   windows-mbedtls.sh folder TRIPLET   prints the folder of one build (include/, lib/)
# The cache is $MARVOX_DEPENDENCY_CACHE, else $XDG_CACHE_HOME/marvox-remote,
# else ~/.cache/marvox-remote; each build lies in mbedtls/VERSION/TRIPLET.
set -eu
scripts="$(cd "$(dirname "$0")" && pwd)"
triplets="x86_64-w64-mingw32 i686-w64-mingw32"

version="$(dpkg-query -W -f='${source:Version}' libmbedtls-dev 2>/dev/null || true)"
if [ -z "$version" ]; then
  echo "libmbedtls-dev is not installed: run scripts/install-dependencies.sh" >&2
  exit 1
fi
cache="${MARVOX_DEPENDENCY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/marvox-remote}/mbedtls/$version"

built() { [ -f "$cache/$1/lib/libmbedtls.a" ]; }

case "${1:-}" in
  folder)
    [ $# -eq 2 ] || { echo "usage: $0 folder TRIPLET" >&2; exit 2; }
    echo "$cache/$2"
    exit 0
    ;;
  build) ;;
  *)
    echo "usage: $0 build | folder TRIPLET" >&2
    exit 2
    ;;
esac

missing=""
for triplet in $triplets; do
  built "$triplet" || missing="$missing $triplet"
done
[ -z "$missing" ] && exit 0

mkdir -p "$cache"
work="$(mktemp -d "$cache/.build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "building mbedTLS $version for Windows:$missing (into $cache)"
"$scripts/fetch-debian-source.sh" mbedtls "$version" "$work/source"
# Debian's configuration is what its rules set on top of upstream's (threading
# with pthreads among it); the result must be the config.h that Linux uses.
grep -o 'scripts/config\.py [a-z]* [A-Z0-9_]*\( [^ ]*\)\?$' "$work/source/debian/rules" >"$work/configuration"
(cd "$work/source" && while read -r _ change name value; do
  # shellcheck disable=SC2086
  python3 scripts/config.py "$change" "$name" $value
done <"$work/configuration")
if ! cmp -s "$work/source/include/mbedtls/config.h" /usr/include/mbedtls/config.h; then
  echo "the configuration made from Debian's rules differs from /usr/include/mbedtls/config.h:" >&2
  diff "$work/source/include/mbedtls/config.h" /usr/include/mbedtls/config.h >&2 || true
  exit 1
fi

jobs="$(nproc 2>/dev/null || echo 4)"
for triplet in $missing; do
  tree="$work/$triplet"
  cp -R "$work/source" "$tree"
  make -s -j"$jobs" -C "$tree/library" CC="$triplet-gcc-posix" AR="$triplet-ar" WINDOWS_BUILD=1 static \
    >"$work/$triplet.log" 2>&1 || {
    tail -n 40 "$work/$triplet.log" >&2
    echo "building mbedTLS for $triplet failed" >&2
    exit 1
  }
  mkdir -p "$work/$triplet.done/lib" "$work/$triplet.done/include"
  cp -R "$tree/include/mbedtls" "$tree/include/psa" "$work/$triplet.done/include/"
  cp "$tree/library/libmbedtls.a" "$tree/library/libmbedx509.a" "$tree/library/libmbedcrypto.a" "$work/$triplet.done/lib/"
  # In one step, so that no reader sees half a build; another run may have
  # finished the same build meanwhile.
  mv -T "$work/$triplet.done" "$cache/$triplet" 2>/dev/null || built "$triplet"
done
