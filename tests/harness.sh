# shellcheck shell=bash
# The common start of the check scripts (tests/check-*.sh), which source it
# first. It sets LC_ALL=C.UTF-8, so that tools print English, ranges are
# ASCII and paths are UTF-8 whatever the user's language (docs/testing.md,
# "Paths and languages"), and moves to the project's top folder.
#   scratch PARENT  sets work to a new folder under PARENT, removed at exit
#   pass TEXT       prints "ok   TEXT"
#   fail TEXT       prints "FAIL TEXT" and counts a failed check
#   cannot TEXT     prints TEXT on standard error and exits 2: the script
#                   cannot check
#   verdict         exits 0 when no check failed, else 1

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
