# shellcheck shell=bash
# Sourced by the check scripts (tests/check-*.sh): their one prologue, one
# way to report a check, and one set of exit statuses.
#
# Sourced, it sets tools' words in English, ranges in ASCII and paths in
# UTF-8, whatever the user's language (docs/testing.md, "Paths and
# languages"), and moves to the project's top folder.
#   scratch PARENT    sets work to a new folder under PARENT ("${TMPDIR:-/tmp}"
#                     for most), removed when the script ends
#   pass TEXT         reports a check that passed: "ok   TEXT"
#   fail TEXT         reports a check that failed: "FAIL TEXT"
#   cannot TEXT       stops the script, which cannot check: TEXT on standard
#                     error, status 2
#   verdict           ends the script: status 0 when no check failed, else 1

export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.." || exit 2

checks_failed=0
scratch() {
  work=$(mktemp -d "$1/${0##*/}.XXXXXX") || cannot "cannot make a scratch folder in $1"
  trap 'rm -rf "$work"' EXIT
}
pass() {
  echo "ok   $*"
}
fail() {
  echo "FAIL $*"
  checks_failed=$((checks_failed + 1))
}
cannot() {
  echo "${0##*/}: $*" >&2
  exit 2
}
verdict() {
  exit $((checks_failed > 0))
}
