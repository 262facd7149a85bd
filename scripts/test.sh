#!/bin/sh
# Installs what the tests need, checks the formatting, then builds and runs
# every test: the plain build, the sanitizer build (with a bounded fuzz run),
# and the end-to-end checks of the real program.
#
# Many tests mostly wait (on a program's bounds, a window, a display), so
# the work overlaps: the two builds configure side by side, and the
# sanitizer build compiles and runs its tests while the plain build's tests
# run. Its output is kept in build/sanitize.log and shown when it is done.
# Compiling yields the processor to the tests (nice; the package test's
# builds too): several tests time what the user would feel. Each stage's
# time is said as it ends.
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)
stage_started=$started
stage() {
  now=$(date +%s)
  echo "== $1: $((now - stage_started)) s (at $((now - started)) s)"
  stage_started=$now
}

scripts/install-deps.sh test
scripts/check-format.sh
stage "packages and formatting"

# Both builds keep line tables (-g1, clang's -gline-tables-only), enough
# for a backtrace's files and lines, the sanitizers' reports among them;
# full debug information would cost a third of their compile time.
mkdir -p build
CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only" \
  -DBUDGET_WERROR=ON -DBUDGET_SANITIZE=ON -DBUDGET_FUZZ=ON >build/sanitize.log 2>&1 &
sanitize_configure=$!
cmake -S . -B build/release -G Ninja -DBUDGET_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
wait "$sanitize_configure" || { cat build/sanitize.log; exit 1; }
stage "configuring both builds"

cmake --build build/release
stage "the plain build"

# The tests that keep a core busy ask ctest for one (RESOURCE_GROUPS in
# tests/), so that as many of them run as there are cores; the others,
# which mostly wait, run beside them.
cores=$(nproc)
printf '{"version":{"major":1,"minor":0},"local":[{"cores":[{"id":"0","slots":%s}]}]}\n' \
  "$cores" >build/cores.json
jobs=$((cores + 2))
(
  nice -n 10 cmake --build build/sanitize && echo "== the sanitizer build done" &&
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs" \
      --resource-spec-file "$PWD/build/cores.json"
) >>build/sanitize.log 2>&1 &
sanitize=$!
release_status=0
ctest --test-dir build/release --output-on-failure -j "$jobs" \
  --resource-spec-file "$PWD/build/cores.json" || release_status=$?
stage "the plain build's tests"
sanitize_status=0
wait "$sanitize" || sanitize_status=$?
echo "== the sanitizer build and its tests (build/sanitize.log):"
cat build/sanitize.log
stage "the sanitizer build and its tests, after the plain build's tests"
echo "== all: $(($(date +%s) - started)) s"
[ "$release_status" -eq 0 ] && [ "$sanitize_status" -eq 0 ]
