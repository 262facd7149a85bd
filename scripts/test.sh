#!/bin/sh
# Installs what the tests need, checks the formatting, then builds and runs
# every test: the plain build, the sanitizer build (with a bounded fuzz run),
# and the end-to-end checks of the real program.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/check-format.sh

cmake -S . -B build/release -G Ninja -DBUDGET_WERROR=ON
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$(nproc)"

CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DBUDGET_WERROR=ON -DBUDGET_SANITIZE=ON -DBUDGET_FUZZ=ON
cmake --build build/sanitize
ctest --test-dir build/sanitize --output-on-failure -j "$(nproc)"
