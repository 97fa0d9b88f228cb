#!/bin/sh
# What the tools make of settings they cannot use as written: 报表设置.ini
# that cannot be read (another account's, a folder, too large), a band its
# 页面 lacks, an older file with only the widths of [WN101], and a tax rate
# typed in an input method's forms. Each prints the reports the installed
# settings give, and prices as the ASCII rate does, telling it once on the
# error output.
#   settings_as_installed_demo.sh <price_project> <print_reports> <demo folder>
set -eu
price=$1
print=$2
demo=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
chmod 755 "$out"
cp -r "$demo" "$out/demo"
project="$out/demo/示例工程(清单计价).vq5"
ini="$out/demo/报表设置.ini"
fail() { echo "settings_as_installed_demo: $*" >&2; exit 1; }
"$print" "$out/demo" "$project" "$out/reports" > "$out/list.txt" 2> "$out/print.err" || fail "print_reports failed"
[ ! -s "$out/print.err" ] || { cat "$out/print.err" >&2; fail "something told of the installed settings"; }
cp "$ini" "$out/installed.ini"

# Prints the reports with the folder as it stands; the list must be the
# installed file's and the error output exactly $1.
printed_as_installed() {
    "$print" "$out/demo" "$project" "$out/reports" > "$out/after.txt" 2> "$out/after.err" || fail "print_reports failed ($2)"
    cmp -s "$out/list.txt" "$out/after.txt" || { diff "$out/list.txt" "$out/after.txt" >&2; fail "other pages ($2)"; }
    [ "$(cat "$out/after.err")" = "$1" ] || { cat "$out/after.err" >&2; fail "did not tell ($2): $1"; }
}

# A folder, or a file too large, in the file's place.
rm -f "$ini"
mkdir "$ini"
printed_as_installed "报表设置文件报表设置.ini是一个文件夹,不是文件,按安装时的设置使用." "a folder"
rmdir "$ini"
cp "$out/installed.ini" "$ini"
truncate -s 17M "$ini"
printed_as_installed "报表设置文件报表设置.ini太大,未能读入,按安装时的设置使用." "too large"
cp "$out/installed.ini" "$ini"

# Another account's file this one may not read; its twin it may read.
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null && getent passwd nobody > /dev/null; then
    mkdir -m 700 "$out/runtime"
    chown -R nobody "$out/demo" "$out/runtime"
    mkdir "$out/nobody"
    chown nobody "$out/nobody"
    as_nobody() {
        XDG_RUNTIME_DIR="$out/runtime" setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"
    }
    for mode in 600 644; do
        chown root "$ini"
        chmod "$mode" "$ini"
        as_nobody "$print" "$out/demo" "$project" "$out/nobody/reports" > "$out/after.txt" 2> "$out/after.err" ||
            { cat "$out/after.err" >&2; fail "print_reports as nobody failed ($mode)"; }
        cmp -s "$out/list.txt" "$out/after.txt" || { diff "$out/list.txt" "$out/after.txt" >&2; fail "other pages ($mode)"; }
        said=""
        [ "$mode" = 644 ] || said="报表设置文件报表设置.ini不能读(这个账户没有读它的权限),按安装时的设置使用."
        [ "$(cat "$out/after.err")" = "$said" ] || { cat "$out/after.err" >&2; fail "did not tell ($mode): $said"; }
    done
    chmod 644 "$ini"
fi

# A band of 页面 left out.
iconv -f GBK -t UTF-8 "$out/installed.ini" > "$out/installed.txt"
for key in 顶部 底部 左边 右边 标题; do
    line=$(sed -n '/^\[页面\]/,/^\[/p' "$out/installed.txt" | grep "^$key=" | tr -d '\r')
    [ -n "$line" ] || fail "no $key in the installed 页面"
    awk -v drop="$line" '/^\[/ { page = ($0 ~ /^\[页面\]/) } { l = $0; sub(/\r$/, "", l) } !(page && l == drop) { print }' \
        "$out/installed.txt" | iconv -f UTF-8 -t GBK > "$ini"
    printed_as_installed "报表设置文件报表设置.ini中[页面]没有$key,按安装时的${line}使用." "no $key"
done

# An older file with only the widths a drag wrote into [WN101].
{
    printf '[WN101]\r\n'
    sed -n '/^\[WN101\]/,/^\[/p' "$out/installed.txt" | grep '^列[0-9]' | tr -d '\r' | sed 's/$/\r/'
} | iconv -f UTF-8 -t GBK > "$ini"
"$print" "$out/demo" "$project" "$out/reports" > "$out/after.txt" 2> "$out/after.err" || fail "print_reports failed (old file)"
cmp -s "$out/list.txt" "$out/after.txt" || { diff "$out/list.txt" "$out/after.txt" >&2; fail "other pages (old file)"; }
[ "$(grep -c '中没有\[WN001\]、\[WN002\]、.*\[WN116\]、\[页面\],按安装时的设置使用.$' "$out/after.err")" -eq 1 ] &&
    [ "$(wc -l < "$out/after.err")" -eq 2 ] && grep -q '中\[WN101\]没有表名' "$out/after.err" ||
    { cat "$out/after.err" >&2; fail "the sections an older file lacks not told in one message"; }
cp "$out/installed.ini" "$ini"

# A tax rate in full-width digits, after an ideographic space, with a
# full-width stop: priced as the ASCII rate, told once.
"$price" "$out/demo" "$project" > "$out/priced.txt" 2> "$out/price.err" || fail "price_project failed"
[ ! -s "$out/price.err" ] || { cat "$out/price.err" >&2; fail "price_project told of the installed settings"; }
settings="$out/demo/岚澈设置.ini"
iconv -f GBK -t UTF-8 "$settings" > "$out/settings.txt"
own=$(grep '^2005市区=' "$out/settings.txt" | head -n 1 | tr -d '\r')
value=${own#2005市区=}
[ -n "$value" ] || fail "no 2005市区 rate in the demo settings"
full=$(printf '%s' "$value" | sed 's/0/０/g; s/1/１/g; s/2/２/g; s/3/３/g; s/4/４/g; s/5/５/g; s/6/６/g; s/7/７/g; s/8/８/g; s/9/９/g')
for odd in "$full" "　$value" "$(printf '%s' "$value" | sed 's/\./．/')"; do
    awk -v own="$own" -v odd="2005市区=$odd" '{ l = $0; sub(/\r$/, "", l) } l == own && !done { printf "%s\r\n", odd; done = 1; next } { print }' "$out/settings.txt" |
        iconv -f UTF-8 -t GBK > "$settings"
    note="岚澈设置.ini 中 [税金] 2005市区 的费率 \"$odd\" 按 $value 计算。"
    "$price" "$out/demo" "$project" > "$out/after.txt" 2> "$out/price.err" || fail "price_project failed ($odd)"
    cmp -s "$out/priced.txt" "$out/after.txt" || fail "price_project priced $odd otherwise"
    [ "$(cat "$out/price.err")" = "$note" ] || { cat "$out/price.err" >&2; fail "price_project did not tell: $note"; }
    printed_as_installed "$note" "rate $odd"
done
echo "settings_as_installed_demo: ok"
