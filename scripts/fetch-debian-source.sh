#!/bin/sh
# Fetches a Debian source package and unpacks it, Debian's patches applied:
#   fetch-debian-source.sh PACKAGE VERSION DESTINATION
# DESTINATION (which must not exist yet) becomes the unpacked source tree.
# The source lines are derived from the machine's own package sources (its
# one-line lists and its deb822 .sources files), kept in an apt configuration
# of this run's own, so the machine's apt settings are left alone; apt checks
# the archive's signatures and the files' checksums as for any download.
# Needs no root.
set -eu
if [ $# -ne 3 ]; then
  echo "usage: $0 PACKAGE VERSION DESTINATION" >&2
  exit 2
fi
package="$1"
version="$2"
destination="$3"
if [ -e "$destination" ]; then
  echo "$destination exists already" >&2
  exit 1
fi
mkdir -p "$(dirname "$destination")"
destination="$(cd "$(dirname "$destination")" && pwd)/$(basename "$destination")"

work="$(mktemp -d "${TMPDIR:-/tmp}/fetch-debian-source.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
# As root apt downloads as its own user, who needs to reach the folders it writes.
if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
  chmod 755 "$work"
  chown -R _apt "$work/lists" "$work/download"
fi

eval "$(apt-config shell source_list Dir::Etc::sourcelist/f source_parts Dir::Etc::sourceparts/d)"
# One-line entries "deb [options] URI suite components" give "deb-src ...".
for list in "$source_list" "$source_parts"*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$list"
done >"$work/sources.list"
# deb822 stanzas of binary packages become stanzas of source packages, with
# every other field (URIs, suites, Signed-By, Enabled) kept.
for sources in "$source_parts"*.sources; do
  [ -f "$sources" ] || continue
  awk '
    tolower($1) == "types:" {
      binary = 0
      for (i = 2; i <= NF; i++) if ($i == "deb") binary = 1
      print binary ? "Types: deb-src" : $0
      next
    }
    { print }
    END { print "" }' "$sources" >"$work/sources.list.d/$(basename "$sources")"
done
if ! grep -qs . "$work/sources.list" && ! grep -qsi '^types:' "$work/sources.list.d/"*.sources; then
  echo "no package sources found in $source_list or $source_parts" >&2
  exit 1
fi

private_apt() {
  apt-get -q -o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=$work/sources.list.d" \
    -o "Dir::State::lists=$work/lists" -o "Dir::Cache=$work/cache" "$@"
}
private_apt update >"$work/update.log" 2>&1 || {
  cat "$work/update.log" >&2
  echo "the source lists could not be updated from the package sources derived from the machine's:" >&2
  cat "$work/sources.list" "$work/sources.list.d"/* >&2 || true
  exit 1
}
# Warnings, such as a source without a source index, are shown but do not stop the fetch.
grep '^[WE]:' "$work/update.log" >&2 || true
(cd "$work/download" && private_apt source "$package=$version") >"$work/source.log" 2>&1 || {
  cat "$work/source.log" >&2
  echo "the source package $package $version could not be fetched" >&2
  exit 1
}
unpacked="$(find "$work/download" -mindepth 1 -maxdepth 1 -type d)"
if [ "$(printf '%s\n' "$unpacked" | grep -c .)" != 1 ]; then
  echo "apt-get source left no single unpacked tree for $package $version" >&2
  exit 1
fi
mv "$unpacked" "$destination"
