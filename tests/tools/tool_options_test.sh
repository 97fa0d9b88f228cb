#!/usr/bin/env bash
# price_project, print_reports and report_look read their command lines as
# demo_gen and serve do: an option given twice (never the last one taken
# silently), an option without its value or with an empty one (an unset
# variable), an unknown option and an empty argument are refused with status
# 2, saying so, before anything is written; each option given once is taken.
#   tool_options_test.sh <price_project> <print_reports> <report_look> <demo folder>
set -euo pipefail
PRICE=$1
PRINT=$2
LOOK=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "tool_options_test: $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
cp -r "$4" "$WORK/demo"
DEMO=$WORK/demo
PROJECT="$DEMO/示例工程(清单计价).vq5"
UNSET=

cases=(
  "price_project: --export is given twice; give it once|$PRICE|$DEMO|$PROJECT|--export|$WORK/a.xlsx|--export|$WORK/b.xlsx"
  "price_project: --export is given twice; give it once|$PRICE|$DEMO|$PROJECT|--export|$WORK/a.xlsx|--export|$WORK/a.xlsx"
  "price_project: --password is given twice; give it once|$PRICE|$DEMO|$PROJECT|--password|1|--password|2"
  "price_project: --new is given twice; give it once|$PRICE|$DEMO|--new|--export|$WORK/a.xlsx|--new"
  "price_project: --quota-library is given twice; give it once|$PRICE|$DEMO|--quota-library|1|--quota-library|2"
  "price_project: --prov-quotas is given twice; give it once|$PRICE|$DEMO|--prov-quotas|--prov-quotas"
  "price_project: --semi-finished is given twice; give it once|$PRICE|$DEMO|--semi-finished|--semi-finished"
  "price_project: --export needs a value: the workbook file|$PRICE|$DEMO|$PROJECT|--export"
  "price_project: --export needs a value: the workbook file|$PRICE|$DEMO|--export|--new"
  "price_project: --export is given an empty value; give the workbook file|$PRICE|$DEMO|$PROJECT|--export|$UNSET|--password|1"
  "price_project: unknown argument --exprot|$PRICE|$DEMO|$PROJECT|--exprot|$WORK/a.xlsx"
  "price_project: an empty argument is given where a folder or project is named|$PRICE|$UNSET|$DEMO|$PROJECT|--export|$WORK/a.xlsx"
  "print_reports: --text is given twice; give it once|$PRINT|$DEMO|$PROJECT|$WORK/out|--text|--text"
  "print_reports: --risk is given twice; give it once|$PRINT|$DEMO|$PROJECT|$WORK/out|--risk|--text|--risk"
  "print_reports: --password is given twice; give it once|$PRINT|$DEMO|$PROJECT|$WORK/out|--password|1|--password|1"
  "print_reports: --password needs a value: the project's password|$PRINT|$DEMO|$PROJECT|$WORK/out|--password|--text"
  "print_reports: unknown argument --txt|$PRINT|$DEMO|$PROJECT|$WORK/out|--txt"
  "print_reports: an empty argument is given where a folder or project is named|$PRINT|$DEMO|$PROJECT|$UNSET|$WORK/out"
  "report_look: --report is given twice; give it once|$LOOK|$DEMO|--report|101|--report|102"
  "report_look: --project is given twice; give it once|$LOOK|$DEMO|--project|$PROJECT|--project|$PROJECT"
  "report_look: --size is given twice; give it once|$LOOK|$DEMO|--size|800x600|--size|900x700"
  "report_look: --sample-rows is given twice; give it once|$LOOK|$DEMO|--report|101|--sample-rows|2|--sample-rows|3"
  "report_look: --preview-after is given twice; give it once|$LOOK|$DEMO|--preview-after|0|--preview-after|1"
  "report_look: --project is given an empty value; give the project file|$LOOK|$DEMO|--project|$UNSET|--report|101"
  "report_look: unknown argument --reprot|$LOOK|$DEMO|--reprot|101"
  "report_look: an empty argument is given where the folder is named|$LOOK|$UNSET|$DEMO"
)
# (An empty word is never last: read drops an empty last field.)
for case in "${cases[@]}"; do
  IFS='|' read -r -a words <<<"$case"
  rc=0
  "${words[@]:1}" >"$WORK/stdout" 2>"$WORK/err" || rc=$?
  [ "$rc" = 2 ] && grep -qF -- "${words[0]}" "$WORK/err" ||
    fail "${words[*]:1} was not refused with \"${words[0]}\" (status $rc): $(cat "$WORK/err")"
  [ ! -s "$WORK/stdout" ] || fail "${words[*]:1} printed before it was refused"
  for written in a.xlsx b.xlsx out; do
    [ ! -e "$WORK/$written" ] || fail "${words[*]:1} wrote $written"
  done
done

# Each option once is taken: the workbook and the reports are written; the
# window's options reach the opening of the project (one not there).
"$PRICE" "$DEMO" "$PROJECT" --export "$WORK/a.xlsx" --password 1 >/dev/null 2>"$WORK/err" ||
  fail "price_project with each option once failed: $(cat "$WORK/err")"
[ -s "$WORK/a.xlsx" ] || fail "price_project --export wrote no workbook"
"$PRICE" "$DEMO" --quota-library 1 >/dev/null 2>"$WORK/err" || fail "price_project --quota-library 1 failed"
"$PRINT" "$DEMO" "$PROJECT" "$WORK/out" --text --risk --password 1 >"$WORK/list" 2>"$WORK/err" ||
  fail "print_reports with each option once failed: $(cat "$WORK/err")"
[ "$(wc -l <"$WORK/list")" = 20 ] && [ -s "$WORK/out/104.tsv" ] || fail "print_reports wrote: $(cat "$WORK/list")"
rc=0
"$LOOK" "$DEMO" --report 101 --sample-rows 2 --preview-after 0 --size 800x600 --project "$WORK/missing.vq5" \
  >/dev/null 2>"$WORK/err" || rc=$?
[ "$rc" = 1 ] && grep -qF "report_look: $WORK/missing.vq5: " "$WORK/err" ||
  fail "report_look with each option once did not reach the project (status $rc): $(cat "$WORK/err")"
echo "tool_options_test: ok"
