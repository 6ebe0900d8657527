#!/usr/bin/env bash
# The test command. It runs every workflow preset of CMakePresets.json
# (configure, build, test and, for the presets with a download, package) and
# the start-up benchmark briefly, then collects the release files and checks
# them against what was tested and against a second build elsewhere. Its
# last line says how many of these steps passed. First it installs the
# Debian packages that the steps need when they are missing (as root), or
# names them.
#
# Every step runs even when an earlier one failed: the steps are independent
# (a failed Windows table says nothing about the release build), and one run
# reports every failure at once.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
# One test command at a time in a clone: a second one would build in the
# same folders and remove the first one's logs. It stops before it touches
# anything, and names the holder, whose process ID is in the lock file.
# The steps, the package setup and the watchers get the lock closed
# ({lock}>&-), so that a process that outlives this script (a watcher's
# sleep, a wineserver waiting out its -p time, tests/wine.sh, a service that
# a package starts) does not hold it.
# shellcheck source-path=SCRIPTDIR/..
source packaging/build-facts.sh
builds_writable || exit 1
mkdir -p build || exit 1
clone_lock=build/test-command.lock
exec {lock}>>"$clone_lock" || exit 1
if ! flock -n "$lock"; then
  holder=$(<"$clone_lock")
  echo "run-all.sh: another test command runs in this clone (process ${holder:-not yet named}," \
    "holding $PWD/$clone_lock); run this one when it has ended" >&2
  exit 1
fi
printf '%s\n' "$$" >"$clone_lock"
# Each step runs in a process group of its own, so that an interrupt
# (Ctrl-C, SIGTERM, a dropped ssh session's SIGHUP) stops it with every
# process that it started.
# shellcheck source-path=SCRIPTDIR/..
source tests/process-groups.sh
group_traps 30

bash setup/debian-packages.sh all {lock}>&- || exit 1
# Each build runs as many tests at once as the machine has processors; a
# test that keeps more than one busy says so (PROCESSORS, tests/windows.cmake).
CTEST_PARALLEL_LEVEL=$(nproc) || exit 1
export CTEST_PARALLEL_LEVEL
mapfile -t workflows < <(presets workflow)
if ((${#workflows[@]} == 0)); then
  echo "run-all.sh: CMakePresets.json has no workflow preset" >&2
  exit 1
fi

passed=0
failed=0
failures=()
# tally NAME STATUS: counts the step NAME as passed or failed.
tally() {
  if (($2 == 0)); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$1")
  fi
}
# Each step's output is also kept in build/logs/NAME.log.
logs=build/logs
mkdir -p "$logs"
rm -f "$logs"/*.log

# still_running NAME ID START: while the step NAME runs, prints its log's
# last line whenever the log has not grown for 50 s, so that no step is
# silent for a minute. ID is the step's process, START its SECONDS at start.
still_running() {
  local name=$1 id=$2 start=$3 log=$logs/$1.log said=0 now
  while kill -0 "$id" 2>/dev/null; do
    sleep 5
    printf -v now '%(%s)T' -1
    if ((now - $(stat -c %Y "$log") >= 50 && now - said >= 50)); then
      echo "--- $name: still running after $((SECONDS - start)) s; the last line of $log:" \
        "$(tail -n 1 "$log")"
      said=$now
    fi
  done
}

# wait_step NAME ID START: waits for the step that group_start started as
# ID, with still_running beside it; returns the step's exit status.
wait_step() {
  local status=0 watcher
  still_running "$@" {lock}>&- &
  watcher=$!
  group_wait "$2" || status=$?
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  return "$status"
}

# step NAME COMMAND [ARG]...: runs the command as the step NAME, its output
# shown and kept in its log, and waits for it.
step() {
  local name=$1 status=0 shown id tee_id
  shift
  echo "=== $name"
  exec {shown}> >(tee "$logs/$name.log" {lock}>&-)
  tee_id=$!
  group_start "$@" >&"$shown" 2>&1 {lock}>&-
  id=$!
  # Only the step holds the pipe to tee now, so tee ends when the step does.
  exec {shown}>&-
  wait_step "$name" "$id" "$SECONDS" || status=$?
  wait "$tee_id"
  tally "$name" "$status"
}

# start NAME COMMAND [ARG]...: starts the command as the step NAME beside
# the others, its output kept in its log; finish NAME waits for it and then
# shows that log, so that the output of steps that ran side by side does not
# interleave.
declare -A step_id=() step_start=()
start() {
  local name=$1
  shift
  group_start "$@" >"$logs/$name.log" 2>&1 {lock}>&-
  step_id[$name]=$!
  step_start[$name]=$SECONDS
}
finish() {
  local status=0
  echo "=== $1"
  wait_step "$1" "${step_id[$1]}" "${step_start[$1]}" || status=$?
  cat "$logs/$1.log"
  tally "$1" "$status"
}

# The workflows build in folders of their own, and run side by side; each
# is shown when it has ended, in the presets' order. Most of a workflow's
# time is spent waiting on a program under test, an emulator starting or a
# bound running out, so together they take about as long as the longest,
# win32's guest runs (docs/testing.md's table).
for preset in "${workflows[@]}"; do
  start "$preset" cmake --workflow --preset "$preset"
done
# win32's workflow, the longest, is shown last. The benchmark builds in the
# release and static-glibc folders, so it waits for their workflows and
# runs beside win32's; so does the second build of the release files whose
# workflows have ended (tests/check-reproducible.sh says why it waits).
for preset in "${workflows[@]}"; do
  [[ $preset == win32 ]] || finish "$preset"
done
mapfile -t ahead < <(presets package)
for i in "${!ahead[@]}"; do
  [[ ${ahead[i]} != win32 ]] || unset 'ahead[i]'
done
second=build/second-build
start second-build bash tests/check-reproducible.sh --ahead "$second" "${ahead[@]}"
# Ten runs only show that the benchmark works; nothing is judged by their
# times.
step benchmark bash bench/startup.sh --runs 10
[[ -z ${step_id[win32]:-} ]] || finish win32
# The release files: collected from the workflows' packages, then checked
# against the executables that the case tables passed, and compared with
# the second build, side by side.
step dist bash packaging/dist.sh --collect
start release-files bash tests/check-release-files.sh
finish second-build
start reproducible bash tests/check-reproducible.sh --with "$second"
finish release-files
finish reproducible

if ((failed)); then
  echo "failed: ${failures[*]} (each step's output: $logs/STEP.log)"
fi
echo "steps: $passed passed, $failed failed"
((failed == 0))
