#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test and the check of the
# working folder of scripts/run.sh; then the headless and the window tests
# again under AddressSanitizer and UBSan, in one more build.
# Exits non-zero on any failure or any sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
# A private runtime folder keeps Qt quiet and the single-copy socket out of /tmp.
export XDG_RUNTIME_DIR="$PWD/build/xdg-runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
SECONDS=0
BUILD_DIR=build bash scripts/build.sh
echo "build: ${SECONDS}s"
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 600)
echo "build and tests: ${SECONDS}s"
# After the tests, which read build/demo: the working folder of run.sh keeps
# its edits while the build writes build/demo again.
bash scripts/run_folder_test.sh
echo "working folder check: ${SECONDS}s"
# The sanitizer build holds the window code too: the window tests (label
# "widgets") run offscreen beside the headless ones. The programs of this build
# take their sanitizer options from tests/sanitizer_options.cpp: any undefined
# behaviour stops them, and tests/lsan.supp lets through third-party leaks only.
BUILD_DIR=build-asan bash scripts/build.sh -DKV_ASAN=ON -DKV_BUILD_BENCH=OFF -DKV_BUILD_GUI=ON -DCMAKE_BUILD_TYPE=Debug
echo "sanitizer build: ${SECONDS}s"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$(nproc)" --timeout 900 -L 'headless|widgets')
# A report that did not fail its test (one in a program a test started and let
# go) still fails the run.
if grep -E -n 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' build-asan/Testing/Temporary/LastTest.log; then
    echo "sanitizer reports in build-asan/Testing/Temporary/LastTest.log" >&2
    exit 1
fi
echo "all: ${SECONDS}s"
