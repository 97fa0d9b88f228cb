#!/bin/sh
# Runs print_reports on the demo folder's bill-priced sample project: twenty
# reports, each a PDF with pages and no text cut; the tables' text grids; the
# tender cover's total in capitals and cover 4's own title; a report that
# cannot be written is said with the save's reason.
#   print_reports_demo.sh <print_reports> <demo folder>
set -eu
tool=$1
demo=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cp -r "$demo" "$out/demo"
"$tool" "$out/demo" "$out/demo/示例工程(清单计价).vq5" "$out/reports" --text > "$out/list.txt"
fail() { echo "print_reports_demo: $*" >&2; cat "$out/list.txt" >&2; exit 1; }
[ "$(wc -l < "$out/list.txt")" -eq 20 ] || fail "expected twenty reports"
for id in 1 2 3 4 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116; do
    grep -q "^$id	.*	[1-9][0-9]*\$" "$out/list.txt" || fail "no pages for $id"
    [ -s "$out/reports/$id.pdf" ] || fail "no $id.pdf"
    # Every text prints whole: nothing is cut to "…".
    ! pdftotext "$out/reports/$id.pdf" - | grep -q "…" || fail "a text of $id is cut"
done
pdftotext "$out/reports/4.pdf" - | grep -q "投标总价(厦门)" || fail "cover 4 is not titled 投标总价(厦门)"
[ -s "$out/reports/104.tsv" ] || fail "no 104.tsv"
[ ! -e "$out/reports/3.tsv" ] || fail "a cover has no text grid"
pdftotext "$out/reports/3.pdf" - | grep -q "元" || fail "no capitals on cover 3"
pdftotext "$out/reports/101.pdf" - | grep -q "工程实体费" || fail "no total row in 101"
pdftotext "$out/reports/114.pdf" - | grep -q "材料名称" || fail "no headings in 114"
# The settings file is only read.
cmp -s "$demo/报表设置.ini" "$out/demo/报表设置.ini" || fail "报表设置.ini was changed"
# A report that cannot be written is said with the reason the save gives, and
# the tool fails.
mkdir -p "$out/blocked/101.pdf"
if "$tool" "$out/demo" "$out/demo/示例工程(清单计价).vq5" "$out/blocked" > /dev/null 2> "$out/errors.txt"; then
    fail "a report that could not be written passed"
fi
grep -q "cannot write $out/blocked/101.pdf: .*原因：" "$out/errors.txt" || { cat "$out/errors.txt" >&2; fail "no reason given"; }
echo "print_reports_demo: ok"
