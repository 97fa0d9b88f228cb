#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then every test that needs
# no window again under AddressSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
# A private runtime folder keeps Qt quiet and the single-copy socket out of /tmp.
export XDG_RUNTIME_DIR="$PWD/build/xdg-runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
BUILD_DIR=build bash scripts/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 600)
BUILD_DIR=build-asan bash scripts/build.sh -DKV_ASAN=ON -DKV_BUILD_BENCH=OFF -DKV_BUILD_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$(nproc)" --timeout 900 -L headless)
