#!/usr/bin/env bash
# scripts/install-deps.sh and scripts/run.sh on machines that lack packages,
# with the account, sudo, the terminal and the package database stood in for
# by stubs on a PATH that holds every other command of the machine: nothing is
# installed or changed. run.sh asks only for the build's and the program's
# packages (a missing test package stops nothing); without sudo that can be
# used here (none, or one that asks a password with no terminal to type it
# on, or that refuses the person) the scripts print the one apt-get line to
# hand an administrator and end with status 3, while sudo without a password,
# sudo at a terminal and root install. Each stop beside the start it stands for.
#   install_deps_test.sh <source tree>
# The stubs' own variables are expanded when they run:
# shellcheck disable=SC2016
set -euo pipefail
TREE=$(cd "$1" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "install_deps_test: $*" >&2; exit 1; }

# The machine's commands without sudo; the stubs in front of them.
mkdir "$WORK/machine" "$WORK/stubs"
ln -s /usr/bin/* "$WORK/machine/"
rm -f "$WORK/machine/sudo"
LOG=$WORK/calls.log
stub() { printf '#!/bin/bash\n%s\n' "$2" >"$WORK/stubs/$1"; chmod +x "$WORK/stubs/$1"; }
# Every package is installed but those in MISSING.
stub dpkg-query 'for p in "${@:3}"; do [[ " $MISSING " == *" $p "* ]] || echo "ii |$p"; done'
stub apt-get 'echo "apt-get $*" >>"'"$LOG"'"'
stub locale-gen 'echo "locale-gen" >>"'"$LOG"'"'
stub locale '[ "$LOCALE_THERE" = 0 ] || echo de_DE.utf8; echo C.utf8'
stub id 'case "$*" in -u) echo "$ID_U" ;; -un) echo "$ID_N" ;; *) exec /usr/bin/id "$@" ;; esac'
stub cmake 'echo "cmake $*" >>"'"$LOG"'"'
# sudo as it is set up for the person: without a password, with one (typed at
# the terminal), or not at all. What it would run as root is only noted, but
# apt-get's stub.
cat >"$WORK/sudo" <<'STUB'
#!/bin/bash
echo "sudo $*" >>"$CALLS"
if [ "$1" = -n ]; then
  shift
  [ "$SUDO_MODE" = nopasswd ] || { echo "sudo: a password is required" >&2; exit 1; }
fi
if [ "$1" = -v ]; then
  [ "$SUDO_MODE" = password ] && exit 0
  echo "Sorry, user $ID_N may not run sudo on this machine." >&2
  exit 1
fi
[ "$1" = true ] && exit 0
[ "$1" = apt-get ] && exec apt-get "${@:2}"
cat >/dev/null 2>&1 </dev/null
exit 0
STUB
chmod +x "$WORK/sudo"

# The folders run.sh works with before it starts, by STATE: none; old (a
# working folder the person worked in); legacy (build/demo worked in, as
# earlier set-ups had it); running (old, with the program's lock held).
set_state() {
  local folder=$WORK/data/korvante/start-up
  mkdir -p "$WORK/tree/build/demo"
  echo demo >"$WORK/tree/build/demo/tips.txt"
  case $1 in
    old|running) mkdir -p "$folder"; echo own >"$folder/own.vq5" ;;
    legacy) echo users >"$WORK/tree/build/demo/WNYHO.YHO" ;;
  esac
  if [ "$1" = running ]; then
    exec 9>"$folder/.~korvante.lock"
    flock 9
  fi
}
# Every folder and file under the data folder and build/, with the files' sums.
folders_now() {
  local there=() path
  for path in data tree/build; do [ ! -e "$WORK/$path" ] || there+=("$path"); done
  [ ${#there[@]} = 0 ] || (cd "$WORK" && find "${there[@]}" \( -type f -exec sha256sum {} + \) -o -print) | sort
}

# run_case SCRIPT ARGS ACCOUNT SUDO TERMINAL MISSING LOCALE [STATE]: runs the
# script of a copy of the tree's scripts, with the folders of STATE; RC, OUT
# and CALLS are what it did.
run_case() {
  local script=$1 args=$2 account=$3 sudo=$4 terminal=$5 missing=$6 locale=$7 state=${8:-}
  exec 9>&-
  rm -rf "$WORK/tree" "$WORK/data" "$LOG"
  mkdir -p "$WORK/tree/scripts"
  [ -z "$state" ] || set_state "$state"
  BEFORE=$(folders_now)
  cp "$TREE/scripts/run.sh" "$TREE/scripts/install-deps.sh" "$TREE/scripts/build.sh" "$WORK/tree/scripts/"
  rm -f "$WORK/stubs/sudo"
  [ "$sudo" = none ] || cp "$WORK/sudo" "$WORK/stubs/sudo"
  touch "$LOG"
  local uid=1000 name=estimator
  [ "$account" = root ] && uid=0 name=root
  local command="bash '$WORK/tree/scripts/$script' $args"
  RC=0
  # Without a controlling terminal (setsid), or on one of its own (script).
  if [ "$terminal" = yes ]; then
    env -i PATH="$WORK/stubs:$WORK/machine" HOME="$WORK" XDG_DATA_HOME="$WORK/data" RUN_NO_START=1 \
      MISSING="$missing" LOCALE_THERE="$locale" ID_U=$uid ID_N=$name SUDO_MODE="$sudo" CALLS="$LOG" \
      script -qec "$command" /dev/null </dev/null >"$WORK/out" 2>&1 || RC=$?
  else
    env -i PATH="$WORK/stubs:$WORK/machine" HOME="$WORK" XDG_DATA_HOME="$WORK/data" RUN_NO_START=1 \
      MISSING="$missing" LOCALE_THERE="$locale" ID_U=$uid ID_N=$name SUDO_MODE="$sudo" CALLS="$LOG" \
      setsid -w bash -c "$command" </dev/null >"$WORK/out" 2>&1 || RC=$?
  fi
  OUT=$(tr -d '\r' <"$WORK/out")
  CALLS=$(cat "$LOG")
}

LINE_QT='apt-get install --no-install-recommends qt6-base-dev'
# script args account sudo terminal missing locale | status, the line printed
# ("-": none), what was run ("-": nothing)
while IFS='|' read -r script args account sudo terminal missing locale rc line ran; do
  [ -n "$script" ] && [ "${script:0:1}" != "#" ] || continue
  what="$script $args as $account, sudo $sudo, terminal $terminal, missing '$missing', locale $locale"
  run_case "$script" "$args" "$account" "$sudo" "$terminal" "$missing" "$locale"
  [ "$rc" = "*" ] || [ "$RC" = "$rc" ] || fail "$what: status $RC, not $rc: $OUT"
  if [ "$line" = - ]; then
    ! grep -q '^apt-get install' <<<"$OUT" || fail "$what: printed an install line: $OUT"
  else
    [ "$(grep '^apt-get install' <<<"$OUT")" = "$line" ] || fail "$what: did not print the line $line: $OUT"
    grep -q "nothing was changed" <<<"$OUT" || fail "$what: did not say why: $OUT"
  fi
  if [ "$ran" = - ]; then
    # Asking sudo whether it may be used changes nothing.
    [ -z "$(grep -v -e '^sudo -n true$' -e '^sudo -v$' <<<"$CALLS" | grep . || true)" ] || fail "$what: ran $CALLS"
  else
    grep -q -- "$ran" <<<"$CALLS" || fail "$what: did not run $ran: $CALLS"
  fi
  [ "$rc" != 3 ] || ! grep -q 'apt-get' <<<"$CALLS" || fail "$what: a stop ran apt-get: $CALLS"
done <<EOF2
# A machine with a test package missing, no sudo.
install-deps.sh|--program|person|none|no|bindfs|1|0|-|-
install-deps.sh||person|none|no|bindfs|1|3|apt-get install --no-install-recommends bindfs|-
install-deps.sh|--program|person|none|no|qt6-base-dev bindfs|1|3|$LINE_QT|-
install-deps.sh|--program|person|none|yes|qt6-base-dev|1|3|$LINE_QT|-
install-deps.sh|--program|person|none|no||1|0|-|-
install-deps.sh|--program|root|none|no|qt6-base-dev|1|0|-|^apt-get install -y --no-install-recommends qt6-base-dev$
install-deps.sh|--program|person|nopasswd|no|qt6-base-dev|1|0|-|^sudo -n apt-get install -y --no-install-recommends qt6-base-dev$
install-deps.sh|--program|person|password|no|qt6-base-dev|1|3|$LINE_QT|-
install-deps.sh|--program|person|password|yes|qt6-base-dev|1|0|-|^sudo apt-get install -y --no-install-recommends qt6-base-dev$
install-deps.sh|--program|person|refused|yes|qt6-base-dev|1|3|$LINE_QT|-
# The tests' locale: added where sudo may be used, else said and skipped.
install-deps.sh||person|nopasswd|no||0|0|-|^sudo -n locale-gen$
install-deps.sh||person|none|no||0|0|-|-
install-deps.sh|--program|person|nopasswd|no||0|0|-|-
# run.sh stops before it builds where the program's packages cannot be had,
# and builds where only a test's package is missing.
run.sh||person|none|no|qt6-base-dev|1|3|$LINE_QT|-
run.sh||person|none|no|bindfs|1|*|-|^cmake
EOF2

# run.sh changes nothing before its checks pass: where the program's packages
# cannot be had, or the program runs in the folder --fresh would move, it stops
# with the working folder, build/demo and the data folder as they were (no data
# folder made where there was none); where they pass, --fresh moves the old
# folder aside and build/demo someone worked in becomes the working folder.
# state args sudo missing | status, what the folders are after: kept (as
# before), aside (the old folder beside a new copy), taken (build/demo's copy)
while IFS='|' read -r state args sudo missing rc after; do
  if [ -z "$state" ] || [ "${state:0:1}" = "#" ]; then continue; fi
  what="run.sh $args in state $state, sudo $sudo, missing '$missing'"
  run_case run.sh "$args" person "$sudo" no "$missing" 1 "$state"
  [ "$RC" = "$rc" ] || fail "$what: status $RC, not $rc: $OUT"
  now=$(folders_now)
  case $after in
    kept)
      [ "$now" = "$BEFORE" ] || fail "$what: the folders changed: $(diff <(echo "$BEFORE") <(echo "$now") || true)"
      ! grep -q 'apt-get' <<<"$CALLS" || fail "$what: ran $CALLS" ;;
    aside)
      aside=("$WORK/data/korvante/start-up-"*)
      if [ ! -f "${aside[0]}/own.vq5" ] || [ ! -f "$WORK/data/korvante/start-up/tips.txt" ] ||
         [ -e "$WORK/data/korvante/start-up/own.vq5" ]; then
        fail "$what: the old folder was not moved aside: $OUT"
      fi ;;
    taken)
      [ -f "$WORK/data/korvante/start-up/WNYHO.YHO" ] || fail "$what: build/demo was not taken: $OUT" ;;
  esac
done <<EOF2
old|--fresh|none|qt6-base-dev|3|kept
legacy||none|qt6-base-dev|3|kept
none||none|qt6-base-dev|3|kept
none|--fresh|none|qt6-base-dev|3|kept
running|--fresh|nopasswd|qt6-base-dev|1|kept
running|--fresh|none||1|kept
old|--fresh|none||0|aside
legacy||none||0|taken
EOF2
exec 9>&-
echo "install_deps_test: ok"
