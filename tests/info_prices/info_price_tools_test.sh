#!/usr/bin/env bash
# The tools around information-price keys refuse what they cannot use, with
# the reason and a status that says so, and take its legitimate twin:
# demo_gen --info-price-key writes no folder for a file that gives no public
# key (the folder it does write holds that key); keygen never writes a key
# over anything; serve names a folder or port it cannot use.
#   info_price_tools_test.sh <demo_gen> <info_price_pack> <data/demo>
set -euo pipefail
DEMO_GEN=$1
PACK=$2
SOURCES=$3
WORK=$(mktemp -d)
SERVER=
cleanup() {
  [ -z "$SERVER" ] || { kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null || true; }
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "info_price_tools_test: $*" >&2; exit 1; }
# refused STATUS WHY COMMAND...: the command ends with that status, saying why.
refused() {
  local status=$1 why=$2 rc=0
  shift 2
  timeout 20 "$@" >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" = "$status" ] && grep -qF -- "$why" "$WORK/err" ||
    fail "$* was not refused with \"$why\" (status $rc): $(cat "$WORK/err")"
}

# keygen: new files are written; anything at either name is refused, named,
# and left as it was, and no half of a pair is left behind.
"$PACK" keygen "$WORK/key.pem" "$WORK/key.pub" >"$WORK/keygen.out" || fail "keygen into new files failed"
HEX=$(cat "$WORK/key.pub")
[ "$(cat "$WORK/keygen.out")" = "信息价公钥=$HEX" ] || fail "keygen printed $(cat "$WORK/keygen.out")"
[ "$(stat -c %a "$WORK/key.pem")" = 600 ] || fail "the private key may be read by others"
sums() { sha256sum "$WORK/key.pem" "$WORK/key.pub"; }
before=$(sums)
refused 1 "$WORK/key.pem: it is there already" "$PACK" keygen "$WORK/key.pem"
refused 1 "$WORK/key.pem: it is there already" "$PACK" keygen "$WORK/key.pem" "$WORK/other.pub"
refused 1 "$WORK/key.pub: it is there already" "$PACK" keygen "$WORK/other.pem" "$WORK/key.pub"
[ ! -e "$WORK/other.pem" ] && [ ! -e "$WORK/other.pub" ] || fail "a refused keygen left a key behind"
refused 1 "$WORK/same.pem: it is there already" "$PACK" keygen "$WORK/same.pem" "$WORK/same.pem"
[ ! -e "$WORK/same.pem" ] || fail "a refused keygen left a key behind"
mkdir "$WORK/folder"
mkfifo "$WORK/fifo"
ln -s "$WORK/nowhere" "$WORK/link"
for taken in folder fifo link; do
  refused 1 "$WORK/$taken: it is there already" "$PACK" keygen "$WORK/$taken"
done
[ ! -e "$WORK/nowhere" ] || fail "keygen wrote through a link"
[ "$(sums)" = "$before" ] || fail "a refused keygen changed the key"

# demo_gen --info-price-key: a public key, the line keygen prints or the
# private key are taken; a doubled label, two letters, an empty file, a FIFO
# and a private key cut short are refused before any folder is written.
printf '信息价公钥=%s\n' "$HEX" >"$WORK/line"
printf '信息价公钥=信息价公钥=%s\n' "$HEX" >"$WORK/doubled"
printf 'zz\n' >"$WORK/zz"
: >"$WORK/empty"
head -c 60 "$WORK/key.pem" >"$WORK/cut.pem"
for given in key.pub line key.pem; do
  "$DEMO_GEN" "$SOURCES" "$WORK/demo-$given" --info-price-key "$WORK/$given" >/dev/null 2>"$WORK/err" ||
    fail "demo_gen refused $given: $(cat "$WORK/err")"
  iconv -f GBK -t UTF-8 "$WORK/demo-$given/岚澈设置.ini" | tr -d '\r' | grep -qx "信息价公钥=$HEX" ||
    fail "the folder made with $given holds another key"
done
for given in doubled zz empty fifo cut.pem folder missing; do
  refused 2 "$WORK/$given" "$DEMO_GEN" "$SOURCES" "$WORK/refused-$given" --info-price-key "$WORK/$given"
  [ ! -e "$WORK/refused-$given" ] || fail "demo_gen wrote a folder for the key file $given"
done

# serve: a folder that is not there or no folder, a port that is no whole
# number from 1 to 65535 (in full-width digits too) are refused with the
# reason; a folder and a free port are served.
refused 2 "$WORK/absent does not exist" "$PACK" serve "$WORK/absent"
refused 2 "$WORK/key.pub is no folder" "$PACK" serve "$WORK/key.pub"
for port in abc 0 70000 "" ８０８０ -1 8080x; do
  refused 2 "--port $port: give a whole number, 1 to 65535" "$PACK" serve "$WORK/folder" --port "$port"
done
refused 2 "--port needs a value" "$PACK" serve "$WORK/folder" --port
refused 2 "unknown argument --prot" "$PACK" serve "$WORK/folder" --prot 8080
echo served >"$WORK/folder/file.txt"
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 20000))
  "$PACK" serve "$WORK/folder" --port "$port" >"$WORK/serve.out" 2>&1 &
  SERVER=$!
  for _ in $(seq 50); do grep -q serving "$WORK/serve.out" && break; kill -0 "$SERVER" 2>/dev/null || break; sleep 0.1; done
  grep -qx "serving $WORK/folder at http://127.0.0.1:$port" "$WORK/serve.out" && break
  wait "$SERVER" 2>/dev/null || true
  SERVER=
  grep -q "cannot listen" "$WORK/serve.out" || fail "serve on port $port: $(cat "$WORK/serve.out")"
done
[ -n "$SERVER" ] || fail "serve found no free port"
exec 5<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /file.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >&5
grep -q '^served' <&5 || fail "serve did not give the folder's file"
exec 5<&-
echo "info_price_tools_test: ok"
