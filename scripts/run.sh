#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo start-up folder and starts the
# program with that folder as its current directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=build bash scripts/build.sh
cd build/demo
exec ../src/korvante "$@"
