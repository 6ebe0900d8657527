# shellcheck shell=bash
# Sourced by the test command (tests/run-all.sh), whose steps must not
# outlive it, and by .ci/run, whose fresh roots must not either: the one way
# to start a command in a process group of its own, pass INT, TERM and HUP
# on to every such group, and stop them with TERM and then KILL after a
# deadline. A signal
# sent to a group reaches every process of the command, the ones that it
# started included (a ctest, its tests, a qemu guest, Wine).

# Job control off, even when the caller turned it on (bash -m): with it, a
# command started in the background leads a process group of its own, so
# setsid forks, its parent ends at once with 0, and the command's own status
# and group would be lost to group_wait and group_stop.
set +m

# The process IDs of the commands that group_start started and group_wait
# has not waited for; each is also the ID of its process group.
declare -ga groups_started=()

# group_start COMMAND [ARG]...: starts the command in the background, in a
# session and process group of its own, and records it; $! is its ID.
group_start() {
  setsid "$@" &
  groups_started+=("$!")
}

# group_forget ID: takes the group ID off the record, once its command has
# been waited for, so that group_stop no longer signals it.
group_forget() {
  local i
  for i in "${!groups_started[@]}"; do
    [[ ${groups_started[i]} != "$1" ]] || unset 'groups_started[i]'
  done
}

# group_wait ID: waits for the command that group_start started as ID and
# returns its exit status; the group is then no longer stopped by
# group_stop.
group_wait() {
  local status=0
  wait "$1" || status=$?
  group_forget "$1"
  return "$status"
}

# group_wait_any: waits for whichever recorded command ends first, sets
# group_ended to its ID and returns its exit status; the group is then no
# longer stopped by group_stop.
group_wait_any() {
  local status=0
  wait -n -p group_ended "${groups_started[@]}" || status=$?
  group_forget "$group_ended"
  return "$status"
}

# group_stop [SECONDS]: sends TERM to every recorded group, KILL to those
# with a process left after SECONDS (default 30), and waits for them.
group_stop() {
  local deadline=$((SECONDS + ${1:-30})) id left
  for id in "${groups_started[@]}"; do
    kill -TERM -- "-$id" 2>/dev/null || :
  done
  while :; do
    left=()
    for id in "${groups_started[@]}"; do
      ! kill -0 -- "-$id" 2>/dev/null || left+=("$id")
    done
    ((${#left[@]})) || break
    if ((SECONDS >= deadline)); then
      echo "${0##*/}: still running after TERM, killed: process groups ${left[*]}" >&2
      for id in "${left[@]}"; do
        kill -KILL -- "-$id" 2>/dev/null || :
      done
      break
    fi
    sleep 0.2
  done
  wait 2>/dev/null || :
  groups_started=()
}

# group_traps [SECONDS]: on INT, TERM or HUP, stops every recorded group
# (group_stop SECONDS) and exits with 128 and the signal's number.
group_traps() {
  local signal number
  for signal in HUP:1 INT:2 TERM:15; do
    number=${signal#*:}
    # shellcheck disable=SC2064 # the signal's number and the deadline, now
    trap "trap '' INT TERM HUP; group_stop ${1:-}; exit $((128 + number))" "${signal%:*}"
  done
}
