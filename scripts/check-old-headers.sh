#!/bin/sh
# Builds the simulated device's sources once more as a Debian 12 machine that
# is not upgraded would, and links one program from them: before its
# 2.36-9+deb12u15, libc6-dev's <sys/pidfd.h> declared its functions without C
# linkage, so a C++ call of them compiled but never linked. The build's
# header, stripped of its guards, comes first on the include path.
set -eu
cd "$(dirname "$0")/.."
folder=build/old-headers
mkdir -p "$folder/include/sys"
header="$(printf '#include <sys/pidfd.h>\n' | g++ -x c++ -M - | tr ' \\' '\n\n' | grep '/sys/pidfd\.h$' | head -n 1)"
sed '/__BEGIN_DECLS/d; /__END_DECLS/d' "$header" >"$folder/include/sys/pidfd.h"
cmake --preset native -B "$folder/build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-isystem $PWD/$folder/include" >"$folder/configure.log" 2>&1 ||
  { cat "$folder/configure.log"; exit 1; }
# The stand-in runtime links every source of the simulated device into itself.
cmake --build "$folder/build" --target marvox-runtime >"$folder/build.log" 2>&1 ||
  { tail -n 40 "$folder/build.log"; echo "check-old-headers: the simulated device does not build with the old headers (all of it in $folder/build.log)" >&2; exit 1; }
echo "the simulated device builds and links with the old <sys/pidfd.h>"
