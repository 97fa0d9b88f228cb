#!/usr/bin/env bash
# The tools around information-price keys refuse what they cannot use, with
# the reason and a status that says so, and take its legitimate twin:
# demo_gen --info-price-key writes no folder for a file that gives no public
# key (the folder it does write holds that key) and refuses an empty or
# repeated argument; keygen never writes a key over anything; serve names a
# folder or port it cannot use and why, and logs each request with its path.
#   info_price_tools_test.sh <demo_gen> <info_price_pack> <data/demo>
set -euo pipefail
DEMO_GEN=$1
PACK=$2
SOURCES=$3
WORK=$(mktemp -d)
SERVER=
SHARED=
cleanup() {
  [ -z "$SERVER" ] || { kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null || true; }
  rm -rf "$WORK" "$SHARED"
}
trap cleanup EXIT
fail() { echo "info_price_tools_test: $*" >&2; exit 1; }
# refused STATUS WHY COMMAND...: the command ends with that status, saying why.
refused() {
  local status=$1 why=$2 rc=0
  shift 2
  "$@" >"$WORK/out" 2>"$WORK/err" || rc=$?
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
# private key are taken, and so is each as the settings reader takes it (a
# byte-order mark, "＝" or an ideographic space before "=", GBK, CRLF) and
# the public key in PEM, alone or beside its private key; a doubled label,
# two letters, an empty file, a FIFO, a private key cut short, a PEM key of
# another kind and PEM keys of two key pairs are refused before any folder is
# written.
BOM=$'\xEF\xBB\xBF'
pem_public() {
  printf -- '-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n' \
    "$(perl -e 'print pack("H*", $ARGV[0])' "302a300506032b6570032100$1" | base64)"
}
"$PACK" keygen "$WORK/other.pem" "$WORK/other.pub" >/dev/null || fail "keygen of a second key failed"
printf '信息价公钥=%s\n' "$HEX" >"$WORK/line"
printf '%s信息价公钥=%s\r\n' "$BOM" "$HEX" >"$WORK/bom-line"
printf '%s%s\n' "$BOM" "$HEX" >"$WORK/bom-digits"
printf '信息价公钥＝%s\n' "$HEX" >"$WORK/full-equals"
printf '信息价公钥　= "%s"\n' "$HEX" >"$WORK/ideographic-space"
printf '信息价公钥＝%s\r\n' "$HEX" | iconv -f UTF-8 -t GBK >"$WORK/gbk-line"
pem_public "$HEX" >"$WORK/public.pem"
{ printf '%s' "$BOM"; cat "$WORK/public.pem"; } >"$WORK/bom-public.pem"
cat "$WORK/key.pem" "$WORK/public.pem" >"$WORK/pair.pem"
printf '信息价公钥=信息价公钥=%s\n' "$HEX" >"$WORK/doubled"
printf 'zz\n' >"$WORK/zz"
: >"$WORK/empty"
head -c 60 "$WORK/key.pem" >"$WORK/cut.pem"
printf -- '-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n' \
  "$(perl -e 'print pack("H*", $ARGV[0])' "3043300506032b6571033a00$(printf '%0114d' 7)" | base64 -w0)" >"$WORK/ed448.pem"
cat "$WORK/key.pem" "$WORK/other.pem" >"$WORK/two-pairs.pem"
pem_public "$(cat "$WORK/other.pub")" | cat "$WORK/key.pem" - >"$WORK/other-public.pem"
for given in key.pub line key.pem bom-line bom-digits full-equals ideographic-space gbk-line public.pem \
             bom-public.pem pair.pem; do
  "$DEMO_GEN" "$SOURCES" "$WORK/demo-$given" --info-price-key "$WORK/$given" >/dev/null 2>"$WORK/err" ||
    fail "demo_gen refused $given: $(cat "$WORK/err")"
  iconv -f GBK -t UTF-8 "$WORK/demo-$given/岚澈设置.ini" | tr -d '\r' | grep -qx "信息价公钥=$HEX" ||
    fail "the folder made with $given holds another key"
done
for given in doubled zz empty fifo cut.pem folder missing ed448.pem two-pairs.pem other-public.pem; do
  refused 2 "$WORK/$given" "$DEMO_GEN" "$SOURCES" "$WORK/refused-$given" --info-price-key "$WORK/$given"
  [ ! -e "$WORK/refused-$given" ] || fail "demo_gen wrote a folder for the key file $given"
done
refused 2 "ed448.pem holds a PEM block that is no Ed25519 key" \
  "$DEMO_GEN" "$SOURCES" "$WORK/refused" --info-price-key "$WORK/ed448.pem"
refused 2 "two-pairs.pem holds keys of different public keys" \
  "$DEMO_GEN" "$SOURCES" "$WORK/refused" --info-price-key "$WORK/two-pairs.pem"

# pack signs the region folders of a start-up folder's 信息价 with a key; a
# key that is no file, or none, is refused by name without waiting on it.
"$PACK" pack "$WORK/key.pem" "$WORK/demo-key.pub/信息价" "$WORK/vq2005A2.exe" >/dev/null 2>"$WORK/err" ||
  fail "pack failed: $(cat "$WORK/err")"
for given in fifo folder missing; do
  refused 1 "the key $WORK/$given " "$PACK" pack "$WORK/$given" "$WORK/demo-key.pub/信息价" "$WORK/refused.exe"
  [ ! -e "$WORK/refused.exe" ] || fail "pack wrote a package with the key $given"
done

# demo_gen's arguments: an empty key file name (an unset variable), an option
# given twice, an empty folder name are refused, writing no folder; each as
# the message says to give it is taken.
UNSET=
gen_args=(
  "--info-price-key is given an empty file name; give the key file|--info-price-key|$UNSET|$SOURCES|$WORK/args"
  "--info-price-key is given twice; give it once|$SOURCES|$WORK/args|--info-price-key|$WORK/key.pub|--info-price-key|$WORK/line"
  "--info-price-key is given twice; give it once|$SOURCES|$WORK/args|--info-price-key|$WORK/key.pub|--info-price-key|$WORK/key.pub"
  "--scale is given twice; give it once|$SOURCES|$WORK/args|--scale|2|--scale|1"
  "--replace is given twice; give it once|$SOURCES|$WORK/args|--replace|--replace"
  "an empty argument is given where a folder is named|$UNSET|$SOURCES|$WORK/args"
  "an empty argument is given where a folder is named|$SOURCES|$UNSET|$WORK/args"
)
for case in "${gen_args[@]}"; do
  IFS='|' read -r -a words <<<"$case"
  refused 2 "demo_gen: ${words[0]}" "$DEMO_GEN" "${words[@]:1}"
  [ ! -e "$WORK/args" ] || fail "demo_gen ${words[*]:1} wrote a folder"
done
"$DEMO_GEN" "$SOURCES" "$WORK/args" --scale 1 --replace --info-price-key "$WORK/key.pub" >/dev/null 2>"$WORK/err" ||
  fail "demo_gen with each option once failed: $(cat "$WORK/err")"
iconv -f GBK -t UTF-8 "$WORK/args/岚澈设置.ini" | tr -d '\r' | grep -qx "信息价公钥=$HEX" ||
  fail "the folder made with each option once holds another key"

# serve: a folder that is not there or no folder, a port that is no whole
# number from 1 to 65535 (in full-width digits too), a port given twice and
# an empty folder name are refused with the reason; a folder and a free port
# are served.
refused 2 "$WORK/absent does not exist" "$PACK" serve "$WORK/absent"
refused 2 "$WORK/key.pub is no folder" "$PACK" serve "$WORK/key.pub"
for port in abc 0 70000 "" ８０８０ -1 8080x; do
  refused 2 "--port $port: give a whole number, 1 to 65535" "$PACK" serve "$WORK/folder" --port "$port"
done
refused 2 "--port needs a value" "$PACK" serve "$WORK/folder" --port
refused 2 "unknown argument --prot" "$PACK" serve "$WORK/folder" --prot 8080
refused 2 "--port is given twice; give it once" "$PACK" serve "$WORK/folder" --port 8080 --port 8081
refused 2 "an empty argument is given where the folder is named" "$PACK" serve "$UNSET" "$WORK/folder"
echo served >"$WORK/folder/file.txt"
mkdir "$WORK/folder/sub"
# start_serve OUT PROGRAM...: starts a server of the folder on a free port
# (PORT), its output in OUT; SERVER is its process. A port found in use is
# left for another, as the message says.
start_serve() {
  local out=$1
  shift
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    PORT=$((20000 + RANDOM % 20000))
    "$@" serve "$WORK/folder" --port "$PORT" >"$out" 2>&1 &
    SERVER=$!
    until grep -q serving "$out" || ! kill -0 "$SERVER" 2>/dev/null; do sleep 0.05; done
    grep -qx "serving $WORK/folder at http://127.0.0.1:$PORT" "$out" && return
    wait "$SERVER" 2>/dev/null || true
    SERVER=
    grep -qF "cannot listen on 127.0.0.1:$PORT: the port is in use" "$out" || fail "serve on port $PORT: $(cat "$out")"
  done
  fail "serve found no free port"
}
start_serve "$WORK/serve.out" "$PACK"
port=$PORT
# request TEXT: the server's answer to one connection sending TEXT.
request() {
  exec 5<>"/dev/tcp/127.0.0.1/$port"
  printf '%b' "$1" >&5
  cat <&5 >"$WORK/answer"
  exec 5<&-
}
request 'GET /file.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'
grep -q '^served' "$WORK/answer" || fail "serve did not give the folder's file"

# A busy port is refused saying so; another port, as the message advises, is
# served.
refused 1 "cannot listen on 127.0.0.1:$port: the port is in use" "$PACK" serve "$WORK/folder" --port "$port"
grep -qF "give a free port with --port N" "$WORK/err" || fail "a busy port was refused without advice"
first=$SERVER
start_serve "$WORK/serve2.out" "$PACK"
kill "$SERVER"
wait "$SERVER" 2>/dev/null || true
SERVER=$first

# A port only root may use: refused for another account saying so; a higher
# one, as the message advises, is served to it.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && getent passwd nobody >/dev/null; then
  SHARED=$(mktemp -d)
  chmod 755 "$SHARED"
  cp "$PACK" "$SHARED/"
  as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$SHARED/$(basename "$PACK")")
  chmod 755 "$WORK"
  refused 1 "cannot listen on 127.0.0.1:1023: this account may not use port 1023" \
    "${as_nobody[@]}" serve "$WORK/folder" --port 1023
  grep -qF "give a higher port with --port N" "$WORK/err" || fail "a root's port was refused without advice"
  start_serve "$WORK/serve3.out" "${as_nobody[@]}"
  kill "$SERVER"
  wait "$SERVER" 2>/dev/null || true
  SERVER=$first
  chmod 700 "$WORK"
fi

# Each request is logged with its path and status, a failed one with the
# reason; what a client sends never reaches the terminal as control
# characters. A head left unfinished by a client that went away never joins
# the next connection's.
for _ in $(seq 20); do
  exec 5<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /stale' >&5
  exec 5<&-
done
while IFS='|' read -r sent status logged; do
  request "$sent"
  grep -q "^HTTP/1.1 $status " "$WORK/answer" || fail "serve answered $sent with $(head -1 "$WORK/answer")"
  until grep -qF -- "$logged" "$WORK/serve.out"; do
    kill -0 "$SERVER" 2>/dev/null || fail "serve ended: $(cat "$WORK/serve.out")"
    sleep 0.05
  done
done <<'EOF2'
GET /file.txt HTTP/1.1\r\n\r\n|200|GET /file.txt 200
GET /missing.txt HTTP/1.1\r\n\r\n|404|GET /missing.txt 404 (no file of the folder)
GET /../x HTTP/1.1\r\n\r\n|404|GET /../x 404 (no file of the folder)
GET /sub HTTP/1.1\r\n\r\n|404|GET /sub 404 (no file (a folder stands there))
POST /file.txt HTTP/1.1\r\n\r\n|405|POST /file.txt 405 (only GET is answered)
GET /%1B[2Jx%0A HTTP/1.1\r\n\r\n|404|GET /%1B[2Jx%0A 404
GET /a%25b HTTP/1.1\r\n\r\n|404|GET /a%25b 404
NONSENSE\r\n\r\n|400|NONSENSE 400 (its first line is no request)
EOF2
[ "$(grep -c 'GET /file.txt 200' "$WORK/serve.out")" = 2 ] || fail "serve log: $(cat "$WORK/serve.out")"
! grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$WORK/serve.out" || fail "the log holds control characters"
echo "info_price_tools_test: ok"
