#!/usr/bin/env bash
# Runs a GoogleTest program as N shards at once, by GoogleTest's own
# sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX: each shard runs every Nth
# case), and shows each shard's output whole as that shard ends. For the
# case table where each case waits on a slow emulator's start (valgrind,
# Wine) and a core would stand idle. Where GTEST_FILTER leaves fewer cases
# than N, it runs one shard for each case (one when none is left, which then
# fails as the program does without shards), so that no shard runs none.
#
# usage: gtest-shards.sh N -- COMMAND [ARG]...
# Exit status: the shards' own when every shard ended with the same one, 0
# or another (so that a status that means something comes through, such as
# the case table's 3 for its faulty builds caught, which every shard must
# return); else 1.
set -euo pipefail

if ! [[ ${1:-} =~ ^[1-9][0-9]*$ && ${2:-} == -- && $# -ge 3 ]]; then
  echo "usage: gtest-shards.sh N -- COMMAND [ARG]..." >&2
  exit 2
fi
shards=$1
shift 2
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/process-groups.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/gtest-shards.XXXXXX")
trap 'rm -rf "$work"' EXIT
group_traps

# The cases that the filter leaves, listed by the program itself. The flag
# goes first: the command line may end in an emulator's command, which takes
# every argument after it.
cases=$("$1" --gtest_list_tests "${@:2}" | grep -c '^  ') || :
if ((cases < shards)); then
  shards=$((cases > 0 ? cases : 1))
fi

declare -A shard_of=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i group_start "$@" >"$work/$i" 2>&1
  shard_of[$!]=$i
done
status=
for ((n = 0; n < shards; n++)); do
  shard=0
  group_wait_any || shard=$?
  i=${shard_of[$group_ended]}
  echo "=== shard $((i + 1)) of $shards: exit status $shard"
  cat "$work/$i"
  if [[ -z $status ]]; then
    status=$shard
  elif ((shard != status)); then
    status=1
  fi
done
exit "$status"
