#!/bin/sh
# Makes the upstream tarball the Debian source package is built from:
# everything git holds at HEAD but the packaging (debian/), under
# family-budget-VERSION/, as DIR/family-budget_VERSION.orig.tar.xz (DIR is
# the folder above the tree unless given, where dpkg-source looks for it).
# What is not committed is not in it; the same commit gives the same bytes.
#   scripts/orig-tarball.sh [DIR]
set -eu
cd "$(dirname "$0")/.."
dir=${1:-..}
version=$(sed -n 's/^project(budget VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
packaged=$(dpkg-parsechangelog -S Version)
[ "${packaged%-*}" = "$version" ] || {
  echo "debian/changelog's $packaged is not a packaging of version $version" >&2
  exit 1
}
name=$(dpkg-parsechangelog -S Source)_$version.orig.tar.xz
git archive --format=tar --prefix="$(dpkg-parsechangelog -S Source)-$version/" HEAD -- . ':(exclude)debian' |
  xz -6 -T1 -c >"$dir/$name.part"
mv "$dir/$name.part" "$dir/$name"
echo "$dir/$name"
