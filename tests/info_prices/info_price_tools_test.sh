#!/usr/bin/env bash
# The tools around information-price keys refuse what they cannot use, with
# the reason and a status that says so, and take its legitimate twin:
# demo_gen --info-price-key writes no folder for a file that gives no public
# key (the folder it does write holds that key), nor for sources it cannot
# read, and refuses an empty or repeated argument; keygen never writes a key
# over anything; pack names a folder that gives nothing to pack and what it
# lacks; serve names a folder or port it cannot use and why, and logs each
# request with its path and the reason of the call that failed.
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
# Keys of one pair in several forms are taken, in any order; a key of a
# second pair in any form beside them (a line, its digits, a PEM block, with
# "＝", in GBK, in capitals), or a line that is no key, is refused.
OTHER=$(cat "$WORK/other.pub")
UPPER=$(printf '%s' "$HEX" | tr a-f A-F)
pem_public "$OTHER" >"$WORK/other-public-only.pem"
mixed=(
  "taken|key.pem|line"
  "taken|line|key.pem"
  "taken|key.pub|public.pem"
  "taken|public.pem|key.pem|key.pub"
  "taken|key.pem|upper"
  "taken|gbk-line|key.pem"
  "refused|key.pem|other-line"
  "refused|other.pub|public.pem"
  "refused|other.pub|key.pem"
  "refused|public.pem|other.pub"
  "refused|key.pem|other-line|key.pem"
  "refused|key.pem|other-full-equals"
  "refused|other-gbk-line|key.pem"
  "refused|key.pem|other-upper"
  "refused|key.pub|other-public-only.pem"
  "refused|key.pem|zz"
)
printf '%s\n' "$UPPER" >"$WORK/upper"
printf '信息价公钥=%s\n' "$OTHER" >"$WORK/other-line"
printf '信息价公钥＝%s\n' "$OTHER" >"$WORK/other-full-equals"
printf '信息价公钥＝%s\r\n' "$OTHER" | iconv -f UTF-8 -t GBK >"$WORK/other-gbk-line"
printf '%s\n' "$OTHER" | tr a-f A-F >"$WORK/other-upper"
for case in "${mixed[@]}"; do
  IFS='|' read -r -a parts <<<"$case"
  name=mixed-$(IFS=+; echo "${parts[*]:1}")
  for part in "${parts[@]:1}"; do cat "$WORK/$part"; done >"$WORK/$name"
  if [ "${parts[0]}" = taken ]; then
    "$DEMO_GEN" "$SOURCES" "$WORK/demo-$name" --info-price-key "$WORK/$name" >/dev/null 2>"$WORK/err" ||
      fail "demo_gen refused $name: $(cat "$WORK/err")"
    iconv -f GBK -t UTF-8 "$WORK/demo-$name/岚澈设置.ini" | tr -d '\r' | grep -qix "信息价公钥=$HEX" ||
      fail "the folder made with $name holds another key"
  else
    refused 2 "$WORK/$name holds" "$DEMO_GEN" "$SOURCES" "$WORK/refused-$name" --info-price-key "$WORK/$name"
    [ ! -e "$WORK/refused-$name" ] || fail "demo_gen wrote a folder for the key file $name"
  fi
done
refused 2 "mixed-key.pem+zz holds a line that is no key (line 4)" \
  "$DEMO_GEN" "$SOURCES" "$WORK/refused" --info-price-key "$WORK/mixed-key.pem+zz"
refused 2 "mixed-key.pem+other-line holds keys of different public keys" \
  "$DEMO_GEN" "$SOURCES" "$WORK/refused" --info-price-key "$WORK/mixed-key.pem+other-line"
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

# pack names a source folder that gives nothing to pack and what it lacks:
# one that is not there, a file, an empty folder, a folder without region
# folders, a start-up folder (whose 信息价 it names), region folders with more
# files than a package holds, a file in a region folder's place; the folder
# 信息价 itself, and 64 files, are packed.
mkdir -p "$WORK/no-regions/其他" "$WORK/many/福州地区" "$WORK/empty-folder" "$WORK/region-file/三明地区"
echo "no folder" >"$WORK/region-file/福州地区"
cp "$WORK/demo-key.pub/信息价/福州地区/2005年01月.XXJ" "$WORK/region-file/三明地区/"
for n in $(seq 65); do cp "$WORK/demo-key.pub/信息价/福州地区/2005年01月.XXJ" "$WORK/many/福州地区/$n.XXJ"; done
pack_cases=(
  "the source folder $WORK/absent does not exist: give a folder of region folders|absent"
  "the source folder $WORK/key.pub is no folder|key.pub"
  "the source folder $WORK/empty-folder holds no region folder with .XXJ files: give a folder of region folders (福州地区 to 宁德地区)|empty-folder"
  "the source folder $WORK/no-regions holds no region folder with .XXJ files|no-regions"
  "the source folder $WORK/demo-key.pub holds no region folder with .XXJ files; its folder $WORK/demo-key.pub/信息价 does: give that folder|demo-key.pub"
  "the region folders of $WORK/many hold 65 .XXJ files; a package holds at most 64|many"
  "the region folder $WORK/region-file/福州地区 is no folder|region-file"
)
for case in "${pack_cases[@]}"; do
  refused 1 "info_price_pack: ${case%|*}" "$PACK" pack "$WORK/key.pem" "$WORK/${case##*|}" "$WORK/refused.exe"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "pack of ${case##*|} said more than one line: $(cat "$WORK/err")"
  [ ! -e "$WORK/refused.exe" ] || fail "pack wrote a package of ${case##*|}"
done
rm "$WORK/many/福州地区/65.XXJ"
"$PACK" pack "$WORK/key.pem" "$WORK/many" "$WORK/vq2005A3.exe" >/dev/null 2>"$WORK/err" ||
  fail "pack of 64 files failed: $(cat "$WORK/err")"

# demo_gen names sources it cannot read as a whole in one line: a folder not
# there, one that holds none of them.
for case in "does not exist|$SOURCES-mistyped" "holds none of the sources|$WORK/empty-folder"; do
  refused 1 "the sources folder ${case##*|} ${case%|*}" "$DEMO_GEN" "${case##*|}" "$WORK/from-nothing"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "demo_gen from ${case##*|} said more than one line: $(cat "$WORK/err")"
  [ ! -e "$WORK/from-nothing" ] || fail "demo_gen wrote a folder from ${case##*|}"
done

# demo_gen's arguments: an empty key file name (an unset variable), an option
# given twice, an empty folder name are refused, writing no folder; each as
# the message says to give it is taken.
UNSET=
gen_args=(
  "--info-price-key is given an empty value; give the key file|--info-price-key|$UNSET|$SOURCES|$WORK/args"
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
refused 2 "--port is given an empty value; give a whole number, 1 to 65535" "$PACK" serve "$WORK/folder" --port "$UNSET"
for port in abc 0 70000 ８０８０ -1 8080x; do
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
# logged SENT STATUS LOGGED LOG: the server on $port answers SENT with STATUS
# and its log LOG shows LOGGED.
logged() {
  request "$1"
  grep -q "^HTTP/1.1 $2 " "$WORK/answer" || fail "serve answered $1 with $(head -1 "$WORK/answer")"
  until grep -qF -- "$3" "$4"; do
    kill -0 "$SERVER" 2>/dev/null || fail "serve ended: $(cat "$4")"
    sleep 0.05
  done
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
  # A folder it cannot list or enter, or cannot reach, is refused at the
  # start, saying why; one it may list and enter is served, and a request
  # it may not answer is logged with the reason of the call that failed.
  mkdir -p "$WORK/no-list" "$WORK/no-entry" "$WORK/folder/locked/inner"
  echo locked >"$WORK/folder/locked/in.txt"
  echo secret >"$WORK/folder/secret.txt"
  chmod 711 "$WORK/no-list"
  chmod 744 "$WORK/no-entry"
  chmod 700 "$WORK/folder/locked"
  chmod 600 "$WORK/folder/secret.txt"
  chmod 755 "$WORK/folder" "$WORK/folder/sub"
  chmod 644 "$WORK/folder/file.txt"
  refused 2 "$WORK/no-list may not be listed by this account (no right to read it)" \
    "${as_nobody[@]}" serve "$WORK/no-list"
  refused 2 "$WORK/no-entry may not be entered by this account (no right to open what it holds)" \
    "${as_nobody[@]}" serve "$WORK/no-entry"
  refused 2 "$WORK/folder/locked/inner cannot be reached: this account may not enter a folder on its way (no right)" \
    "${as_nobody[@]}" serve "$WORK/folder/locked/inner"
  start_serve "$WORK/serve3.out" "${as_nobody[@]}"
  root_port=$port
  port=$PORT
  logged 'GET /file.txt HTTP/1.1\r\n\r\n' 200 "GET /file.txt 200" "$WORK/serve3.out"
  logged 'GET /secret.txt HTTP/1.1\r\n\r\n' 404 "GET /secret.txt 404 (no right to read the file)" "$WORK/serve3.out"
  logged 'GET /locked/in.txt HTTP/1.1\r\n\r\n' 404 \
    "GET /locked/in.txt 404 (no right to enter a folder on the way)" "$WORK/serve3.out"
  port=$root_port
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
while IFS='|' read -r sent status said; do
  logged "$sent" "$status" "$said" "$WORK/serve.out"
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
# The reason of the call that failed: too long a name, a FIFO (not waited
# on), a NUL that would cut the name short. Format characters (a right-to-left
# override would turn the rest of the line round), separators and what
# Unicode keeps private or has not assigned are written as %XX; a name in
# Chinese is logged as itself. The log shows a request's first 200 bytes.
LONG=$(printf 'a%.0s' $(seq 300))
mkfifo "$WORK/folder/pipe"
echo 价格 >"$WORK/folder/福州地区.txt"
while IFS='|' read -r sent status said; do
  logged "$sent" "$status" "$said" "$WORK/serve.out"
done <<EOF3
GET /$LONG HTTP/1.1\r\n\r\n|404|GET /${LONG:0:195} 404 (too long a name)
GET /sub/$LONG/x HTTP/1.1\r\n\r\n|404|GET /sub/${LONG:0:191} 404 (too long a name)
GET /pipe HTTP/1.1\r\n\r\n|404|GET /pipe 404 (no file (a FIFO, device or socket stands there))
GET /file.txt%00.exe HTTP/1.1\r\n\r\n|404|GET /file.txt%00.exe 404 (no file of the folder)
GET /file.txt/x HTTP/1.1\r\n\r\n|404|GET /file.txt/x 404 (no file of the folder (a file stands where the path names a folder))
GET /%E2%80%AEtxt.exe HTTP/1.1\r\n\r\n|404|GET /%E2%80%AEtxt.exe 404
GET /a%E2%81%A6b%E2%80%8Fc HTTP/1.1\r\n\r\n|404|GET /a%E2%81%A6b%E2%80%8Fc 404
GET /%EF%BB%BFa%C2%ADb%E2%80%8B HTTP/1.1\r\n\r\n|404|GET /%EF%BB%BFa%C2%ADb%E2%80%8B 404
GET /x%E2%80%A8y%E2%80%A9z HTTP/1.1\r\n\r\n|404|GET /x%E2%80%A8y%E2%80%A9z 404
GET /%F3%A0%81%81%EE%80%80%F4%8F%BF%BF HTTP/1.1\r\n\r\n|404|GET /%F3%A0%81%81%EE%80%80%F4%8F%BF%BF 404
GET /%E7%A6%8F%E5%B7%9E%E5%9C%B0%E5%8C%BA.txt HTTP/1.1\r\n\r\n|200|GET /福州地区.txt 200
EOF3
[ "$(grep -c 'GET /file.txt 200' "$WORK/serve.out")" = 2 ] || fail "serve log: $(cat "$WORK/serve.out")"
! grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$WORK/serve.out" || fail "the log holds control characters"
for raw in $'\xe2\x80\xae' $'\xe2\x81\xa6' $'\xe2\x80\x8f' $'\xef\xbb\xbf' $'\xc2\xad' $'\xe2\x80\xa8' $'\xf3\xa0\x81\x81'; do
  ! LC_ALL=C grep -qF "$raw" "$WORK/serve.out" || fail "the log holds a format character as itself"
done
echo "info_price_tools_test: ok"
