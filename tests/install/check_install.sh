#!/bin/sh
# The program as a user installs it: the install tree holds the binary, the
# menu entry, the icons, the AppStream metadata and the manual page, the
# validators accept them, and the Debian package unpacks into a scratch root
# with the program and passes Debian's own package checker.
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
            share/icons/hicolor/scalable/apps/$id.svg share/man/man1/budget.1.gz \
            share/doc/family-budget/copyright share/doc/family-budget/changelog.gz; do
  [ -f "$scratch/usr/$file" ] || fail "missing $file"
done
[ -x "$scratch/usr/bin/budget" ] || fail "budget is not executable"
cmp -s "$share/icons/hicolor/32x32/apps/$id.png" "$source/app/icons/MAINICON.png" ||
  fail "the 32x32 icon is not the program's own picture"

desktop-file-validate "$share/applications/$id.desktop"
# The metadata passes the validator with no error and no warning, but for
# one: from AppStream 1.0 on (Debian 13) a component without a homepage is
# warned about, and the project has none to name. 0.16 (Debian 12) says
# nothing of it, and refuses 1.0's way of lowering that one check.
verdict=$(appstreamcli validate --no-net --no-color "$share/metainfo/$id.metainfo.xml" 2>&1) &&
  passed=yes || passed=no
version=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
allowed=""
dpkg --compare-versions "$version" ge 1.0 && allowed="url-homepage-missing"
found=$(echo "$verdict" | sed -n 's/^[EW]: [^ ]* \([a-z0-9-]*\).*/\1/p' | sort -u | tr '\n' ' ')
if [ -n "$found" ] && [ "$found" != "${allowed:+$allowed }" ]; then
  fail "appstreamcli $version finds the metadata wanting ($found): $verdict"
fi
[ -n "$found" ] || [ "$passed" = yes ] || fail "appstreamcli $version: $verdict"

# man finds the page in the install tree, formats it without a warning, and
# it says what a user must know: the one setting and the exit codes.
page=$(MANPATH="$share/man" man -w budget) || fail "man does not find budget(1)"
[ "$page" = "$share/man/man1/budget.1.gz" ] || fail "man found $page"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "budget(1) formats with warnings: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 MANPATH="$share/man" man -P cat budget 2>/dev/null)
for words in "STARTUP_SHOW_WINDOW" "EXIT STATUS" "Application Error" "writes nothing"; do
  echo "$text" | grep -q "$words" || fail "budget(1) does not mention '$words'"
done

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
dpkg-deb -f "$deb" Description | grep -q ';' && fail "the description shows a CMake list's ';'"
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "package names a home page nobody here runs"
[ "$(dpkg-deb -f "$deb" Recommends)" = "qt6-wayland" ] || fail "package does not recommend qt6-wayland"
version=$(dpkg-deb -f "$deb" Version)
grep -q "project(budget VERSION $version " "$source/CMakeLists.txt" || fail "version $version"
doc="$scratch/root/usr/share/doc/family-budget"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^family-budget ($version) " ||
  fail "the changelog's newest entry is not $version"
# The copyright file names the holder the licence names, and carries the
# licence's own words, line for line.
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" || fail "the copyright file does not name $holder"
sed -n '/^ Permission/,$ { s/^ \.$//; s/^ //; p }' "$doc/copyright" >"$scratch/licence"
sed -n '/^Permission/,$p' "$source/LICENSE" | cmp -s - "$scratch/licence" ||
  fail "the copyright file does not hold the LICENSE text"

# Debian's package checker: no error and no warning. Informational tags stay
# in the log for whoever reads it.
report=$(lintian --display-info --fail-on none "$deb") || fail "lintian did not run"
echo "$report"
# lintian passes on the AppStream validator's verdict on the same metadata as
# one warning of its own; that verdict is checked above, where the homepage
# warning of AppStream 1.0 alone is let through.
checked="appstream-metadata-validation-failed"
[ -n "$allowed" ] || checked="^$"
echo "$report" | grep -E '^[EW]: ' | grep -v -- "$checked" && fail "lintian reports errors or warnings"
echo "install tree, validators and package: ok ($(basename "$deb"))"
