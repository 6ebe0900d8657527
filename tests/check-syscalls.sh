#!/usr/bin/env bash
# Traces the program's system calls (strace) under a few conditions and
# checks that it opens, reads, stats and maps nothing and starts no process.
# It may only do what the C library does to start, write the byte to
# descriptor 1 once, close it, write the error message to descriptor 2 when
# that write or the close fails, and exit.
#
# usage: tests/check-syscalls.sh PROGRAM
#
# The calls allowed, and why:
#   execve          the start of the program itself
#   arch_prctl      the C library sets the thread pointer (ARCH_SET_FS)
#   set_tid_address the C library gives the kernel the main thread's id slot
#   ioctl           TIOCGWINSZ on descriptor 1 only: stdio asks whether
#                   standard output is a terminal, to choose its buffering
#   write, writev   to descriptor 1, once, the byte 6; to descriptor 2 only
#                   after that write or the close failed
#   close           of descriptor 1, once, after the byte was written: a
#                   file system may report a lost write only then
#   exit_group      the end
# The list is what a static musl build does; another C library starts with
# calls of its own and does not pass.
set -euo pipefail
(($# == 1)) || { echo "usage: tests/check-syscalls.sh PROGRAM" >&2; exit 2; }
program=$(realpath "$1")
# shellcheck source-path=SCRIPTDIR source=harness.sh
source "$(dirname "$0")/harness.sh"
# The program's path as strace -xx writes it (below).
program_hex=$(printf '%s' "$program" | od -An -v -tx1 | tr -d ' \n' | sed 's/../\\x&/g')
scratch "${TMPDIR:-/tmp}"

# check NAME REDIRECTIONS [ARGUMENT]...: traces the program with these
# arguments, its standard streams set up by the shell redirections, and
# passes or fails NAME.
check() {
  local name=$1 redirections=$2
  shift 2
  local log=$work/$name.log
  # The shell applies the redirections and then becomes the program, so the
  # trace holds the shell's calls first; only those from the program's
  # execve on are checked. strace writes every string in hex (-xx), so a
  # path's bytes match as they are, whatever strace would escape in them.
  # shellcheck disable=SC2016 # "$0" and "$@" are for that shell to expand
  strace -qq -xx -o "$log" -- sh -c "exec $redirections"'; exec "$0" "$@"' "$program" "$@" \
    2>"$work/$name.stderr" || true
  if ! program_hex=$program_hex awk '
    BEGIN { started = 0; writes = 0; written = 0; closes = 0; failed = 0; bad = 0 }
    !started { if (index($0, "execve(\"" ENVIRON["program_hex"] "\",") == 1 && / = 0$/) started = 1; next }
    function fail(why) { print "  " why ": " $0; bad = 1 }
    /^\+\+\+ exited with [0-9]+ \+\+\+$/ { next }
    /^arch_prctl\(ARCH_SET_FS, / { next }
    /^set_tid_address\(/ { next }
    /^ioctl\(1, TIOCGWINSZ, / { next }
    /^writev?\(1, / {
      writes++
      text = $0; data = ""
      while (match(text, /"[^"]*"/)) { data = data substr(text, RSTART + 1, RLENGTH - 2); text = substr(text, RSTART + RLENGTH) }
      if (data != "\\x36") fail("writes other than the byte 6")
      if (/ = -1 /) failed = 1; else written = 1
      next
    }
    /^close\(1\) / {
      closes++
      if (!written || closes > 1) fail("a close of standard output other than one after the byte")
      if (/ = -1 /) failed = 1
      next
    }
    /^writev?\(2, / { if (!failed) fail("writes to standard error though the byte was written"); next }
    /^exit_group\([0-9]+\)/ { next }
    { fail("a call it has no need of") }
    END {
      if (!started) { print "  the program never started"; exit 1 }
      if (writes != 1) { print "  " writes " writes to standard output, expected 1"; bad = 1 }
      if (written && closes != 1) { print "  " closes " closes of standard output after the byte, expected 1"; bad = 1 }
      exit bad
    }' "$log"; then
    fail "$name; the whole trace:"
    sed 's/^/  | /' "$log"
  else
    pass "$name"
  fi
}

check plain '>&3 3>&-' 3>"$work/out"
check arguments '>/dev/null' '*' '--help' '' $'\xff' '%s'
# For strace and awk, the LC_ALL that harness.sh exports outranks these.
LANG=tr_TR.UTF-8 LC_MESSAGES=fr_FR.UTF-8 TZ=Asia/Tokyo LD_BIND_NOW=1 MALLOC_CHECK_=3 \
  check environment '>/dev/null'
check stdout_full '>/dev/full'
check stdout_closed '>&-'
check stdin_closed '<&- >/dev/null'

# The plain run's output file shows that the traced byte arrived.
if [[ $(od -An -tx1 "$work/out" | tr -d ' \n') != 36 ]]; then
  fail "plain: standard output holds $(od -An -c "$work/out"), expected the byte 6"
fi
verdict
