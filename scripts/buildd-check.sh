#!/bin/sh
# Builds the Debian source package as Debian's build daemons do, on a fresh
# Debian 12 (bookworm) or 13 (trixie), so that a Build-Depends the build or
# its tests need and debian/control lacks cannot pass unnoticed:
#  - the source package is made from the committed tree
#    (scripts/orig-tarball.sh, dpkg-source);
#  - in a debootstrap --variant=buildd root (build-essential and nothing
#    more) with only the Build-Depends added (apt-get build-dep of the .dsc),
#    an ordinary user with no home builds it with `dpkg-buildpackage
#    --sanitize-env`, running the build-time tests in French (LANGUAGE=fr,
#    which Debian 12's C library honours), which must leave nothing outside
#    the build tree;
#  - in another such root, without the <!nocheck> Build-Depends, the nocheck
#    profile builds it again, and the binary packages must be the same bytes;
#    lintian of that release then checks the source and binary packages;
#  - in a third, autopkgtest runs debian/tests against the built packages.
# Each build gets a root of its own, an overlay on one made once; the
# downloaded packages are shared.
#   sudo scripts/buildd-check.sh bookworm|trixie [BASE_ROOT]
# BASE_ROOT: a debootstrap --variant=buildd root of that release to start
# from, used as it is and left unchanged; without it the check makes one and
# removes it after. JOBS (default: the processors this runs on) sets the
# builds' parallel=N. Exits with 77 when this machine cannot make the roots
# at all (not root, no overlay mount or chroot, the mirror out of reach),
# which says nothing of the package.
set -eu
cd "$(dirname "$0")/.."
release=${1:-}
case "$release" in
  bookworm | trixie) ;;
  *) echo "usage: $0 bookworm|trixie [BASE_ROOT]" >&2; exit 2 ;;
esac
base=${2:-}
jobs=${JOBS:-$(nproc)}
started=$(date +%s)
cannot() { echo "buildd check ($release) could not run: $*" >&2; exit 77; }
say() { echo "$(($(date +%s) - started)) s: $*"; }

mirror=${DEBIAN_MIRROR:-$(scripts/debian-mirror.sh)}
[ -n "$mirror" ] || cannot "no Debian mirror in this machine's apt sources (set DEBIAN_MIRROR)"
mirror=${mirror%/}
[ "$(id -u)" -eq 0 ] || cannot "it needs root"
scratch=$(mktemp -d /var/tmp/budget-buildd.XXXXXX)
mkdir "$scratch/probe" "$scratch/probe-upper" "$scratch/probe-work" "$scratch/probe-root"
mount -t overlay overlay -o "lowerdir=$scratch/probe,upperdir=$scratch/probe-upper,workdir=$scratch/probe-work" \
  "$scratch/probe-root" 2>/dev/null || { rm -rf "$scratch"; cannot "this machine lets it mount no overlay"; }
umount "$scratch/probe-root"
chroot / true 2>/dev/null || { rm -rf "$scratch"; cannot "this machine lets it chroot nowhere"; }
/usr/lib/apt/apt-helper download-file "$mirror/dists/$release/InRelease" "$scratch/InRelease" \
  >/dev/null 2>&1 || { rm -rf "$scratch"; cannot "$mirror/dists/$release/InRelease cannot be fetched"; }
rm -rf "$scratch"/probe* "$scratch/InRelease"

# Everything mounted under the scratch folder goes, innermost first; the
# folder goes with it when the check passed.
keep=""
cleanup() {
  grep -o " $scratch/[^ ]*" /proc/mounts | sort -r | while read -r mounted; do
    umount -l "$mounted" 2>/dev/null || true
  done
  if [ -z "$keep" ] && ! grep -q " $scratch/" /proc/mounts; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  keep=yes
  echo "the roots and logs are kept in $scratch" >&2
  exit 1
}
# The last lines of a log, when what wrote it failed.
failed_in() {
  tail -n 40 "$1" >&2
  fail "$2 (whole log: $1)"
}

for tool in debootstrap:debootstrap dpkg-source:dpkg-dev git:git; do
  command -v "${tool%%:*}" >/dev/null ||
    { apt-get update -q >/dev/null && apt-get install -y -q "${tool#*:}" >/dev/null; }
done

if [ -z "$base" ]; then
  base=$scratch/base
  say "making a $release buildd root from $mirror"
  debootstrap --variant=buildd "$release" "$base" "$mirror" >"$scratch/debootstrap.log" 2>&1 ||
    failed_in "$scratch/debootstrap.log" "debootstrap failed"
fi
chroot "$base" dpkg-query -W build-essential >/dev/null 2>&1 ||
  fail "$base is no buildd root (no build-essential)"

# The source package, from what is committed.
git clone --quiet "$(pwd)" "$scratch/source/family-budget"
(
  cd "$scratch/source/family-budget"
  scripts/orig-tarball.sh .. >/dev/null
  rm -rf .git
  cd ..
  dpkg-source -b family-budget >"$scratch/source.log" 2>&1
) || failed_in "$scratch/source.log" "the source package could not be made"
dsc=$(cd "$scratch/source" && ls ./*.dsc)
dsc=${dsc#./}
version=$(sed -n 's/^Version: //p' "$scratch/source/$dsc")
say "source package $dsc"
mkdir -p "$scratch/archives/partial"

# A fresh root NAME, an overlay on the base, with the source package in
# /build, owned by the user "builder", whose home does not exist (as on
# Debian's build daemons).
root_for() {
  layer=$scratch/$1
  mkdir -p "$layer/upper" "$layer/work" "$layer/root"
  mount -t overlay overlay -o "lowerdir=$base,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
  root=$layer/root
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount --bind "$scratch/archives" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  chroot "$root" useradd --home-dir /nonexistent --no-create-home --shell /bin/sh builder
  mkdir "$root/build"
  cp "$scratch/source/"*.dsc "$scratch/source/"*.tar.* "$root/build/"
  chroot "$root" chown -R builder:builder /build
}
# Runs a command as root in the root given, in an environment of its own.
as_root() {
  where=$1
  shift
  chroot "$where" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"
}
# Runs a command as the builder, as a build daemon would: no home, no
# locale of the caller's, no desktop.
as_builder() {
  where=$1
  shift
  chroot --userspec=builder:builder "$where" env -i PATH=/usr/bin:/bin HOME=/nonexistent \
    USER=builder LOGNAME=builder "$@"
}
# The build dependencies, as apt-get build-dep installs them from the .dsc.
build_deps() {
  where=$1
  shift
  as_root "$where" sh -ec 'apt-get update -q; apt-get build-dep -y -q --no-install-recommends "$@"' \
    build-dep "$@" >"$where.deps.log" 2>&1 || failed_in "$where.deps.log" "apt-get build-dep $* failed"
}

# With the build-time tests, in a builder's language that is not English
# (LANGUAGE, which the C library honours even under LC_ALL=C.UTF-8): a test
# that compares the library's words with English ones fails here. The C
# library's translations, libc-l10n, are no build dependency and bring no
# tool.
root_for check
check=$root
build_deps "$check" "/build/$dsc"
as_root "$check" apt-get install -y -q --no-install-recommends libc-l10n >>"$check.deps.log" 2>&1 ||
  failed_in "$check.deps.log" "libc-l10n could not be installed"
say "build dependencies installed"
(cd "$scratch/check/upper" && find . ! -path './build' ! -path './build/*' | sort) >"$scratch/before"
as_builder "$check" sh -ec 'cd /build && dpkg-source -x "$1" family-budget >/dev/null &&
    cd family-budget && DEB_BUILD_OPTIONS="parallel=$2" LANGUAGE=fr \
      dpkg-buildpackage --sanitize-env -us -uc -b' \
  build "$dsc" "$jobs" >"$scratch/check.log" 2>&1 ||
  failed_in "$scratch/check.log" "the build with its tests failed"
grep -Eq '^100% tests passed, 0 tests failed out of [1-9]' "$scratch/check.log" ||
  fail "the build ran no tests (log: $scratch/check.log)"
say "built with the tests: $(grep -E '^100% tests passed' "$scratch/check.log")"
# The tests leave nothing outside the build tree: in the whole root (the
# overlay's upper layer has every file written) and in /dev/shm.
(cd "$scratch/check/upper" && find . ! -path './build' ! -path './build/*' | sort) >"$scratch/after"
left=$(comm -13 "$scratch/before" "$scratch/after")
left="$left$(cd "$check/dev/shm" && find . -mindepth 1)"
[ -z "$left" ] || fail "the build left files outside its tree: $left"
for process in /proc/[0-9]*; do
  [ "$(readlink "$process/root" 2>/dev/null)" != "$check" ] ||
    fail "the build left a process running: $(tr '\0' ' ' <"$process/cmdline")"
done

# With the nocheck profile, without the Build-Depends marked <!nocheck>.
root_for nocheck
nocheck=$root
build_deps "$nocheck" -P nocheck "/build/$dsc"
as_builder "$nocheck" sh -ec 'cd /build && dpkg-source -x "$1" family-budget >/dev/null &&
    cd family-budget && DEB_BUILD_OPTIONS="nocheck parallel=$2" \
      dpkg-buildpackage --sanitize-env -us -uc -b --build-profiles=nocheck' \
  build "$dsc" "$jobs" >"$scratch/nocheck.log" 2>&1 ||
  failed_in "$scratch/nocheck.log" "the nocheck build failed"
! grep -Eq 'tests passed' "$scratch/nocheck.log" || fail "the nocheck build ran tests"
for deb in "$check"/build/*.deb; do
  cmp "$deb" "$nocheck/build/$(basename "$deb")" ||
    fail "$(basename "$deb") differs between the build with tests and the nocheck build"
done
say "built with nocheck: $(cd "$check/build" && ls ./*.deb | wc -l) packages, the same bytes"

# lintian of this release on the source package and the binary packages.
# It may name only what the project cannot fill in (debian/README.source):
# the ITP bug that the first upload closes, the home page (no Homepage
# field; from AppStream 1.0 on the metadata's validator says so too), the
# place upstream publishes releases (debian/watch) and its repository and
# bug tracker (debian/upstream/metadata). An older lintian than the
# Policy followed does not know the Standards-Version yet.
changes=$(cd "$check/build" && ls ./*_"$(dpkg --print-architecture)".changes)
changes=/mnt/${changes#./}
as_root "$nocheck" sh -ec 'apt-get install -y -q --no-install-recommends lintian' \
  >"$scratch/lintian.log" 2>&1 || failed_in "$scratch/lintian.log" "lintian could not be installed"
mount --bind "$check/build" "$nocheck/mnt"
as_builder "$nocheck" lintian --pedantic --display-experimental --display-info --fail-on none \
  "/mnt/$dsc" "$changes" >"$scratch/lintian.txt" 2>&1 ||
  failed_in "$scratch/lintian.txt" "lintian did not run"
sort -u "$scratch/lintian.txt"
placeholders="^W: family-budget: initial-upload-closes-no-bugs
^P: family-budget source: no-homepage-field\$
^I: family-budget source: debian-watch-file-is-missing\$
^X: family-budget source: upstream-metadata-file-is-missing\$"
# Debian 12's lintian (2.116) knows Policy up to 4.6.2.
if [ "$release" = bookworm ]; then
  placeholders="$placeholders
^W: family-budget source: newer-standards-version $(sed -n 's/^Standards-Version: //p' "$scratch/source/$dsc") "
fi
metainfo=$(dpkg-deb -c "$check/build/family-budget_${version}_$(dpkg --print-architecture).deb" |
           sed -n 's|.* \./\(usr/share/metainfo/.*\.xml\)$|\1|p')
mkdir "$nocheck/build/metainfo"
dpkg-deb --fsys-tarfile "$check/build/family-budget_${version}_$(dpkg --print-architecture).deb" |
  tar -xf - -C "$nocheck/build/metainfo" "./$metainfo"
wanting=$(as_root "$nocheck" appstreamcli validate --no-net --no-color "/build/metainfo/$metainfo" 2>&1 |
          sed -n 's/^[EW]: [^ ]* \([a-z0-9-]*\).*/\1/p' | sort -u | tr '\n' ' ') || true
if [ "$wanting" = "url-homepage-missing " ]; then
  placeholders="$placeholders
^W: family-budget: appstream-metadata-validation-failed "
fi
if grep -v "$placeholders" "$scratch/lintian.txt"; then
  fail "lintian says more than the placeholders' (above)"
fi
say "lintian: nothing but the placeholders'"

# debian/tests against the packages just built, in a root with none of the
# build's packages: what the tests need comes from their Depends alone.
root_for autopkgtest
tests=$root
mount --bind "$check/build" "$tests/mnt"
as_root "$tests" sh -ec 'apt-get update -q; apt-get install -y -q --no-install-recommends autopkgtest' \
  >"$scratch/autopkgtest.log" 2>&1 || failed_in "$scratch/autopkgtest.log" "autopkgtest could not be installed"
as_root "$tests" sh -c 'autopkgtest --output-dir /build/autopkgtest "$1" /mnt/*.deb -- null' \
  autopkgtest "/build/$dsc" >>"$scratch/autopkgtest.log" 2>&1 ||
  failed_in "$scratch/autopkgtest.log" "autopkgtest failed"
cat "$tests/build/autopkgtest/smoke-stdout"
sed -n '/@@@@@@@@@@@@@@@@@@@@ summary/,/^[^ ]* *[A-Z]*$/p' "$scratch/autopkgtest.log"
say "buildd check ($release) of family-budget $version passed"
