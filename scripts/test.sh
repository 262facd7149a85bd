#!/bin/sh
# Installs what the tests need, checks the formatting, then builds and runs
# every test: the plain build, the sanitizer build (with a bounded fuzz run),
# and the end-to-end checks of the real program.
#
# Many tests mostly wait (on a program's bounds, a window, a display), so
# the work overlaps: the two builds configure side by side, the sanitizer
# build compiles while the plain build's tests run (its output in
# build/sanitize.log), and the tests that keep a core busy run beside all
# of that (their output in build/busy.log, shown when they are done).
# Compiling and the busy tests yield the processor to the others (nice):
# several time what the user would feel. Each stage's time is said as it
# ends.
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
# full debug information would cost a third of their compile time. Both
# are unity builds (up to 16 of a library's files compiled as one), which
# saves a tenth to a sixth of their compile time beside the precompiled
# headers.
mkdir -p build
unity="-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16"
CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only" $unity \
  -DBUDGET_WERROR=ON -DBUDGET_SANITIZE=ON -DBUDGET_FUZZ=ON >build/sanitize.log 2>&1 &
sanitize_configure=$!
cmake -S . -B build/release -G Ninja -DBUDGET_WERROR=ON $unity \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
wait "$sanitize_configure" || { cat build/sanitize.log; exit 1; }
stage "configuring both builds"

cmake --build build/release
stage "the plain build"

# The tests that keep a core busy throughout (label busy: the package
# builds, the rounds, the fuzz run) ask ctest for one of the cores
# (RESOURCE_GROUPS in tests/), so that no more of them run than there are
# cores, and yield the processor (nice). The plain build's run in a ctest
# of their own from the start, beside everything else. The other tests
# mostly wait, and many time what the user would feel: the plain build's
# run first, while the sanitizer build compiles (nice), and the sanitizer
# build's after them, so that the two builds' never run side by side.
cores=$(nproc)
printf '{"version":{"major":1,"minor":0},"local":[{"cores":[{"id":"0","slots":%s}]}]}\n' \
  "$cores" >build/cores.json
jobs=$((cores + 2))
ctest --test-dir build/release -L busy --output-on-failure -j "$cores" \
  --resource-spec-file "$PWD/build/cores.json" >build/busy.log 2>&1 &
busy=$!
nice -n 10 cmake --build build/sanitize >>build/sanitize.log 2>&1 &
sanitize_build=$!
release_status=0
ctest --test-dir build/release -LE busy --output-on-failure -j "$jobs" || release_status=$?
stage "the plain build's tests, the busy ones aside"
sanitize_status=0
if wait "$sanitize_build"; then
  stage "the sanitizer build, after them"
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" \
    --resource-spec-file "$PWD/build/cores.json" || sanitize_status=$?
  stage "the sanitizer build's tests"
else
  sanitize_status=$?
  cat build/sanitize.log
  stage "the sanitizer build failed"
fi
busy_status=0
wait "$busy" || busy_status=$?
echo "== the plain build's busy tests (build/busy.log):"
cat build/busy.log
stage "the plain build's busy tests, after the rest"
echo "== all: $(($(date +%s) - started)) s"
[ "$release_status" -eq 0 ] && [ "$sanitize_status" -eq 0 ] && [ "$busy_status" -eq 0 ]
