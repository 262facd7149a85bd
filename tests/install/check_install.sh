#!/bin/sh
# The program as a user installs it: the install tree holds the binary, the
# menu entry, the icons and the AppStream metadata, both validators accept
# them, and the Debian package unpacks into a scratch root with the program.
# usage: check_install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
id=org.familybudget.Budget
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
share="$scratch/usr/share"
for file in bin/budget share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/48x48/apps/$id.png \
            share/icons/hicolor/scalable/apps/$id.svg; do
  [ -f "$scratch/usr/$file" ] || fail "missing $file"
done
[ -x "$scratch/usr/bin/budget" ] || fail "budget is not executable"
cmp -s "$share/icons/hicolor/32x32/apps/$id.png" "$source/app/icons/MAINICON.png" ||
  fail "the 32x32 icon is not the program's own picture"

desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"

entry="$share/applications/$id.desktop"
for line in "Name=Расчёт бюджета семьи" "Exec=budget" "Icon=$id" "Terminal=false" "Type=Application"; do
  grep -qx "$line" "$entry" || fail "desktop entry lacks '$line'"
done
grep -q '^Categories=.*Office;' "$entry" && grep -q '^Categories=.*Finance;' "$entry" ||
  fail "desktop entry is not in Office and Finance"
grep -q "<id>$id</id>" "$share/metainfo/$id.metainfo.xml" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "$share/metainfo/$id.metainfo.xml" || fail "metainfo launchable"
grep -q '<name>Расчёт бюджета семьи</name>' "$share/metainfo/$id.metainfo.xml" ||
  fail "metainfo has no Russian name"

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -x "$deb" "$scratch/root"
[ -x "$scratch/root/usr/bin/budget" ] || fail "package lacks usr/bin/budget"
[ -f "$scratch/root/usr/share/applications/$id.desktop" ] || fail "package lacks the menu entry"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-wine qt6-translations-l10n libqt6widgets6; do
  echo "$depends" | grep -q "$needed" || fail "package does not depend on $needed: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package has no maintainer"
version=$(dpkg-deb -f "$deb" Version)
grep -q "project(budget VERSION $version " "$source/CMakeLists.txt" || fail "version $version"
echo "install tree, validators and package: ok ($(basename "$deb"))"
