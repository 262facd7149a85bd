#!/bin/sh
# The Debian package as Debian would build it (debian/, dpkg-buildpackage):
# two builds of the same tree, in folders of different names, side by side
# and under the umasks 0022 and 0002, give the same bytes; the package
# holds the program and its files with the fields it should have; Debian's
# package checker, pedantic, finds no error and no warning; and the binary
# is built with the release's hardening flags.
# usage: check_package.sh SOURCE_DIR APP_ID
set -eu
source=$1
id=$2
scratch=$(mktemp -d)
builds=""
# A build still running when the check ends (a failure, a signal) is ended
# with all it started before its folder goes.
trap 'for build in $builds; do kill -TERM "-$build" 2>/dev/null || true; done; wait
      rm -rf "$scratch"' EXIT
# The shell ends on a signal without its EXIT trap: make it leave through it.
trap 'exit 143' HUP INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tree as a fresh clone has it: what git tracks, and new files it does
# not ignore (so the check sees what is being changed), no build folder.
copy() {
  mkdir -p "$1"
  if git -c safe.directory="$source" -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -c safe.directory="$source" -C "$source" ls-files -z --cached --others --exclude-standard |
      (cd "$source" && tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$1"
  else
    (cd "$source" && tar --exclude='./build*' --exclude='./obj-*' -cf - .) | tar -xf - -C "$1"
  fi
}
# The two builds run side by side, each with as many jobs as there are cores:
# while one configures, runs its tests or packs, the other compiles. They
# yield the processor to tests running beside them (nice), which may time
# what they measure. Each starts in a process group of its own ($! names
# it). A session of its own is also a scheduling group of its own where the
# kernel groups by session (autogroup), and there nice counts only inside
# the group: the group is given the same nice, or each build would take as
# much of the processor as all the tests together. The date inside the
# package comes from debian/changelog, not the caller.
start_build() {  # folder umask DEB_BUILD_OPTIONS
  (cd "$1" && umask "$2" && exec setsid sh -c '
     if [ -w /proc/self/autogroup ]; then echo 10 2>/dev/null >/proc/self/autogroup || true; fi
     exec nice -n 10 env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="$1 parallel=$(nproc)" \
       dpkg-buildpackage -b -us -uc' sh "$3") >"$1/../build.log" 2>&1 &
  builds="$builds $!"
}
finish_build() {  # pid folder umask
  wait "$1" || {
    tail -n 40 "$2/../build.log" >&2
    fail "dpkg-buildpackage failed in $2 (umask $3)"
  }
}
copy "$scratch/one/family-budget"
copy "$scratch/second/build/of-it"
start_build "$scratch/one/family-budget" 0022 ""
first=$!
start_build "$scratch/second/build/of-it" 0002 nocheck
second=$!
finish_build "$first" "$scratch/one/family-budget" 0022
# The first build ran the package's build-time tests, the second did not
# (it is compared with the first below: leaving them out must not change
# the package either).
grep -Eq '^100% tests passed, 0 tests failed out of [1-9]' "$scratch/one/build.log" ||
  fail "the first build ran no tests"
deb=$(ls "$scratch"/one/family-budget_*.deb)

changelog="$scratch/one/family-budget/debian/changelog"
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
grep -q "project(budget VERSION ${version%-*} " "$source/CMakeLists.txt" ||
  fail "debian/changelog's version $version is not a packaging of the project's"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
# Every member carries the changelog's date, whenever the build ran.
date=$(date -u -d "@$(dpkg-parsechangelog -l "$changelog" -S Timestamp)" '+%Y-%m-%d %H:%M')
if dpkg-deb -c "$deb" | grep -v " $date \./"; then fail "members not dated $date"; fi
if dpkg-deb -c "$deb" | grep -v '^[-d]rw[-x]r-[-x]r-[-x] root/root '; then
  fail "members with other modes or owners"
fi

dpkg-deb -x "$deb" "$scratch/root"
for file in bin/budget share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/48x48/apps/$id.png \
            share/icons/hicolor/scalable/apps/$id.svg share/man/man1/budget.1.gz \
            share/doc/family-budget/copyright share/doc/family-budget/changelog.gz \
            share/doc/family-budget/changelog.Debian.gz; do
  [ -f "$scratch/root/usr/$file" ] || fail "package lacks usr/$file"
done
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section $(dpkg-deb -f "$deb" Section)"
# A program another architecture's packages may depend on as well.
[ "$(dpkg-deb -f "$deb" Multi-Arch)" = foreign ] || fail "Multi-Arch $(dpkg-deb -f "$deb" Multi-Arch)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-wine libqt6widgets6; do
  echo "$depends" | grep -q "$needed" || fail "package does not depend on $needed: $depends"
done
# The program runs without Qt's translations (its context menu in English)
# and without Qt's Wayland platform (through XWayland).
[ "$(dpkg-deb -f "$deb" Recommends)" = "qt6-translations-l10n, qt6-wayland" ] ||
  fail "package recommends $(dpkg-deb -f "$deb" Recommends)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package has no maintainer"
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "package names a home page nobody here runs"
doc="$scratch/root/usr/share/doc/family-budget"
zcat "$doc/changelog.Debian.gz" | cmp -s - "$changelog" ||
  fail "the Debian changelog is not debian/changelog"
zcat "$doc/changelog.gz" | cmp -s - "$source/CHANGELOG.md" || fail "the changelog is not CHANGELOG.md"
# The copyright file names the holder the licence names, and carries the
# licence's own words, line for line.
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" || fail "the copyright file does not name $holder"
sed -n '/^ Permission/,/^$/ { /^$/d; s/^ \.$//; s/^ //; p }' "$doc/copyright" >"$scratch/licence"
sed -n '/^Permission/,$p' "$source/LICENSE" | cmp -s - "$scratch/licence" ||
  fail "the copyright file does not hold the LICENSE text"

# Debian's package checker on both packages: no error, no warning. What it
# still says is informational, in the log for whoever reads it.
report=$(lintian --pedantic --display-experimental --display-info --fail-on none "$scratch"/one/*.changes 2>/dev/null) ||
  fail "lintian did not run"
echo "$report"
# lintian passes on the AppStream validator's verdict as a warning of its
# own. From AppStream 1.0 on (Debian 13) the validator warns of a component
# without a home page, and the project has none to name: that one warning
# alone is let through.
metainfo="$scratch/root/usr/share/metainfo/$id.metainfo.xml"
appstream=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
wanting=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1 |
          sed -n 's/^[EW]: [^ ]* \([a-z0-9-]*\).*/\1/p' | sort -u | tr '\n' ' ')
checked="^$"
if [ "$wanting" = "url-homepage-missing " ] && dpkg --compare-versions "$appstream" ge 1.0; then
  checked="^W: family-budget: appstream-metadata-validation-failed "
fi
# The first upload should close its ITP bug; none has been filed (see
# debian/README.source), so while the changelog closes none lintian says so.
itp="^$"
if [ -z "$(dpkg-parsechangelog -l "$changelog" -S Closes)" ]; then
  itp="^W: family-budget: initial-upload-closes-no-bugs "
fi
if echo "$report" | grep -E '^[EW]: ' | grep -v -e "$checked" -e "$itp"; then
  fail "lintian reports errors or warnings"
fi

# Every file was compiled with the release's hardening flags, as
# dpkg-buildflags gives them with every feature on.
flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
flags="$flags $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
commands="$scratch/one/family-budget/obj-$(dpkg-architecture -q DEB_HOST_GNU_TYPE)/compile_commands.json"
for flag in $flags; do
  case $flag in -f* | -D* | -W*) ;; *) continue ;; esac
  case $flag in -ffile-prefix-map=*) continue ;; esac
  if grep '"command"' "$commands" | grep -v -e " $flag " >&2; then fail "compiled without $flag"; fi
done
# hardening-check on the binary. Five lines must say yes. Three may not,
# each for a reason outside the package: stack clash probes go only into
# frames larger than a page, and it has none; Debian's C start files carry
# no control-flow marking, so no program linked with them is marked; branch
# protection is for arm64.
hardening-check "$scratch/root/usr/bin/budget" | tail -n +2 >"$scratch/hardening"
cat "$scratch/hardening"
while IFS=: read -r what said; do
  case "$what:$said" in
    " Position Independent Executable: yes" | " Stack protected: yes" | \
    " Read-only relocations: yes" | " Immediate binding: yes" | *": yes") ;;
    " Fortify Source functions: yes (some protected functions found)") ;;
    " Stack clash protection: unknown, no -fstack-clash-protection instructions found") ;;
    " Control flow integrity: no, not found!" | " Branch Protection: no, not found!") ;;
    *) fail "hardening-check:$what:$said" ;;
  esac
done <"$scratch/hardening"
for line in "Position Independent Executable" "Stack protected" "Read-only relocations" \
            "Immediate binding" "Fortify Source functions"; do
  grep -q "^ $line: yes" "$scratch/hardening" || fail "hardening-check: $line is not yes"
done
finish_build "$second" "$scratch/second/build/of-it" 0002
for name in family-budget_ family-budget-dbgsym_; do
  one=$(ls "$scratch"/one/"$name"*.deb)
  two=$(ls "$scratch"/second/build/"$name"*.deb)
  cmp "$one" "$two" || fail "$(basename "$one") differs between the two builds"
done
echo "package: ok ($(basename "$deb"), built twice, the same bytes)"
