#!/usr/bin/env bash
# Checks that the build never writes the working folder scripts/run.sh starts
# the program in. The folder is a copy of build/demo made once; a library, a
# supplement, both ini files and a project changed or added there survive a
# change of the demo sources and the next run.sh, while the build writes
# build/demo anew. Also: --fresh keeps the old folder beside the new copy, a
# build/demo someone worked in (as earlier set-ups had it) becomes the working
# folder before the build writes it, neither is moved or copied while the
# program runs in it (its lock found wherever the program keeps it, anything
# else at the lock's name passed over), a start the program would refuse
# stops before the build, two run.sh started at once make one whole copy, a
# source changed with an old time is built, a relative project path is the
# caller's, the run.sh after the one that configured the tree builds
# nothing, and demo_gen refuses a folder with files. Last, run.sh builds the
# tools the README names, and the README's commands work as written.
# Runs run.sh without starting the program, in a private data folder; the
# changed source file is put back and build/demo written again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
SCRATCH=$(mktemp -d)
CHANGED=data/demo/tips.txt
DEMO=build/demo
cp "$CHANGED" "$SCRATCH/source.orig"
# A users file already in build/demo waits outside it meanwhile.
USERS=$(find "$DEMO" -maxdepth 1 -iname WNYHO.YHO -print -quit 2>/dev/null || true)
[ -z "$USERS" ] || mv "$USERS" "$SCRATCH/users.orig"
# Processes the check started that may still run: ended with it.
STARTED=()
put_back() {
  [ ${#STARTED[@]} = 0 ] || kill "${STARTED[@]}" 2>/dev/null || true
  cp "$SCRATCH/source.orig" "$CHANGED"
  rm -f "$DEMO/own.vq5" "$DEMO/WNYHO.YHO"
  [ -z "$USERS" ] || mv "$SCRATCH/users.orig" "$USERS"
  rm -rf "$SCRATCH"
  BUILD_DIR=build BUILD_TARGETS=demo_folder bash scripts/build.sh >/dev/null
}
trap put_back EXIT
export XDG_DATA_HOME=$SCRATCH/data RUN_NO_START=1
# The person's own runtime folder, where the program keeps the lock of a
# folder the person may not write.
export XDG_RUNTIME_DIR=$SCRATCH/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
FOLDER=$XDG_DATA_HOME/korvante/start-up

fail() { echo "run folder check: $*" >&2; exit 1; }
# Waits for an event: runs the command given until it succeeds, looking
# again every moment. Only the guard against an endless block, as long as the
# C++ tests' (300 s), ends a wait for an event that never comes, failing the
# check with what was awaited.
GUARD=300
wait_for() {
  local what=$1 from=$SECONDS
  shift
  until "$@"; do
    [ $((SECONDS - from)) -lt "$GUARD" ] || fail "still waiting after $GUARD s for $what"
    sleep 0.02
  done
}
# Whether the process $1 runs (has not ended, whether or not it was waited for).
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}
# Whether the process $1 holds a lock file of the folder $2 and says in it
# that it took the lock.
holds_lock() {
  local lock
  for lock in "$2/$LOCK_NAME" "$2/$LOCK_NAME".??????; do
    [ -f "$lock" ] && grep -qx "pid=$1" "$lock" && grep -qx taken "$lock" && ! flock -n -s "$lock" true && return 0
  done
  return 1
}
run() { bash scripts/run.sh "$@" >"$SCRATCH/run.log" 2>&1 || { cat "$SCRATCH/run.log" >&2; fail "run.sh $* failed"; }; }
# Path, size and checksum of every file under a folder.
sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
# The file of that name in a folder, whatever the case of its name.
file_in() { find "$1" -maxdepth 1 -iname "$2" -print -quit; }
# The edits a person makes in a start-up folder.
edit_folder() {
  printf 'changed library' >"$(file_in "$1/系统库" WNCLML.MLL)"
  printf 'own materials' >>"$(file_in "$1/补充" wnzbcl.lib)"
  printf '[check]\r\nkept=1\r\n' >>"$(file_in "$1" 岚澈设置.ini)"
  printf '; own line\r\n' >>"$(file_in "$1" 报表设置.ini)"
  printf 'project' >"$1/own.vq5"
}
# A tip line that marks demo folders written after the change of the sources.
TIP="run folder check tip"

# The first run makes the working folder as a copy of build/demo, also when
# two run.sh start at once: one makes it whole, the other waits and uses it.
bash scripts/run.sh >"$SCRATCH/first.log" 2>&1 & first=$!
bash scripts/run.sh >"$SCRATCH/second.log" 2>&1 & second=$!
wait "$first" || { cat "$SCRATCH/first.log" >&2; fail "the first of two run.sh at once failed"; }
wait "$second" || { cat "$SCRATCH/second.log" >&2; fail "the second of two run.sh at once failed"; }
[ -d "$FOLDER" ] || fail "no working folder $FOLDER"
diff -r "$DEMO" "$FOLDER" >/dev/null || fail "the working folder is not a copy of $DEMO"
set -- "$FOLDER".*
[ ! -e "$1" ] || fail "a part copy was left beside the working folder: $1"
[ "$(cat "$SCRATCH/first.log" "$SCRATCH/second.log" | grep -c 'is a copy of')" = 1 ] || fail "two run.sh both copied"

# The person's edits; the same edits in build/demo show that the build does
# write that folder again.
edit_folder "$FOLDER"
edit_folder "$DEMO"
sums "$FOLDER" >"$SCRATCH/edited.sums"
printf '%s\n' "$TIP" >>"$CHANGED"
run
grep -q "$TIP" "$(file_in "$DEMO" WNTips.txt)" || fail "the build did not write $DEMO again"
! grep -q 'changed library' "$(file_in "$DEMO/系统库" WNCLML.MLL)" || fail "the build kept $DEMO's library"
sums "$FOLDER" | cmp -s - "$SCRATCH/edited.sums" || fail "the working folder changed"
! grep -q "$TIP" "$(file_in "$FOLDER" WNTips.txt)" || fail "the working folder took the new sources"

# A source changed since the last build that says it is older (copied or
# unpacked with its times kept) is built all the same.
printf '%s with an old time\n' "$TIP" >>"$CHANGED"
touch -d @86400 "$CHANGED"
run
grep -q "$TIP with an old time" "$(file_in "$DEMO" WNTips.txt)" || fail "a source changed with an old time was not built"

# A tree configured by run.sh (as on the first set-up) is not built again by
# the next run.sh when nothing has changed: the configure's cache is older than
# the stamp of that build.
rm -f build/CMakeCache.txt
run
run
! grep -q 'Built target' "$SCRATCH/run.log" || fail "run.sh built again after the set-up with nothing changed"

# demo_gen writes no folder with files in it.
if build/tools/demo_gen/demo_gen data/demo "$FOLDER" 2>/dev/null; then fail "demo_gen wrote into $FOLDER"; fi
sums "$FOLDER" | cmp -s - "$SCRATCH/edited.sums" || fail "demo_gen changed the working folder"

# A running copy of the program holds the lock file of its folder; it goes on
# writing the folder by its old name, so --fresh leaves the folder where it is.
LOCK_NAME=.~korvante.lock
# hold_lock FOLDER [LOCK FILE]: a copy on display :99 holds the lock, until
# let_go. The holder says "held" on a FIFO once flock holds the file; a
# holder that could not take it closes the FIFO without a word.
hold_lock() {
  local lock=${2:-$1/$LOCK_NAME} word=
  rm -f "$SCRATCH/held"
  mkfifo "$SCRATCH/held"
  ( exec 7>"$SCRATCH/held" 9>"$lock"
    flock -n 9
    printf 'pid=%s\nhost=%s\ndisplay=:99\n' $BASHPID "$(hostname)" >&9
    echo held >&7
    exec 7>&- sleep infinity ) &
  HOLDER=$!
  STARTED+=("$HOLDER")
  HELD=$lock
  read -r word <"$SCRATCH/held" || true
  [ "$word" = held ] || fail "could not hold $lock"
}
let_go() {
  kill "$HOLDER"
  wait "$HOLDER" 2>/dev/null || true
  rm -f "$HELD"
}
hold_lock "$FOLDER"
if bash scripts/run.sh --fresh >"$SCRATCH/run.log" 2>&1; then let_go; fail "--fresh moved a folder the program runs in"; fi
grep -q "running in" "$SCRATCH/run.log" || { let_go; fail "--fresh did not say why it stopped"; }
let_go
set -- "$FOLDER"-*
[ ! -e "$1" ] || fail "--fresh moved a folder the program runs in"
sums "$FOLDER" | cmp -s - "$SCRATCH/edited.sums" || fail "--fresh changed a folder the program runs in"

# A start the program would refuse (its folder held by a copy on another
# display) stops before the build, naming that copy. The stamp of the last
# build, set back to 1970, has every source newer: a build would renew it.
STAMP=build/.run-built
touch -d @0 "$STAMP"
hold_lock "$FOLDER"
if DISPLAY=:98 bash scripts/run.sh >"$SCRATCH/run.log" 2>&1; then let_go; fail "a start in a folder held elsewhere went on"; fi
let_go
grep -q "running in .*display :99" "$SCRATCH/run.log" || fail "a refused start did not name the copy: $(cat "$SCRATCH/run.log")"
[ "$(stat -c %Y "$STAMP")" = 0 ] || fail "a refused start built first"
# The tree is as the last run.sh built it.
touch "$STAMP"

# What stands at the lock's name and is no file is nobody's lock: a start
# passes over it at once and writes nothing through it.
for kind in fifo folder link; do
  case $kind in
    fifo) mkfifo "$FOLDER/$LOCK_NAME" ;;
    folder) mkdir "$FOLDER/$LOCK_NAME" ;;
    link) ln -s "$SCRATCH/elsewhere" "$FOLDER/$LOCK_NAME" ;;
  esac
  timeout "$GUARD" bash scripts/run.sh >"$SCRATCH/run.log" 2>&1 ||
    { rm -r "${FOLDER:?}/$LOCK_NAME"; fail "a $kind at the lock's name stopped a start: $(cat "$SCRATCH/run.log")"; }
  rm -r "${FOLDER:?}/$LOCK_NAME"
done
[ ! -e "$SCRATCH/elsewhere" ] || fail "run.sh wrote through a link"

# A copy holds the folder also by the second form of the lock's name, and
# from the folders below it the program saves in (where the person may not
# write the folder itself): --fresh finds it there.
for held in "$FOLDER/$LOCK_NAME.Ab12Cd" "$FOLDER/系统库/$LOCK_NAME" "$FOLDER/信息价/福州地区/$LOCK_NAME.x9Y8z7"; do
  hold_lock "$FOLDER" "$held"
  if bash scripts/run.sh --fresh >"$SCRATCH/run.log" 2>&1; then let_go; fail "--fresh moved a folder held by $held"; fi
  let_go
  grep -q "running in .*display :99" "$SCRATCH/run.log" || fail "--fresh did not name the copy holding $held: $(cat "$SCRATCH/run.log")"
done

# Where the person may write none of them, the lock is in the person's
# runtime folder, as the program keeps it: --fresh finds it there.
SAVED_IN=("$FOLDER/系统库" "$FOLDER/补充" "$FOLDER/报价" "$FOLDER/信息价")
chmod 555 "${SAVED_IN[@]}"
hold_lock "$FOLDER" "$XDG_RUNTIME_DIR/korvante-$(stat -c '%d-%i' "$FOLDER").lock"
if bash scripts/run.sh --fresh >"$SCRATCH/run.log" 2>&1; then let_go; chmod 755 "$FOLDER" "${SAVED_IN[@]}"; fail "--fresh moved a read-only folder in use"; fi
let_go
chmod 755 "$FOLDER" "${SAVED_IN[@]}"
grep -q "running in" "$SCRATCH/run.log" || fail "--fresh did not say why it stopped: $(cat "$SCRATCH/run.log")"

# Two run.sh at once, one or both with --fresh, on one display or two, beside
# a busy loop on every core: the later waits until the program the first
# started holds its folder, so no folder is moved or copied while a program
# starts or runs in it. The program left running works in the working folder
# and holds its lock there. The other run.sh is told that the program runs
# there, naming its display, and changes nothing; a plain start on the
# program's display hands its files to it instead (its own program ends
# handing over, status 0). RACE_ROUNDS rounds of each case (a few by default).
RACE_DATA=$SCRATCH/race
RACE_FOLDER=$RACE_DATA/korvante/start-up
race_run() {
  local display=$1 log=$2
  shift 2
  [ "${1:-}" != plain ] || shift
  env -u RUN_NO_START -u WAYLAND_DISPLAY XDG_DATA_HOME="$RACE_DATA" XDG_CONFIG_HOME="$SCRATCH/config" \
    DISPLAY="$display" QT_QPA_PLATFORM=offscreen bash scripts/run.sh "$@" >"$log" 2>&1 &
}
XDG_DATA_HOME=$RACE_DATA run
load=()
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) & load+=($!)
done
STARTED+=("${load[@]}")
rounds=0 refused=0 handed=0
while read -r how1 display1 how2 display2; do
  for _ in $(seq "${RACE_ROUNDS:-3}"); do
    rounds=$((rounds + 1))
    race_run "$display1" "$SCRATCH/race1.log" "$how1"; first=$!
    race_run "$display2" "$SCRATCH/race2.log" "$how2"; second=$!
    STARTED+=("$first" "$second")
    rc=0
    wait -n -p ended "$first" "$second" || rc=$?
    if [ "$ended" = "$first" ]; then
      winner=$second how=$how2 display=$display2 lost=$how1 lost_display=$display1 lost_log=$SCRATCH/race1.log
      won_log=$SCRATCH/race2.log
    else
      winner=$first how=$how1 display=$display1 lost=$how2 lost_display=$display2 lost_log=$SCRATCH/race2.log
      won_log=$SCRATCH/race1.log
    fi
    said="$lost run.sh beside $how on $display (round $rounds)"
    alive "$winner" || fail "$said: the first program ended: $(cat "$won_log")"
    # The loser: told that the program runs in the working folder and by
    # whom, or, on its display, handed over.
    if [ "$rc" = 0 ] && [ "$lost" = plain ] && [ "$lost_display" = "$display" ]; then
      ! grep -q 'running in' "$lost_log" || fail "$said: $(cat "$lost_log")"
      handed=$((handed + 1))
    else
      [ "$rc" = 1 ] && grep -qxF "run.sh: the program is running in $RACE_FOLDER (user $(id -un) host $(hostname) display $display); close it first." "$lost_log" ||
        fail "$said: status $rc: $(cat "$lost_log")"
      refused=$((refused + 1))
    fi
    ! grep -q 'kept as\|is a copy of' "$lost_log" || fail "$said: the loser changed a folder: $(cat "$lost_log")"
    # The program left running works in the working folder and holds it.
    [ "$(readlink "/proc/$winner/cwd")" = "$(realpath "$RACE_FOLDER")" ] ||
      fail "$said: the program works in $(readlink "/proc/$winner/cwd"): $(cat "$won_log")"
    holds_lock "$winner" "$RACE_FOLDER" || fail "$said: the program does not hold $RACE_FOLDER"
    set -- "$RACE_FOLDER"-*
    if [ "$how" = --fresh ]; then
      [ $# = 1 ] && [ -d "$1" ] && [ "$(grep -c 'kept as' "$won_log")" = 1 ] || fail "$said: kept $*: $(cat "$won_log")"
    else
      [ ! -e "$1" ] || fail "$said: a plain start moved the folder: $*"
    fi
    kill "$winner"
    wait "$winner" 2>/dev/null || true
    rm -rf "$RACE_FOLDER"-*
  done
done <<'EOF2'
--fresh :91 --fresh :91
plain :91 --fresh :91
--fresh :91 --fresh :92
plain :91 --fresh :92
EOF2
kill "${load[@]}"
wait "${load[@]}" 2>/dev/null || true
echo "run folder check: $rounds rounds of two run.sh at once: $refused losers told the program runs in the" \
     "working folder, $handed handed over to it on its display"

# A project named by a relative path is the one in the caller's folder;
# switches, and the printer, driver and port after /pt, stay as given.
(cd build && bash ../scripts/run.sh /pt "demo/示例工程(定额计价).vq5" 打印机 驱动 端口) >"$SCRATCH/run.log" 2>&1 ||
  { cat "$SCRATCH/run.log" >&2; fail "run.sh with a relative path failed"; }
printf 'argument: %s\n' /pt "$PWD/build/demo/示例工程(定额计价).vq5" 打印机 驱动 端口 >"$SCRATCH/expected"
grep '^argument: ' "$SCRATCH/run.log" | cmp -s - "$SCRATCH/expected" ||
  fail "run.sh passed other arguments: $(grep '^argument: ' "$SCRATCH/run.log")"

# --fresh: a new copy, the old folder kept whole beside it.
run --fresh
diff -r "$DEMO" "$FOLDER" >/dev/null || fail "--fresh made no copy of $DEMO"
set -- "$FOLDER"-*
[ $# = 1 ] && [ -d "$1" ] || fail "--fresh kept no old folder"
sums "$1" | cmp -s - "$SCRATCH/edited.sums" || fail "--fresh changed the old folder"

# A build/demo with a users file in it, with no working folder yet: it becomes
# the working folder before a change of the sources lets the build write it.
mv -T "$FOLDER" "$SCRATCH/second"
edit_folder "$DEMO"
printf 'users' >"$DEMO/WNYHO.YHO"
sums "$DEMO" >"$SCRATCH/worked.sums"
printf '%s again\n' "$TIP" >>"$CHANGED"
# Not while the program runs there: it would go on writing build/demo.
hold_lock "$DEMO"
if bash scripts/run.sh >"$SCRATCH/run.log" 2>&1; then let_go; fail "a build/demo the program runs in was copied"; fi
let_go
[ ! -e "$FOLDER" ] || fail "a build/demo the program runs in was copied"
sums "$DEMO" | cmp -s - "$SCRATCH/worked.sums" || fail "the work in $DEMO was written over while the program ran"
run
sums "$FOLDER" | cmp -s - "$SCRATCH/worked.sums" || fail "the work in $DEMO was not kept"
grep -q "$TIP again" "$(file_in "$DEMO" WNTips.txt)" || fail "the build did not write $DEMO again"

# The README's set-up builds every tool the README names (run.sh builds them
# again when they are missing), and its commands and examples work as written;
# the example's out folder in /tmp is taken into the scratch folder.
TOOLS=$(grep -o 'build/tools/[a-z_]*/[a-z_]*' README.md | sort -u)
[ -n "$TOOLS" ] || fail "the README names no tool"
for tool in $TOOLS; do rm -f "$tool"; done
run
for tool in $TOOLS; do [ -x "$tool" ] || fail "run.sh did not build $tool, which the README names"; done
example=$(sed -n 's|^ *\(build/tools/print_reports/print_reports .*\)$|\1|p' README.md)
[ -n "$example" ] || fail "the README gives no example of print_reports"
eval "${example//\/tmp\/reports/\"\$SCRATCH/reports\"}" >"$SCRATCH/example.log" 2>"$SCRATCH/example.err" ||
  fail "the README's example failed: $example: $(cat "$SCRATCH/example.err")"
[ "$(grep -c '	[1-9][0-9]*$' "$SCRATCH/example.log")" = 20 ] && [ "$(find "$SCRATCH/reports" -name '*.pdf' | wc -l)" = 20 ] ||
  fail "the README's example did not write the twenty reports: $(cat "$SCRATCH/example.log")"
build/tools/price_project/price_project build/demo "build/demo/示例工程(清单计价).vq5" >"$SCRATCH/priced.log" 2>&1 ||
  fail "price_project failed: $(cat "$SCRATCH/priced.log")"
grep -q . "$SCRATCH/priced.log" || fail "price_project printed nothing"
build/tools/demo_gen/demo_gen data/demo "$SCRATCH/own-demo" >/dev/null && cp resources/images/wnlogo.gif "$SCRATCH/own-demo/wnlogo.avi" ||
  fail "the README's demo_gen commands failed"
! iconv -f GBK -t UTF-8 "$(file_in "$SCRATCH/own-demo" 岚澈设置.ini)" | grep -q 信息价公钥 || fail "demo_gen put a key in without --info-price-key"
build/tools/demo_gen/demo_gen data/demo "$SCRATCH/keyed-demo" --info-price-key build/demo_keys/info_price_key.pub >/dev/null ||
  fail "demo_gen --info-price-key failed"
iconv -f GBK -t UTF-8 "$(file_in "$SCRATCH/keyed-demo" 岚澈设置.ini)" |
  grep -q "信息价公钥=$(cat build/demo_keys/info_price_key.pub)" ||
  fail "demo_gen --info-price-key did not put the demo key into the folder's settings"
build/tools/info_price_pack/info_price_pack keygen "$SCRATCH/key.pem" >"$SCRATCH/keygen.log" || fail "info_price_pack keygen failed"
grep -qx '信息价公钥=[0-9a-f]\{64\}' "$SCRATCH/keygen.log" || fail "keygen printed no 信息价公钥 line: $(cat "$SCRATCH/keygen.log")"
# The key keygen printed, given as its line or as the private key file, is the folder's.
for given in "$SCRATCH/keygen.log" "$SCRATCH/key.pem"; do
  rm -rf "$SCRATCH/own-keyed-demo"
  build/tools/demo_gen/demo_gen data/demo "$SCRATCH/own-keyed-demo" --info-price-key "$given" >/dev/null ||
    fail "demo_gen --info-price-key $given failed"
  iconv -f GBK -t UTF-8 "$(file_in "$SCRATCH/own-keyed-demo" 岚澈设置.ini)" | tr -d '\r' | grep -qxF "$(cat "$SCRATCH/keygen.log")" ||
    fail "demo_gen --info-price-key $given did not put the key keygen printed into the folder's settings"
done
if build/tools/info_price_pack/info_price_pack keygen "$SCRATCH/key.pem" >/dev/null 2>&1; then fail "keygen wrote over a key"; fi
# The README's start in another start-up folder: the program works there (it
# holds the folder's lock and says it took it) until it is closed. The
# program is the last process of the command, started by a shell that ends
# with it.
start=$(sed -n 's|^ *\((cd "<new folder>" \&\& .*)\)$|\1|p' README.md)
[ -n "$start" ] || fail "the README does not say how to start the program in another folder"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$SCRATCH/config timeout "$GUARD" \
  bash -c "${start//<new folder>/$SCRATCH/own-demo}" >/dev/null 2>&1 & started=$!
STARTED+=("$started")
started_program() {
  local pid
  for pid in $(pgrep -s 0 -x korvante); do
    ! holds_lock "$pid" "$SCRATCH/own-demo" || return 0
  done
  ! alive "$started"
}
wait_for "the program started by the README's command to take its folder" started_program
alive "$started" || fail "the README's start in another folder did not work there: $start"
kill "$started" 2>/dev/null || true
wait "$started" 2>/dev/null || true
# A value a tool cannot use is refused with its reason; its legitimate twin is taken.
refused() {
  local why=$1 rc=0
  shift
  "$@" >/dev/null 2>"$SCRATCH/refused.err" || rc=$?
  [ "$rc" = 2 ] && grep -q -- "$why" "$SCRATCH/refused.err" || fail "$* was not refused with \"$why\" (status $rc): $(cat "$SCRATCH/refused.err")"
}
for scale in 0 11 abc; do
  refused "give a whole number, 1 to 10" build/tools/demo_gen/demo_gen data/demo "$SCRATCH/scaled-demo" --scale "$scale"
done
[ ! -e "$SCRATCH/scaled-demo" ] || fail "demo_gen wrote a folder it was given a scale it cannot use for"
for speciality in 土建 0 7 1x ""; do
  refused "1 土建, 2 装饰, 3 安装, 4 市政, 5 园林, 6 修缮" build/tools/price_project/price_project build/demo --quota-library "$speciality"
done
refused "1 土建, 2 装饰, 3 安装, 4 市政, 5 园林, 6 修缮" build/tools/price_project/price_project build/demo --quota-library
build/tools/price_project/price_project build/demo --quota-library 6 >"$SCRATCH/library.log" 2>&1 && grep -q '^record' "$SCRATCH/library.log" ||
  fail "price_project --quota-library 6 failed: $(head -3 "$SCRATCH/library.log")"
export QT_QPA_PLATFORM=offscreen
refused "no such report" build/tools/report_look/report_look build/demo --report 999
refused "no such report" build/tools/report_look/report_look build/demo --report 5
refused "WIDTHxHEIGHT" build/tools/report_look/report_look build/demo --size abc
refused "WIDTHxHEIGHT" build/tools/report_look/report_look build/demo --size 0x600
refused "whole seconds" build/tools/report_look/report_look build/demo --preview-after soon
refused "number of rows" build/tools/report_look/report_look build/demo --report 101 --sample-rows -1
refused "needs a value" build/tools/report_look/report_look build/demo --report
refused "unknown argument" build/tools/report_look/report_look build/demo --reprot 101
# The print master stays up until it is closed, and writes nothing into the
# folder it looks at, however a report is chosen.
sums "$DEMO" >"$SCRATCH/demo.sums"
for args in "" "--report 101" "--report 103 --sample-rows 4 --size 900x700 --preview-after 1"; do
  rc=0
  # (Its temporary folder, left behind when the timeout stops it, goes with the scratch folder.)
  # shellcheck disable=SC2086 # the words of args are the arguments
  TMPDIR=$SCRATCH timeout 5 build/tools/report_look/report_look build/demo $args >/dev/null 2>&1 || rc=$?
  [ "$rc" = 124 ] || fail "report_look $args ended at once (status $rc)"
done
sums "$DEMO" | cmp -s - "$SCRATCH/demo.sums" || fail "report_look wrote into $DEMO"
echo "run folder check: the working folder kept every edit; the README's tools work as written"
