#!/bin/sh
# Proves that the README's two commands do all the set-up on a fresh Debian 12
# (bookworm) or Debian 13 (trixie): makes a minimal root of that release with
# debootstrap from the package mirror this machine's own apt sources name,
# puts a clean clone of the committed project in it, starts the run command
# under Xvfb until the window maps and closes it, then runs the test command.
# Needs root; takes several minutes.
#   sudo scripts/fresh-machine-check.sh bookworm|trixie [ROOT_DIR]
# Exits with 77 when this machine cannot make the root at all (not root, no
# way to mount or chroot, the release not to be had from the mirror), which
# says nothing of the project.
set -eu
cd "$(dirname "$0")/.."
release=${1:-}
case "$release" in
  bookworm | trixie) ;;
  *) echo "usage: $0 bookworm|trixie [ROOT_DIR]" >&2; exit 2 ;;
esac
root=${2:-}
made_root=""
started=$(date +%s)
cannot() { echo "fresh-machine check ($release) could not run: $*" >&2; exit 77; }

# The package mirror this machine's own apt sources name; DEBIAN_MIRROR
# names another.
mirror=${DEBIAN_MIRROR:-$(scripts/debian-mirror.sh)}
[ -n "$mirror" ] || cannot "no Debian mirror in this machine's apt sources (set DEBIAN_MIRROR)"
mirror=${mirror%/}

[ "$(id -u)" -eq 0 ] || cannot "it needs root"
probe=$(mktemp -d)
mount -t tmpfs none "$probe" 2>/dev/null || { rmdir "$probe"; cannot "this machine lets it mount nothing"; }
umount "$probe"
chroot / true 2>/dev/null || { rmdir "$probe"; cannot "this machine lets it chroot nowhere"; }
/usr/lib/apt/apt-helper download-file "$mirror/dists/$release/InRelease" "$probe/InRelease" \
  >/dev/null 2>&1 || { rm -rf "$probe"; cannot "$mirror/dists/$release/InRelease cannot be fetched"; }
rm -rf "$probe"
# mktemp makes the folder for its owner alone; as the new machine's / it
# must be open to every user, as a real machine's is.
[ -n "$root" ] || { root=$(mktemp -d /var/tmp/budget-fresh.XXXXXX); chmod 755 "$root"; made_root=yes; }
echo "== $release from $mirror into $root"

if ! command -v debootstrap >/dev/null; then
  apt-get update -q >/dev/null && apt-get install -y -q debootstrap >/dev/null
fi
[ -x "$root/usr/bin/apt-get" ] || debootstrap --variant=minbase "$release" "$root" "$mirror" >/dev/null
rm -rf "$root/root/budget"
git clone --quiet "$(pwd)" "$root/root/budget"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
cleanup() {
  umount -l "$root/dev" "$root/proc" 2>/dev/null || true
  # A root this check made goes with it, once nothing is mounted inside.
  if [ -n "$made_root" ] && ! grep -q " $root/" /proc/mounts; then rm -rf "$root"; fi
}
trap cleanup EXIT

# Only what this check itself needs to watch the window: a display and xdotool.
chroot "$root" /bin/sh -ec 'apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends xvfb xdotool procps >/dev/null'
echo "root ready after $(($(date +%s) - started)) s"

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
echo "run command done after $(($(date +%s) - started)) s"

echo "== test command"
chroot "$root" /bin/sh -ec 'cd /root/budget && scripts/test.sh' > "$root/tmp/test.log" 2>&1 \
  && status=0 || status=$?
tail -n 25 "$root/tmp/test.log"
echo "test command exit code: $status"
# A failed check keeps its root, and the whole log in it, to look into.
if [ "$status" -ne 0 ]; then
  made_root=""
  echo "what the failed tests said (first lines):"
  grep -E '^(FAIL|ERROR)|Error: |Assert|FAIL!' "$root/tmp/test.log" | head -n 40 || true
  echo "whole log: $root/tmp/test.log"
fi
echo "fresh-machine check ($release) took $(($(date +%s) - started)) s"
exit "$status"
