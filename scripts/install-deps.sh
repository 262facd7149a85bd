#!/bin/sh
# Installs the Debian packages that building, running or testing needs.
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
package="$run build-essential debhelper"

case "${1:-}" in
  run) wanted=$run ;;
  test) wanted=$test ;;
  bench) wanted=$bench ;;
  package) wanted=$package ;;
  *) echo "usage: $0 run|test|bench|package" >&2; exit 2 ;;
esac

missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $missing
