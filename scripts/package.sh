#!/bin/sh
# Builds the release presets and packages them into build/packages: the
# Debian package from the native build (marvox-remote_VERSION_ARCH.deb), the
# ZIP from the Windows build (marvox-remote-VERSION-windows-x64.zip), which
# holds the 32-bit build's rapi.dll too, and the Ansible collection's tarball
# (marvox-remote-VERSION.tar.gz) for other controllers.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
for preset in native-release windows-x86-release windows-release; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
for preset in native-release windows-release; do
  echo "== package $preset"
  cpack --preset "$preset"
done
echo "== package the Ansible collection"
scripts/package-collection.sh build/native-release build/packages
