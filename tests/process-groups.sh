# shellcheck shell=bash
# Starts commands each in a process group of its own, passes INT, TERM and
# HUP on to every such group, and stops them with TERM, then KILL after a
# deadline, so that nothing a command started outlives the script that
# sources this. A signal sent to a group reaches every process of the
# command, the ones it started included (a ctest, its tests, a qemu guest,
# Wine).

# Job control must be off, even when the caller turned it on (bash -m). With
# it, a background command already leads a process group, so setsid forks
# and its parent exits 0 at once: group_wait and group_stop would lose the
# command's status and group.
set +m

# The IDs of the commands that group_start started and that no group_wait
# has waited for yet; each is also its process group's ID.
declare -ga groups_started=()

# group_start COMMAND [ARG]...: starts the command in the background, in a
# new session and process group, and records it; $! is its ID.
group_start() {
  setsid "$@" &
  groups_started+=("$!")
}

# group_forget ID: takes ID off the record once its command has been waited
# for, so that group_stop no longer signals it.
group_forget() {
  local i
  for i in "${!groups_started[@]}"; do
    [[ ${groups_started[i]} != "$1" ]] || unset 'groups_started[i]'
  done
}

# group_wait ID: waits for the command started as ID, forgets it and returns
# its exit status.
group_wait() {
  local status=0
  wait "$1" || status=$?
  group_forget "$1"
  return "$status"
}

# group_wait_any: waits for whichever recorded command ends first, sets
# group_ended to its ID, forgets it and returns its exit status.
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

# group_traps [SECONDS]: on INT, TERM or HUP, runs group_stop SECONDS and
# exits with 128 plus the signal's number.
group_traps() {
  local signal number
  for signal in HUP:1 INT:2 TERM:15; do
    number=${signal#*:}
    # shellcheck disable=SC2064 # the signal's number and the deadline, now
    trap "trap '' INT TERM HUP; group_stop ${1:-}; exit $((128 + number))" "${signal%:*}"
  done
}
