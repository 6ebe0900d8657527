#!/usr/bin/env bash
# Checks README.md and docs/testing.md against the code:
# - the tables that list the builds name every configure preset of
#   CMakePresets.json, and none that it lacks: the README's platform table
#   (section "Platforms") and the table of which build runs what in
#   docs/testing.md (section "Which build runs what"). A table's presets are
#   the `names` in the first column of its rows;
# - the causes of the write errors in the README's table of what the program
#   does (section "What it does"), which the archives' README.txt take from
#   there, are those that the case table expects: Out's definitions in
#   case-table/case.hpp, WriteError's in case-table/table.cpp, and
#   --eio-words in tests/CMakeLists.txt.
#
# usage: tests/check-preset-docs.sh
set -euo pipefail
# The tools' output that this script reads is in English, and its
# patterns' ranges ([A-Z]) are ASCII's, whatever the user's language; the
# character set stays UTF-8, without which some tools cannot open a path
# with letters outside ASCII (cmake -E tar extracts nothing).
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR/..
source packaging/presets.sh

wanted=$(presets configure | LC_ALL=C sort)
[[ -n $wanted ]] || { echo "check-preset-docs.sh: CMakePresets.json has no configure preset" >&2; exit 1; }

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# section FILE HEADING: the lines of FILE, a Markdown text, under "## HEADING",
# up to the next such heading.
section() {
  awk -v heading="## $2" '$0 == heading { inside = 1; next } inside && /^## / { exit } inside' "$1"
}

# check FILE SECTION
check() {
  local named missing extra
  named=$(section "$1" "$2" | awk '
      /^\| `/ {
        split($0, columns, "|"); first = columns[2]
        while (match(first, /`[^`]+`/)) { print substr(first, RSTART + 1, RLENGTH - 2); first = substr(first, RSTART + RLENGTH) }
      }' | LC_ALL=C sort)
  if [[ -z $named ]]; then
    fail "$1: no table of presets under \"## $2\""
    return
  fi
  missing=$(LC_ALL=C comm -23 <(echo "$wanted") <(echo "$named") | paste -sd ' ')
  extra=$(LC_ALL=C comm -13 <(echo "$wanted") <(echo "$named") | paste -sd ' ')
  if [[ -n $missing ]]; then
    fail "$1, \"$2\": no row for the preset(s) $missing"
  fi
  if [[ -n $extra ]]; then
    fail "$1, \"$2\": names $extra, which CMakePresets.json does not have"
  fi
  if [[ -z $missing && -z $extra ]]; then
    echo "ok   $1, \"$2\": every preset, and only those"
  fi
}
check README.md Platforms
check docs/testing.md "Which build runs what"

# The causes of the write errors. In the README, a row's standard error is
# `test: write error: CAUSE` or `test: write error: ` and the cause
# (`CAUSE` ...). In the case table's sources, each is a string literal in a
# form that the sed scripts below name; each source must hold at least one.
readme_causes=$(section README.md "What it does" | awk -F '|' '
    /^\| / {
      if (match($4, /`test: write error: [^`]+`/)) print substr($4, RSTART + 20, RLENGTH - 21)
      else if (match($4, /the cause \(`[^`]+`/)) print substr($4, RSTART + 12, RLENGTH - 13)
    }' | LC_ALL=C sort -u)
table_causes=""
unread=0
while IFS='|' read -r file script; do
  found=$(sed -n "$script" "$file")
  if [[ -z $found ]]; then
    fail "$file: no cause of a write error found (the check reads it with sed -n '$script')"
    unread=1
  fi
  table_causes+="$found"$'\n'
done <<'EOF'
tests/case-table/case.hpp|s/^inline constexpr Out Out::[A-Za-z]*{Made::[A-Za-z]*, \(nullptr\|"[^"]*"\), "\([^"]*\)"};$/\2/p
tests/case-table/table.cpp|s/.*WriteError(target, "\([^"]*\)").*/\1/p
tests/CMakeLists.txt|s/.*--eio-words "\([^"]*\)".*/\1/p
EOF
table_causes=$(LC_ALL=C sort -u <<<"${table_causes%$'\n'}")
# quoted: the lines of standard input, each in quotes, on one line.
quoted() { sed 's/.*/"&"/' | paste -sd ' '; }
missing=$(LC_ALL=C comm -23 <(echo "$table_causes") <(echo "$readme_causes") | quoted)
extra=$(LC_ALL=C comm -13 <(echo "$table_causes") <(echo "$readme_causes") | quoted)
if ((unread)); then
  :
elif [[ -z $readme_causes ]]; then
  fail "README.md, \"What it does\": no cause of a write error in the table"
elif [[ -n $missing || -n $extra ]]; then
  [[ -z $missing ]] || fail "README.md, \"What it does\": misses the case table's cause(s) $missing"
  [[ -z $extra ]] || fail "README.md, \"What it does\": names the cause(s) $extra, which the case table does not expect"
else
  echo "ok   README.md, \"What it does\": the case table's causes of write errors," \
    "$(quoted <<<"$readme_causes")"
fi

exit $((failures > 0))
