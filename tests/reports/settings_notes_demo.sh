#!/bin/sh
# price_project and print_reports tell on stderr what the window tells of the
# settings file's rates when the project opens: here the tax rate written a
# second time, the way an input method types it, above the line the program
# writes. The tools price with the program's line, as the window does.
#   settings_notes_demo.sh <price_project> <print_reports> <demo folder>
set -eu
price=$1
print=$2
demo=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cp -r "$demo" "$out/demo"
project="$out/demo/示例工程(清单计价).vq5"
fail() { echo "settings_notes_demo: $*" >&2; exit 1; }
"$price" "$out/demo" "$project" > "$out/before.txt" 2> "$out/before.err" || fail "price_project failed"
[ ! -s "$out/before.err" ] || { cat "$out/before.err" >&2; fail "something told of the settings as installed"; }
ini="$out/demo/岚澈设置.ini"
iconv -f GBK -t UTF-8 "$ini" > "$out/ini.txt"
line=$(grep -n '^2005市区=' "$out/ini.txt" | head -n 1 | cut -d: -f1)
[ -n "$line" ] || fail "no 2005市区 rate in the demo settings"
own=$(sed -n "${line}p" "$out/ini.txt" | tr -d '\r')
for odd in '2005市区　=9.99' '2005市区＝9.99'; do
    awk -v n="$line" -v odd="$odd" 'NR == n { printf "%s\r\n", odd } { print }' "$out/ini.txt" | iconv -f UTF-8 -t GBK > "$ini"
    note="岚澈设置.ini 中 [税金] 第${line}行 \"$odd\" 和第$((line + 1))行 \"$own\" 写的是同一个键,按第$((line + 1))行计算。"
    "$price" "$out/demo" "$project" > "$out/after.txt" 2> "$out/price.err" || fail "price_project failed"
    cmp -s "$out/before.txt" "$out/after.txt" || fail "price_project priced with $odd"
    [ "$(cat "$out/price.err")" = "$note" ] || { cat "$out/price.err" >&2; fail "price_project did not tell: $note"; }
    "$print" "$out/demo" "$project" "$out/reports" > /dev/null 2> "$out/print.err" || fail "print_reports failed"
    [ "$(grep -c '岚澈设置.ini' "$out/print.err")" -eq 1 ] && grep -qxF "$note" "$out/print.err" ||
        { cat "$out/print.err" >&2; fail "print_reports did not tell: $note"; }
done
echo "settings_notes_demo: ok"
