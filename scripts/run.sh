#!/usr/bin/env bash
# Installs what is missing, builds the program and the demo start-up folder (not
# the tests and benchmarks) and starts the program in the working folder
#   ${XDG_DATA_HOME:-$HOME/.local/share}/korvante/start-up
# which is made as a copy of the demo folder build/demo the first time only.
# The build writes build/demo again whenever its sources change, but never the
# working folder: libraries, supplements, settings and projects kept there stay.
#
#   scripts/run.sh [arguments of the program]
#   scripts/run.sh --fresh [...]   first moves the working folder aside (it is
#                                  kept as start-up-<date>-<time> beside it) and
#                                  starts in a new copy of the demo folder; not
#                                  while the program runs in the working folder
# RUN_NO_START=1 makes the folder ready without starting the program.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DEMO=$ROOT/build/demo
FOLDER=${XDG_DATA_HOME:-$HOME/.local/share}/korvante/start-up

fresh=0
if [ "${1:-}" = --fresh ]; then
  fresh=1
  shift
fi

# The copy is made beside the working folder and renamed into place whole, so
# a copy broken off never stands as the working folder.
copy_to_folder() {
  local part="$FOLDER.part"
  mkdir -p "$(dirname "$FOLDER")"
  rm -rf "$part"
  cp -a "$1" "$part"
  mv -T "$part" "$FOLDER"
  echo "The working folder $FOLDER is a copy of $1."
}

# A running copy of the program holds the kernel lock (flock) of the lock file
# in the folder it works in: such a folder is neither moved nor copied, since
# the copy goes on writing it by its old name.
running_in() {
  local lock="$1/.~korvante.lock"
  [ -e "$lock" ] && ! flock -n "$lock" true
}
refuse_running() {
  echo "run.sh: the program is running in $1; close it first." >&2
  exit 1
}

if { [ -e "$FOLDER" ] || [ -L "$FOLDER" ]; } && [ ! -d "$FOLDER" ]; then
  echo "run.sh: $FOLDER is not a folder; move it away first." >&2
  exit 1
fi

bash scripts/install-deps.sh

# Earlier set-ups started the program in build/demo itself. A users file there
# (only the program writes one) means someone worked in it: that folder becomes
# the working folder before the build can write it again.
if [ ! -e "$FOLDER" ] && [ -d "$DEMO" ] &&
   [ -n "$(find "$DEMO" -maxdepth 1 -iname WNYHO.YHO -print -quit)" ]; then
  ! running_in "$DEMO" || refuse_running "$DEMO"
  copy_to_folder "$DEMO"
fi

if [ "$fresh" = 1 ] && [ -e "$FOLDER" ]; then
  ! running_in "$FOLDER" || refuse_running "$FOLDER"
  aside="$FOLDER-$(date +%Y%m%d-%H%M%S)"
  n=1
  while [ -e "$aside" ]; do aside="$FOLDER-$(date +%Y%m%d-%H%M%S)-$n"; n=$((n + 1)); done
  mv -T "$FOLDER" "$aside"
  echo "The old working folder is kept as $aside."
fi

# The demo information-price packages (signed for the key in the demo ini)
# are built too, for build/tools/info_price_pack/info_price_pack serve build/demo_server.
BUILD_DIR=build BUILD_TARGETS="korvante demo_folder demo_server" bash scripts/build.sh

[ -e "$FOLDER" ] || copy_to_folder "$DEMO"

if [ "${RUN_NO_START:-}" = 1 ]; then exit 0; fi
cd "$FOLDER"
exec "$ROOT/build/src/korvante" "$@"
