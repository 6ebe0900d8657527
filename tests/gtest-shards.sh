#!/usr/bin/env bash
# Runs a GoogleTest program as N shards at once, by GoogleTest's own
# sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX: each shard runs every Nth
# case), shows each shard's output whole once all have ended, and fails if
# any shard failed. For the case table where each case waits on a slow
# emulator's start (valgrind, Wine in a guest) and a core would stand idle.
#
# usage: gtest-shards.sh N -- COMMAND [ARG]...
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
status=0
for i in "${!pids[@]}"; do
  wait "${pids[i]}" || status=1
  echo "=== shard $((i + 1)) of $shards"
  cat "$work/$i"
done
exit "$status"
