# shellcheck shell=bash
# Sourced by the scripts that give a run a folder of its own: tests/wine.sh
# (the folder that a run unpacks its Wine prefix into) and
# tests/guest/run.sh (a guest run's folder). One way to hold a lock, for
# both; and, for run.sh, whose runs each lock a folder of their own, a way
# to tell one left by a run that was killed.

declare -gA held_locks=()

# hold FILE: takes an exclusive lock on FILE (made if missing), held until
# the script ends or release FILE; while another process holds it, says so
# on standard error and waits. Fails, saying why, when the file cannot be
# opened or the lock cannot be taken.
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
# holds: a run holds its lock for its whole life, so what the lock guards was
# left by a run that was killed before it could clear up.
left_by_killed_run() {
  local fd killed=no
  # A run that ends removes its lock file: one gone by now is no sign.
  { exec {fd}<"$1"; } 2>/dev/null || return 1
  if flock -n "$fd"; then
    killed=yes
  fi
  exec {fd}<&-
  [[ $killed == yes ]]
}
