#!/usr/bin/env bash
# Runs a GoogleTest program as N shards at once, by GoogleTest's own
# sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX: each shard runs every Nth
# case), and shows each shard's output whole once all have ended. For the
# case table where each case waits on a slow emulator's start (valgrind, Wine
# in a guest) and a core would stand idle.
#
# usage: gtest-shards.sh N -- COMMAND [ARG]...
# Exit status: the shards' own when every shard ended with the same one, 0
# or another (so that a status that means something comes through, such as
# the case table's 3 for a faulty build caught, which every shard must
# return); else 1.
set -euo pipefail

if ! [[ ${1:-} =~ ^[1-9][0-9]*$ && ${2:-} == -- && $# -ge 3 ]]; then
  echo "usage: gtest-shards.sh N -- COMMAND [ARG]..." >&2
  exit 2
fi
shards=$1
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/gtest-shards.XXXXXX")
trap 'rm -rf "$work"' EXIT

pids=()
# A run that is stopped stops its shards.
trap 'kill "${pids[@]}" 2>/dev/null; exit 143' TERM
trap 'kill "${pids[@]}" 2>/dev/null; exit 130' INT
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$@" >"$work/$i" 2>&1 &
  pids+=("$!")
done
status=
for i in "${!pids[@]}"; do
  shard=0
  wait "${pids[i]}" || shard=$?
  echo "=== shard $((i + 1)) of $shards: exit status $shard"
  cat "$work/$i"
  if [[ -z $status ]]; then
    status=$shard
  elif ((shard != status)); then
    status=1
  fi
done
exit "$status"
