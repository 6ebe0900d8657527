# shellcheck shell=bash
# Locks on the folder of a run (where tests/wine.sh unpacks a Wine prefix, a
# guest run's folder in tests/guest/run.sh), and a way to tell a folder that
# a killed run left behind.

declare -gA held_locks=()

# hold FILE: takes an exclusive lock on FILE, creating it, until the script
# ends or release FILE. While another process holds it, says so on standard
# error and waits. Fails, saying why, when FILE cannot be opened or locked.
hold() {
  local fd
  exec {fd}>>"$1" || { echo "${0##*/}: cannot open the lock file $1" >&2; return 1; }
  if ! flock -n "$fd"; then
    echo "${0##*/}: waiting for the run that holds $1" >&2
    if ! flock "$fd"; then
      echo "${0##*/}: cannot lock $1" >&2
      exec {fd}>&-
      return 1
    fi
  fi
  held_locks[$1]=$fd
}

# release FILE: gives up the lock that hold FILE took.
release() {
  local fd=${held_locks[$1]}
  exec {fd}>&-
  unset 'held_locks[$1]'
}

# left_by_killed_run FILE: whether FILE is a lock file that no process
# holds. A run holds its lock all its life, so what the lock guards was left
# by a run that was killed before it could clean up.
left_by_killed_run() {
  local fd killed=no
  # A missing file is no sign: a run that ends removes its lock file.
  { exec {fd}<"$1"; } 2>/dev/null || return 1
  if flock -n "$fd"; then
    killed=yes
  fi
  exec {fd}<&-
  [[ $killed == yes ]]
}
