#!/usr/bin/env bash
# Runs a command that needs a kernel that executes 32-bit x86 code (32-bit
# Wine, for the win32 table): directly where this kernel does, else in a
# qemu guest (run.sh) whose kernel does. It says on standard error which
# way it ran and why. The test is a tiny 32-bit program, built with gcc -m32
# and run: assembler alone, with -nostdlib, so it needs no multilib. The
# linux-i686 build needs none of this: qemu-i386 runs its 32-bit Linux code
# on any kernel.
#
# usage: i386.sh [RUN.SH OPTION]... -- COMMAND [ARG]...
#          the options are run.sh's (--image, --writable, --time-limit, --cpus), for
#          the guest; run here, the command needs none of them. I386_GUEST=1
#          takes the guest even where the kernel would run the command.
#        i386.sh --probe
#          exit status 0 if this kernel executes 32-bit x86 code, 1 if not
#        i386.sh --help
#          prints this usage
# Exit status: COMMAND's, 2 for a usage error, or, in the guest, 125 when the
# guest could not run it (see run.sh). Run here, a command that cannot be
# started ends it with 126 or 127, as in a shell.
set -euo pipefail

# probe: prints whether a 32-bit program (exit(0) through int $0x80) runs:
# "yes", "no", or "unknown" when it cannot be built.
probe() {
  local d answer=unknown
  d=$(mktemp -d "${TMPDIR:-/tmp}/i386-probe.XXXXXX")
  # shellcheck disable=SC2016 # assembler text, not shell
  if printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' \
    | gcc -m32 -nostdlib -static -x assembler -o "$d/probe" - 2>/dev/null; then
    answer=no
    if "$d/probe" 2>/dev/null; then
      answer=yes
    fi
  fi
  rm -rf "$d"
  echo "$answer"
}

if [[ ${1:-} == --probe ]]; then
  [[ $(probe) == yes ]]
  exit
fi
if [[ ${1:-} == --help ]]; then
  # The header from "# usage:" on: the usage and exit status.
  sed -n '/^# usage:/,/^[^#]/{/^#/!d;s/^# \{0,1\}//;p;}' "$0"
  exit 0
fi

if [[ ${I386_GUEST:-0} != 0 ]]; then
  why="I386_GUEST is set"
else
  case $(probe) in
    yes)
      echo "i386: running directly: this kernel executes 32-bit x86 code" >&2
      # The options before -- are the guest's.
      while (($#)) && [[ $1 != -- ]]; do shift; done
      (($# >= 2)) || { echo "i386.sh: no command given after --" >&2; exit 2; }
      shift
      exec "$@" ;;
    no) why="this kernel cannot execute 32-bit x86 code" ;;
    *) why="cannot tell whether this kernel executes 32-bit x86 code (gcc -m32 cannot build the probe)" ;;
  esac
fi
echo "i386: running in a qemu guest: $why" >&2
exec bash "$(dirname "$0")/run.sh" "$@"
