#!/usr/bin/env bash
# Installs what is missing (scripts/install-deps.sh --program: the packages of
# the build and the program, each said before it is done; without sudo that can
# be used here it prints the apt-get line to hand an administrator and stops
# with status 3), builds the program, the tools the README describes and the demo
# start-up folder (not the tests and benchmarks) and starts the program in the
# working folder
#   ${XDG_DATA_HOME:-$HOME/.local/share}/korvante/start-up
# which is made as a copy of the demo folder build/demo the first time only.
# The build writes build/demo again whenever its sources change, but never the
# working folder: libraries, supplements, settings and projects kept there stay.
#
#   scripts/run.sh [arguments of the program]
#   scripts/run.sh --fresh [...]   moves the working folder aside (it is kept
#                                  as start-up-<date>-<time> beside it) and
#                                  starts in a new copy of the demo folder; not
#                                  while the program runs in the working folder
# Nothing is changed (no folder made, moved or copied) before the packages are
# there and every refusal below is passed: a stop says so truly.
# A project file named by a relative path is taken from the folder run.sh was
# started in. One run.sh at a time builds and makes the working folder and
# starts the program there; a later one waits until that program holds its
# folder (or has ended), so it never moves a folder a program is starting in.
# A start the program would refuse (another copy on another display works in
# the folder) stops before anything is built.
# RUN_NO_START=1 makes the folder ready without starting the program (and
# shows the arguments it would get, one a line); BUILD_JOBS=N builds with N
# parallel jobs instead of one per core.
set -euo pipefail
CALLER=$PWD
cd "$(dirname "$0")/.."
ROOT=$PWD
DEMO=$ROOT/build/demo
DATA=${XDG_DATA_HOME:-$HOME/.local/share}/korvante
FOLDER=$DATA/start-up

# Started through sudo, everything runs as root: said, not changed.
if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  echo "run.sh: started through sudo, so the program runs as root, in $FOLDER, and what is built belongs" \
       "to root. Run scripts/run.sh as $SUDO_USER to work in your own home; it asks for sudo itself where a" \
       "package or the tests' locale is missing." >&2
fi

fresh=0
if [ "${1:-}" = --fresh ]; then
  fresh=1
  shift
fi

# The program takes its project files relative to its own start-up folder:
# they are named here from the caller's folder. Its switches ("-x", and "/p",
# "/pt", ... by name) stay, and so do the printer, driver and port after "/pt".
args=()
print_to=0
have_file=0
for word in "$@"; do
  lower=${word,,}
  if [[ $word == -?* ]] || [[ $lower =~ ^/(p|pt|dde|embedding|automation|unregister|unregserver)$ ]]; then
    [[ ${lower:1} == pt ]] && print_to=3
    args+=("$word")
    continue
  fi
  if [ "$have_file" = 1 ] && [ "$print_to" -gt 0 ]; then
    print_to=$((print_to - 1))
  elif [ -n "$word" ]; then
    have_file=1
    [[ $word == /* ]] || word=$CALLER/$word
  fi
  args+=("$word")
done

# The person's own runtime folder as the program finds it: XDG_RUNTIME_DIR
# when only the person may enter it, else korvante-<uid> in the temporary
# folder on the same terms; nothing when there is none.
private_folder() {
  [ -d "$1" ] && [ "$(stat -L -c '%u' "$1")" = "$(id -u)" ] && [ $((0$(stat -L -c '%a' "$1") & 077)) = 0 ]
}
runtime_folder() {
  if [[ ${XDG_RUNTIME_DIR:-} == /* ]] && private_folder "$XDG_RUNTIME_DIR"; then
    printf '%s\n' "$XDG_RUNTIME_DIR"
    return
  fi
  local own
  own=${TMPDIR:-${TMP:-${TEMP:-${TEMPDIR:-/tmp}}}}/korvante-$(id -u)
  if [ ! -L "$own" ] && private_folder "$own"; then printf '%s\n' "$own"; fi
}

# The lock files a running copy of the program may hold for a start-up
# folder: in it and in the folders below it the program saves in, by the
# lock's name or that name with a dot and six letters or digits after it; and
# the one in the runtime folder that stands for it where the person may write
# none of them. What is no regular file at such a name is nobody's lock.
lock_files_of() {
  local folder name
  for folder in "$1" "$1/系统库" "$1/补充" "$1/报价" "$1/信息价" "$1/信息价"/*/; do
    folder=${folder%/}
    [ -d "$folder" ] && [ ! -L "$folder" ] || continue
    for name in "$folder/.~korvante.lock" "$folder"/.~korvante.lock.[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]; do
      if [ -f "$name" ] && [ ! -L "$name" ]; then printf '%s\n' "$name"; fi
    done
  done
  local runtime
  runtime=$(runtime_folder)
  [ -z "$runtime" ] || printf '%s\n' "$runtime/korvante-$(stat -L -c '%d-%i' "$1").lock"
}

# Whether a copy of the program holds the lock file: 0 held, 1 free. Only a
# regular file is opened, never waited on; one the person may not read is
# looked up in the kernel's table of locks.
HOLDER=
lock_held() {
  local lock=$1 rc=0
  [ -f "$lock" ] && [ ! -L "$lock" ] || return 1
  # shellcheck disable=SC2016 # $1 is the inner shell's
  timeout 5 bash -c 'exec 9<"$1" && flock -n -s -E 75 9' _ "$lock" 2>/dev/null || rc=$?
  case $rc in
    0) return 1 ;;
    75) HOLDER=$(sed -n 's/^display=\(..*\)$/display \1/p; s/^host=\(..*\)$/host \1/p' "$lock" 2>/dev/null |
                 paste -sd ' ' - || true)
        HOLDER="user $(stat -c %U "$lock")${HOLDER:+ $HOLDER}"
        return 0 ;;
  esac
  # Locks taken on other machines sharing a network disk are not in the table.
  if [ -r "$lock" ] || [ ! -r /proc/locks ] ||
     [[ $(stat -f -c %T "$lock") =~ ^(nfs|cifs|smb|ceph|afs|coda|9p|v9fs|gfs|ocfs) ]]; then
    echo "run.sh: cannot tell whether the program runs there: $lock (of $(stat -c %U "$lock")) cannot be read." >&2
    exit 1
  fi
  if awk -v ino="$(stat -c %i "$lock")" '$2 == "FLOCK" { split($6, id, ":"); if (id[3] == ino) found = 1 }
                                          END { exit !found }' /proc/locks; then
    HOLDER="user $(stat -c %U "$lock")"
    return 0
  fi
  return 1
}

# Whether the program runs in the folder; HOLDER then names the account,
# display and machine its lock file gives.
running_in() {
  [ -d "$1" ] || return 1
  local lock
  while IFS= read -r lock; do
    if lock_held "$lock"; then return 0; fi
  done < <(lock_files_of "$1")
  return 1
}
# Whether the process $1 holds a lock file of the folder $2 and says in it
# that it took the lock (a taker may still let go before): the kernel's table
# of locks names the process that holds the file, and the file names it.
holds_folder() {
  local pid=$1 lock id dev
  while IFS= read -r lock; do
    [ -f "$lock" ] && [ ! -L "$lock" ] || continue
    LC_ALL=C grep -qx "pid=$pid" "$lock" 2>/dev/null && LC_ALL=C grep -qx taken "$lock" 2>/dev/null || continue
    if [ ! -r /proc/locks ]; then
      ! lock_held "$lock" || return 0
      continue
    fi
    # The table gives the device as the kernel's major and minor, in hex.
    read -r dev id < <(stat -L -c '%d %i' "$lock") || continue
    id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff | ((dev >> 32) & ~0xfff))) \
                               $(((dev & 0xff) | ((dev >> 12) & ~0xff))) "$id")
    if awk -v pid="$pid" -v id="$id" '$2 != "->" && $5 == pid && $6 == id { found = 1 } END { exit !found }' \
         /proc/locks; then
      return 0
    fi
  done < <(lock_files_of "$2")
  return 1
}
# The start time of the process $1 (which no later process of that number
# shares), or nothing once it has ended.
started_at() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -r -a fields <<<"${stat##*) }"
  [[ ${fields[0]} == [ZX] ]] || printf '%s\n' "${fields[19]}"
}
refuse_running() {
  echo "run.sh: the program is running in $1${HOLDER:+ ($HOLDER)}; close it first." >&2
  exit 1
}

# Whether a copy of the program runs on this display: a start here then hands
# its files to that copy instead of taking a folder. Its lock is named after
# the display as the program names it (with both a Wayland and an X display,
# either may be the one); a name not made here counts as running.
copy_on_this_display() {
  local sessions=() session runtime x11
  [ -z "${WAYLAND_DISPLAY:-}" ] || sessions+=("wayland-$WAYLAND_DISPLAY")
  if [ -n "${DISPLAY:-}" ]; then
    x11=$DISPLAY
    [[ $x11 == unix:* ]] && x11=${x11#unix}
    [[ $x11 == *:*.* ]] && x11=${x11%.*}
    sessions+=("x11-${x11//:/_}")
  fi
  [ ${#sessions[@]} -gt 0 ] || sessions+=("${XDG_SESSION_ID:+session-$XDG_SESSION_ID}")
  [ -n "${sessions[0]}" ] || sessions=(console)
  runtime=$(runtime_folder)
  [ -n "$runtime" ] || return 0
  for session in "${sessions[@]}"; do
    [[ $session =~ ^[A-Za-z0-9._-]{1,48}$ ]] || return 0
    if lock_held "$runtime/korvante-$session.lock"; then return 0; fi
  done
  return 1
}

# Everything that can stop the start is looked at before anything is changed:
# the refusals below, then the packages. Only then is the working folder
# made, moved aside or taken from build/demo.
if { [ -e "$FOLDER" ] || [ -L "$FOLDER" ]; } && [ ! -d "$FOLDER" ]; then
  echo "run.sh: $FOLDER is not a folder; move it away first." >&2
  exit 1
fi

# A start in the working folder another copy holds ends at once, unless a
# copy runs on this display (it takes the files): said before the build, and
# looked at again once the lock below is held (a program another run.sh
# started meanwhile holds the folder by then).
refuse_start_held() {
  if [ "$fresh" = 0 ] && running_in "$FOLDER" && ! copy_on_this_display; then
    refuse_running "$FOLDER"
  fi
}
refuse_start_held

# Earlier set-ups started the program in build/demo itself. A users file there
# (only the program writes one) means someone worked in it: that folder becomes
# the working folder before the build can write it again.
legacy_demo() {
  [ ! -e "$FOLDER" ] && [ -d "$DEMO" ] && [ -n "$(find "$DEMO" -maxdepth 1 -iname WNYHO.YHO -print -quit)" ]
}
# Neither folder is moved or copied while the program runs in it; looked at
# again once the lock below is held.
refuse_moving_running() {
  if legacy_demo; then ! running_in "$DEMO" || refuse_running "$DEMO"; fi
  if [ "$fresh" = 1 ]; then ! running_in "$FOLDER" || refuse_running "$FOLDER"; fi
}
refuse_moving_running

# One run.sh at a time builds and makes the working folder: two at once
# would build into one tree and copy into one folder.
RUN_LOCK=$DATA/.run.lock
if [ -L "$RUN_LOCK" ] || { [ -e "$RUN_LOCK" ] && [ ! -f "$RUN_LOCK" ]; }; then
  echo "run.sh: $RUN_LOCK is no regular file; move it away first." >&2
  exit 1
fi

bash scripts/install-deps.sh --program

mkdir -p "$DATA"
exec 8>>"$RUN_LOCK"
if ! flock -n 8; then
  echo "run.sh: waiting for another run.sh to finish making the working folder and starting the program in it..." >&2
  flock 8
fi

# The copy is made in a new folder beside the working folder and renamed into
# place whole, so a copy broken off never stands as the working folder.
copy_to_folder() {
  rm -rf "$FOLDER".part "$FOLDER".part.*
  local part
  part=$(mktemp -d "$FOLDER.part.XXXXXX")
  cp -a "$1/." "$part"
  mv -T "$part" "$FOLDER"
  echo "The working folder $FOLDER is a copy of $1."
}

refuse_moving_running
refuse_start_held
if legacy_demo; then
  copy_to_folder "$DEMO"
fi

if [ "$fresh" = 1 ] && [ -e "$FOLDER" ]; then
  aside="$FOLDER-$(date +%Y%m%d-%H%M%S)"
  n=1
  while [ -e "$aside" ]; do aside="$FOLDER-$(date +%Y%m%d-%H%M%S)-$n"; n=$((n + 1)); done
  mv -T "$FOLDER" "$aside"
  echo "The old working folder is kept as $aside."
fi

# The demo information-price packages (signed for the key in the demo ini)
# are built too, for build/tools/info_price_pack/info_price_pack serve build/demo_server,
# and so are the tools the README describes (build/tools/<tool>/<tool>), all
# through one target. The build runs unless nothing has changed since the
# start of the last one run.sh saw finish (its stamp, made once the tree is
# configured, so that the configure's own files are older); a configured tree
# is not configured again.
TOOLS=(price_project print_reports report_look)
TARGET=program_and_tools
STAMP=build/.run-built
tools_built() {
  local tool
  for tool in "${TOOLS[@]}"; do [ -x "build/tools/$tool/$tool" ] || return 1; done
}
built() {
  [ -f "$STAMP" ] && [ -x build/src/korvante ] && tools_built && [ -f build/demo_folder.stamp ] &&
    [ -f build/demo_server.stamp ] && [ -f build/CMakeCache.txt ] && [ ! build/CMakeCache.txt -nt "$STAMP" ] &&
    [ -z "$(find . \( -name .git -o -path './build*' \) -prune -o -cnewer "$STAMP" -print -quit)" ]
}
if ! built; then
  # make goes by the time a file says it was written: a file changed since the
  # last build that says it is older (copied or unpacked with its times kept)
  # gets the present time, so that it is built again.
  if [ -f "$STAMP" ]; then
    find . \( -name .git -o -path './build*' \) -prune -o -type f -cnewer "$STAMP" ! -newer "$STAMP" \
      -exec touch -c -- {} +
  fi
  if [ ! -f build/CMakeCache.txt ] || [ ! -f build/Makefile ]; then
    BUILD_DIR=build BUILD_CONFIGURE_ONLY=1 bash scripts/build.sh
  fi
  started=$(mktemp build/.run-build.XXXXXX)
  cmake --build build -j "${BUILD_JOBS:-$(nproc)}" --target "$TARGET" || { rm -f "$started"; exit 1; }
  mv -f "$started" "$STAMP"
fi

[ -e "$FOLDER" ] || copy_to_folder "$DEMO"

if [ "${RUN_NO_START:-}" = 1 ]; then
  [ ${#args[@]} = 0 ] || printf 'argument: %s\n' "${args[@]}"
  exit 0
fi
# The program takes its folder's lock a moment after it starts: until it
# holds it, or has ended without, the lock of run.sh stays held by a helper
# while this process becomes the program, so that no other run.sh moves or
# copies the folder the program is starting in. The helper looks again every
# moment; nothing it waits on depends on how long the start takes.
program=$$
since=$(started_at "$program")
(
  exec </dev/null >/dev/null 2>&1
  while [ -n "$since" ] && [ "$(started_at "$program")" = "$since" ] && ! holds_folder "$program" "$FOLDER"; do sleep 0.02; done
) &
exec 8>&-
cd "$FOLDER"
exec "$ROOT/build/src/korvante" "${args[@]}"
