#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR); extra arguments go to cmake.
# BUILD_TARGETS (blank-separated) builds only those targets instead of all;
# BUILD_JOBS sets the parallel jobs (default: every core); BUILD_CONFIGURE_ONLY=1
# configures and builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" "${LAUNCHER[@]}" "$@" >/dev/null
[ "${BUILD_CONFIGURE_ONLY:-}" != 1 ] || exit 0
TARGETS=()
for t in ${BUILD_TARGETS:-}; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j "${BUILD_JOBS:-$(nproc)}" "${TARGETS[@]}"
