#!/usr/bin/env bash
# The test command: builds every configuration of the program and runs its
# tests (every workflow preset in CMakePresets.json), runs the start-up
# benchmark briefly, collects the release files that the workflows packaged
# and checks them against what was tested and against a second build
# elsewhere, then prints one line with how many of these steps passed.
# Debian packages that the steps need are installed first when missing (as
# root), or named.
#
# Every step runs even when an earlier one failed: the steps are independent
# (a failed Windows table says nothing about the release build), and one run
# then reports every failure at once instead of one per run.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

bash setup/debian-packages.sh all || exit 1
# shellcheck source-path=SCRIPTDIR/..
source packaging/presets.sh
mapfile -t workflows < <(presets workflow)
if ((${#workflows[@]} == 0)); then
  echo "run-all.sh: CMakePresets.json has no workflow preset" >&2
  exit 1
fi

passed=0
failed=0
failures=()
step() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

# The win32 step, in a qemu guest where the kernel runs no 32-bit code,
# takes longer than the other steps together, much of it on one core: it
# runs beside them, and its output, kept in build/win32.log, is shown when
# it has ended. A configuration's step is its workflow preset: configure,
# build, test and, for the presets with a download, package.
mkdir -p build
cmake --workflow --preset win32 >build/win32.log 2>&1 &
win32=$!
trap 'kill "$win32" 2>/dev/null' EXIT
for preset in "${workflows[@]}"; do
  [[ $preset == win32 ]] || step "$preset" cmake --workflow --preset "$preset"
done
# The benchmark with a handful of runs: this shows that the script works and
# judges nothing by its times.
step benchmark bash bench/startup.sh --runs 10
finish_win32() {
  local status=0
  wait "$win32" || status=$?
  cat build/win32.log
  return "$status"
}
step win32 finish_win32
trap - EXIT
# Which way the 32-bit Windows table ran, directly or in a qemu guest, from
# the JUnit report that its test preset writes.
grep -ho 'i386: running [^&<]*' build/win32/junit.xml 2>/dev/null | sort -u
# Where the kernel runs 32-bit code, that was directly; the prefix is made
# and the table run once more in the guest, so that both ways stay working.
if bash tests/guest/i386.sh --probe; then
  rm -f build/win32/wine-prefix.tar build/win32/wine-prefix.tar.stamp
  step win32-guest env I386_GUEST=1 ctest --preset win32
fi
# The release files as the workflows packaged them, checked against the
# executables that the case tables passed on, then built again elsewhere.
step dist bash packaging/dist.sh --collect
step release-files bash tests/check-release-files.sh
step reproducible bash tests/check-reproducible.sh

if ((failed)); then
  echo "failed: ${failures[*]}"
fi
echo "steps: $passed passed, $failed failed"
((failed == 0))
