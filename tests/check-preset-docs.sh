#!/usr/bin/env bash
# Checks that the tables that list the builds name every configure preset of
# CMakePresets.json, and none that it lacks: the README's platform table
# (section "Platforms") and the table of which build runs what in
# docs/testing.md (section "Which build runs what"). A table's presets are
# the `names` in the first column of its rows.
#
# usage: tests/check-preset-docs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR/..
source packaging/presets.sh

wanted=$(presets configure | LC_ALL=C sort)
[[ -n $wanted ]] || { echo "check-preset-docs.sh: CMakePresets.json has no configure preset" >&2; exit 1; }

failures=0
# check FILE SECTION
check() {
  local named missing extra
  named=$(awk -v section="## $2" '
      $0 == section { inside = 1; next }
      inside && /^## / { exit }
      inside && /^\| `/ {
        split($0, columns, "|"); first = columns[2]
        while (match(first, /`[^`]+`/)) { print substr(first, RSTART + 1, RLENGTH - 2); first = substr(first, RSTART + RLENGTH) }
      }' "$1" | LC_ALL=C sort)
  if [[ -z $named ]]; then
    echo "FAIL $1: no table of presets under \"## $2\""
    failures=$((failures + 1))
    return
  fi
  missing=$(LC_ALL=C comm -23 <(echo "$wanted") <(echo "$named") | paste -sd ' ')
  extra=$(LC_ALL=C comm -13 <(echo "$wanted") <(echo "$named") | paste -sd ' ')
  if [[ -n $missing ]]; then
    echo "FAIL $1, \"$2\": no row for the preset(s) $missing"
    failures=$((failures + 1))
  fi
  if [[ -n $extra ]]; then
    echo "FAIL $1, \"$2\": names $extra, which CMakePresets.json does not have"
    failures=$((failures + 1))
  fi
  if [[ -z $missing && -z $extra ]]; then
    echo "ok   $1, \"$2\": every preset, and only those"
  fi
}
check README.md Platforms
check docs/testing.md "Which build runs what"
exit $((failures > 0))
