#!/usr/bin/env bash
# Runs one command in a fresh qemu guest (x86-64, software emulation) that
# sees this machine's / read-only under a throw-away overlay, with the same
# working directory, the same environment (all of it, byte for byte) and the
# same user and group ids. Standard input is /dev/null. Standard output and
# error come back once the command has ended, not while it runs. image.sh
# makes the guest's kernel and initramfs (the build makes them in
# build/win32/guest). DIR/console.log is the guest's console log of the last
# run; a failed run's is kept as DIR/failed-RUN.console.log, which the
# failure names.
#
# usage: run.sh [--image DIR] [--writable HOSTDIR]... [--time-limit SECONDS]
#               [--cpus N] -- COMMAND [ARG]...
#        run.sh --help
#   --image DIR         the image folder (default: $GUEST_IMAGE, else
#                       ${XDG_CACHE_HOME:-~/.cache}/test-guest)
#   --writable HOSTDIR  a host folder the command may write to, at the same
#                       path (everything else it writes is thrown away)
#   --time-limit S      stop the guest when the command has not ended S
#                       seconds after the guest started (default 900)
#   --cpus N            the guest's processors, each a host thread (default 2)
# Exit status: COMMAND's, or 125 with a message starting "run.sh:" when the
# guest cannot run it (no qemu, no image, a guest that does not come up, a
# command past the time limit, no exit status returned); 2 for a usage error
# (an unknown option, an option without its value, no command); 0 for
# --help, which prints this usage.
#
# A run's own files are in DIR/runs/, and qemu ends with this script
# however it ends. The next run removes the files of a run that was killed
# before it could.
set -euo pipefail

fail() {
  echo "run.sh: $*" >&2
  exit 125
}
usage="usage: run.sh [--image DIR] [--writable HOSTDIR]... [--time-limit SECONDS] [--cpus N] -- COMMAND [ARG]..."
usage_error() {
  echo "run.sh: $* ($usage)" >&2
  exit 2
}
image=${GUEST_IMAGE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/test-guest}
time_limit=900
cpus=2
writable=()
while (($#)); do
  case $1 in
    --help)
      # The header from "# usage:" to the first lone "#": the usage.
      sed -n '/^# usage:/,/^#$/{/^#$/d;s/^# \{0,1\}//;p;}' "$0"
      exit 0 ;;
    --image) (($# >= 2)) || usage_error "--image needs a folder"; image=$2; shift 2 ;;
    --writable) (($# >= 2)) || usage_error "--writable needs a folder"; writable+=("$2"); shift 2 ;;
    --time-limit) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage_error "--time-limit needs a number of seconds"
      time_limit=$2; shift 2 ;;
    --cpus) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage_error "--cpus needs a number"; cpus=$2; shift 2 ;;
    --) shift; break ;;
    *) usage_error "unknown option $1" ;;
  esac
done
(($#)) || usage_error "no command given"
# shellcheck source-path=SCRIPTDIR source=../locks.sh
source "$(dirname "$0")/../locks.sh"
qemu=$(command -v qemu-system-x86_64) || fail "qemu-system-x86_64 not found (Debian package qemu-system-x86)"
[[ -f $image/kernel && -f $image/initramfs ]] ||
  fail "no guest image in $image: build the win32 tests, or make it with tests/guest/image.sh $image"
image=$(cd "$image" && pwd)

# Each run holds its folder's lock file while it lives, so a lock file that
# can be locked was left by a killed run, and goes with its folder. Runs
# take turns at clearing and starting (runs.lock), so that none clears a
# folder that another has made but not yet locked.
mkdir -p "$image/runs"
hold "$image/runs.lock" || fail "cannot lock $image/runs.lock"
for old in "$image"/runs/*.lock; do
  if [[ -e $old ]] && left_by_killed_run "$old"; then
    rm -rf "${old%.lock}" "$old"
  fi
done
lock=$(mktemp "$image/runs/XXXXXX.lock")
hold "$lock" || fail "cannot lock $lock"
io=${lock%.lock}
mkdir "$io"
release "$image/runs.lock"
qemu_pid=
# shellcheck disable=SC2317 # called by the trap
cleanup() {
  if [[ -n $qemu_pid ]]; then
    kill "$qemu_pid" 2>/dev/null || :
    wait "$qemu_pid" 2>/dev/null || :
  fi
  if [[ -f $io/console.log ]]; then
    cp -f "$io/console.log" "$image/console.log" || :
  fi
  rm -rf "$io" "$lock"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# kept_console: keeps this run's console log for a failure message (runs
# side by side share DIR/console.log), and prints its path.
kept_console() {
  local kept=$image/failed-${io##*/}.console.log
  cp -f "$io/console.log" "$kept" 2>/dev/null || :
  printf '%s' "$kept"
}

# opt TEXT: TEXT for a qemu option list, which takes a comma as ",,".
opt() { printf '%s' "${1//,/,,}"; }
shares=(-virtfs "local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap"
  -virtfs "local,path=$(opt "$io"),mount_tag=io,security_model=none")
: >"$io/writable"
for i in "${!writable[@]}"; do
  w=$(cd "${writable[i]}" 2>/dev/null && pwd -P) || fail "--writable ${writable[i]}: no such folder"
  [[ $w != *$'\n'* ]] || fail "--writable ${writable[i]}: a path with a line break"
  printf '%s\n' "$w" >>"$io/writable"
  shares+=(-virtfs "local,path=$(opt "$w"),mount_tag=w$i,security_model=none,multidevs=remap")
done
printf '%s\0' "$@" >"$io/argv"
env -0 >"$io/env"
printf '%s\0' "$PWD" >"$io/cwd"
printf '%s %s %s\n' "$(id -u)" "$(id -g)" "$(id -G | tr ' ' ,)" >"$io/ids"

# qemu gets SIGKILL if this script dies first (setpriv --pdeathsig), so no
# guest outlives its run, even one that a test driver's timeout kills.
# One boot, no retry: a boot that stalls is a fault to find, and its console
# log says where (below).
started=$SECONDS
setpriv --pdeathsig KILL -- \
  "$qemu" -machine q35 -cpu max,-smap -smp "$cpus" -m 3072 -nodefaults -display none -no-reboot \
  -chardev "file,id=console,path=$(opt "$io/console.log")" -serial chardev:console \
  -kernel "$image/kernel" -initrd "$image/initramfs" \
  -append "console=ttyS0 panic=-1 mitigations=off" "${shares[@]}" </dev/null >"$io/qemu.log" 2>&1 &
qemu_pid=$!
while kill -0 "$qemu_pid" 2>/dev/null; do
  if ((SECONDS - started >= time_limit)); then
    if grep -qs 'guest: init started' "$io/console.log"; then
      echo "run.sh: the command did not end within the time limit of $time_limit s" \
        "(--time-limit); the guest was stopped" >&2
    else
      echo "run.sh: the guest did not reach its init within the time limit of $time_limit s" \
        "(--time-limit); the guest was stopped. The end of its console log" \
        "($(kept_console)):" >&2
      tail -n 20 "$io/console.log" >&2 2>/dev/null || echo "(no console log)" >&2
    fi
    exit 125
  fi
  sleep 0.2
done
# The guest's own status is in io/status; qemu's says only that it powered
# off.
wait "$qemu_pid" 2>/dev/null || :
qemu_pid=

if [[ ! -f $io/status ]]; then
  {
    echo "run.sh: the guest did not run the command; the end of its console log ($(kept_console)):"
    tail -n 20 "$io/console.log" 2>/dev/null || echo "(no console log)"
    if [[ -s $io/qemu.log ]]; then
      echo "qemu said:"
      cat "$io/qemu.log"
    fi
  } >&2
  exit 125
fi
status=$(<"$io/status")
if ! [[ $status =~ ^[0-9]+$ ]] || ((status > 255)); then
  fail "the guest returned a malformed exit status '$status'"
fi
cat "$io/stdout"
cat "$io/stderr" >&2
exit "$status"
