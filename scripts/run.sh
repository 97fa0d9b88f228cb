#!/usr/bin/env bash
# Installs what is missing, builds the program and the demo start-up folder (not
# the tests and benchmarks) and starts the program with that folder as its
# current directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=build BUILD_TARGETS="korvante demo_folder" bash scripts/build.sh
cd build/demo
exec ../src/korvante "$@"
