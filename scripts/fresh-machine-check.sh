#!/bin/sh
# Proves that the README's two commands do all the set-up on a fresh Debian 12:
# makes a minimal Debian 12 root with debootstrap, puts a clean clone of the
# committed project in it, starts the run command under Xvfb until the window
# maps and closes it, then runs the test command. Needs root and Debian's
# package registry; takes several minutes.
#   sudo scripts/fresh-machine-check.sh [ROOT_DIR]
set -eu
cd "$(dirname "$0")/.."
root=${1:-$(mktemp -d /var/tmp/budget-fresh.XXXXXX)}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

command -v debootstrap >/dev/null || apt-get install -y -q debootstrap
[ -x "$root/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$root" "$mirror"
rm -rf "$root/root/budget"
git clone --quiet "$(pwd)" "$root/root/budget"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
trap 'umount -l "$root/dev" "$root/proc" 2>/dev/null || true' EXIT

# Only what this check itself needs to watch the window: a display and xdotool.
chroot "$root" /bin/sh -ec 'apt-get update -q && DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends xvfb xdotool procps >/dev/null'

echo "== run command"
chroot "$root" /bin/sh -ec '
  cd /root/budget
  rm -f /tmp/.X7-lock
  Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  display=$!
  export DISPLAY=:7
  for i in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done
  scripts/run.sh > /tmp/run.log 2>&1 &
  runner=$!
  xdotool search --sync --onlyvisible --name "^Расчёт бюджета семьи$" >/dev/null
  echo "window mapped: $(xdotool search --onlyvisible --name "^Расчёт бюджета семьи$")"
  # run.sh ends by becoming the program, so its process is the program.
  kill -TERM $runner
  wait $runner && echo "run command: program ended with exit code 0"
  kill $display'

echo "== test command"
chroot "$root" /bin/sh -ec 'cd /root/budget && scripts/test.sh' > "$root/tmp/test.log" 2>&1 \
  && status=0 || status=$?
tail -n 25 "$root/tmp/test.log"
echo "test command exit code: $status"
exit "$status"
