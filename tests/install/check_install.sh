#!/bin/sh
# The program as a user installs it with `cmake --install`: the install tree
# holds the binary, the menu entry, the icons, the AppStream metadata and the
# manual page, and the validators accept them. (The Debian package is
# checked by check_package.sh.)
# usage: check_install.sh BUILD_DIR SOURCE_DIR APP_ID
set -eu
build=$1
source=$2
id=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
share="$scratch/usr/share"
for file in bin/budget share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/48x48/apps/$id.png \
            share/icons/hicolor/scalable/apps/$id.svg share/man/man1/budget.1; do
  [ -f "$scratch/usr/$file" ] || fail "missing $file"
done
# Debian's copyright file and changelog belong to the package alone.
[ ! -e "$share/doc" ] || fail "the install tree has $(cd "$share" && find doc)"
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
[ "$page" = "$share/man/man1/budget.1" ] || fail "man found $page"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "budget(1) formats with warnings: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 MANPATH="$share/man" man -P cat budget 2>/dev/null)
for words in "STARTUP_SHOW_WINDOW" "EXIT STATUS" "Application Error" "writes nothing" "$id"; do
  echo "$text" | grep -q "$words" || fail "budget(1) does not mention '$words'"
done

entry="$share/applications/$id.desktop"
for line in "Name=Расчёт бюджета семьи" "Exec=budget" "Icon=$id" "Terminal=false" "Type=Application"; do
  grep -qx "$line" "$entry" || fail "desktop entry lacks '$line'"
done
# Each text in one language: Russian untranslated, as the window itself,
# and given again under [ru] and in English under [en].
for key in Name GenericName Comment Keywords; do
  plain=$(sed -n "s/^$key=//p" "$entry")
  [ -n "$plain" ] || fail "desktop entry has no $key"
  [ "$(sed -n "s/^$key\[ru\]=//p" "$entry")" = "$plain" ] || fail "$key[ru] is not $key"
  english=$(sed -n "s/^$key\[en\]=//p" "$entry")
  [ -n "$english" ] && echo "$english" | LC_ALL=C grep -q '^[ -~]*$' || fail "$key[en] is not English"
  if echo "$plain" | LC_ALL=C grep -q '[A-Za-z]'; then fail "$key mixes in Latin letters: $plain"; fi
done
grep -q '^Categories=.*Office;' "$entry" && grep -q '^Categories=.*Finance;' "$entry" ||
  fail "desktop entry is not in Office and Finance"
grep -q "<id>$id</id>" "$share/metainfo/$id.metainfo.xml" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "$share/metainfo/$id.metainfo.xml" || fail "metainfo launchable"
# Its untranslated texts are English, as software catalogues expect, each
# given again in Russian; the window and the menu entry stay Russian.
metainfo="$share/metainfo/$id.metainfo.xml"
grep -q '<name xml:lang="ru">Расчёт бюджета семьи</name>' "$metainfo" ||
  fail "metainfo has no Russian name"
# The component's own texts, the developer's name left out.
texts=$(sed '/<developer/,/<\/developer>/d' "$metainfo")
for tag in name summary p; do
  plain=$(echo "$texts" | grep -c "<$tag>") || fail "metainfo has no untranslated <$tag>"
  [ "$(echo "$texts" | grep -c "<$tag xml:lang=\"ru\">")" -eq "$plain" ] ||
    fail "metainfo has not every <$tag> in Russian too"
done
# Everything but the Russian texts is English: ASCII, but for the name of
# the button, «Расчёт».
english=$(sed '/xml:lang="ru">.*<\//d; /xml:lang="ru">$/,/<\/p>/d; s/«Расчёт»//g' "$metainfo")
if echo "$english" | LC_ALL=C grep -n '[^ -~]'; then fail "metainfo's untranslated texts are not English"; fi

echo "install tree and validators: ok"
