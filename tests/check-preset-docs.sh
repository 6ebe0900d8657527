#!/usr/bin/env bash
# Checks README.md and docs/testing.md against the code: the tables that
# list the builds name every configure preset of CMakePresets.json, and none
# that it lacks: the README's platform table (section "Platforms") and the
# table of which build runs what in docs/testing.md (section "Which build
# runs what"). A table's presets are the `names` in the first column of its
# rows.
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

exit $((failures > 0))
