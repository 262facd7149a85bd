#!/bin/sh
# Installs the Debian packages that building, running or testing needs;
# for the Debian package, build-essential and exactly debian/control's
# Build-Depends, as Debian's build daemons install them.
# Usage: scripts/install-deps.sh run|test|bench|package
set -eu

run="cmake ninja-build g++ pkgconf qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxcb1-dev libdbus-1-dev libfontconfig-dev
     qt6-translations-l10n fonts-wine"
test="$run clang libclang-rt-dev clang-format git xvfb xauth openbox xdotool xclip wmctrl x11-utils
      imagemagick python3 desktop-file-utils appstream dpkg-dev file lintian man-db
      build-essential debhelper devscripts
      weston qt6-wayland python3-pyatspi at-spi2-core dbus dbus-x11 x11-xkb-utils
      qt6-gtk-platformtheme orca speech-dispatcher ibus fcitx5 fcitx5-frontend-qt6 locales"
bench="$run libbenchmark-dev libx11-dev libxdamage-dev xvfb xauth python3 hyperfine time
       valgrind dbus-daemon at-spi2-core"

# The test command builds the Debian package too (tests/install), with its
# build-time tests.
builddeps=""
case "${1:-}" in
  run) wanted=$run ;;
  test) wanted=$test builddeps=yes ;;
  bench) wanted=$bench ;;
  package) wanted="" builddeps=yes ;;
  *) echo "usage: $0 run|test|bench|package" >&2; exit 2 ;;
esac
source=$(cd "$(dirname "$0")/.." && pwd)

missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# dpkg-checkbuilddeps (of build-essential's dpkg-dev) checks the
# Build-Depends, but not build-essential itself.
if [ -n "$builddeps" ] &&
   dpkg-query -W -f='${Status}' build-essential 2>/dev/null | grep -q "install ok installed" &&
   (cd "$source" && dpkg-checkbuilddeps) 2>/dev/null; then
  builddeps=""
fi
[ -z "$missing" ] && [ -z "$builddeps" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
[ -z "$missing" ] || $sudo apt-get install -y -q --no-install-recommends $missing
# apt-get build-dep installs build-essential with them.
[ -z "$builddeps" ] || $sudo apt-get build-dep -y -q --no-install-recommends "$source"
