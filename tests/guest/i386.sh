#!/usr/bin/env bash
# Runs a command that needs 32-bit x86 code (wine32, an i386 program): here,
# when this machine's kernel executes such code, else in a qemu guest
# (image.sh makes or reuses the image, run.sh runs the command in it). Says on
# standard error which way it ran and why. A tiny 32-bit program, built with
# gcc -m32 and run, is the test.
#
# usage: i386.sh [--guest] [--image DIR] [--writable DIR]... -- COMMAND [ARG]...
#        i386.sh --probe   exit status 0 if this kernel executes 32-bit x86
#                          code, 1 if not
#   --guest        run in the guest even here (or set I386_GUEST=1)
#   --image DIR    the guest's image folder (default: as run.sh's)
#   --writable DIR a host folder the command writes to (in the guest: shared
#                  read-write; run directly, every folder is writable anyway)
# Exit status: COMMAND's, or 125 when it could not be started (see run.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage="usage: i386.sh [--guest] [--image DIR] [--writable DIR]... -- COMMAND [ARG]..."
guest=${I386_GUEST:-0}
run_args=()
image=${GUEST_IMAGE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/test-guest}

# Whether a 32-bit program (exit(0) through int $0x80) runs: "yes", "no", or
# "unknown" when it cannot be built.
probe() {
  local d answer=unknown
  d=$(mktemp -d "${TMPDIR:-/tmp}/i386-probe.XXXXXX")
  # shellcheck disable=SC2016 # assembler text, not shell
  if printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' \
    | gcc -m32 -nostdlib -static -x assembler -o "$d/probe" - 2>/dev/null; then
    answer=no
    "$d/probe" 2>/dev/null && answer=yes
  fi
  rm -rf "$d"
  echo "$answer"
}

while (($#)); do
  case $1 in
    --probe) [[ $(probe) == yes ]]; exit ;;
    --guest) guest=1; shift ;;
    --image) (($# >= 2)) || { echo "i386.sh: --image needs a folder" >&2; exit 125; }
      image=$2; shift 2 ;;
    --writable) (($# >= 2)) || { echo "i386.sh: --writable needs a folder" >&2; exit 125; }
      run_args+=(--writable "$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "i386.sh: unknown option $1 ($usage)" >&2; exit 125 ;;
  esac
done
(($#)) || { echo "i386.sh: no command given ($usage)" >&2; exit 125; }

if [[ $guest != 0 && -n $guest ]]; then
  why="guest forced"
else
  case $(probe) in
    yes)
      echo "i386: running directly: this kernel executes 32-bit x86 code" >&2
      exec "$@" ;;
    no) why="this kernel cannot execute 32-bit x86 code" ;;
    *) why="cannot tell whether this kernel executes 32-bit x86 code (gcc -m32 cannot build the probe)" ;;
  esac
fi
echo "i386: running in a qemu guest: $why" >&2
bash "$here/image.sh" "$image" || { echo "i386.sh: cannot make the guest image in $image" >&2; exit 125; }
exec bash "$here/run.sh" --image "$image" "${run_args[@]}" -- "$@"
