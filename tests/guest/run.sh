#!/usr/bin/env bash
# Runs one command in a fresh qemu guest (x86-64, software emulation) that
# sees this machine's / read-only under a throw-away overlay: same working
# directory, same environment (all of it, byte for byte), same user and
# group ids. Its standard output and error come back here once it has ended
# (not while it runs), and its exit status becomes this script's. Its standard
# input is /dev/null. --writable makes a host folder writable at the same path.
# The image comes from image.sh. The guest's console log of the last run is
# DIR/console.log.
#
# usage: run.sh [--image DIR] [--writable HOSTDIR]... -- COMMAND [ARG]...
#   --image DIR   made by image.sh (default: $GUEST_IMAGE, else
#                 ${XDG_CACHE_HOME:-~/.cache}/test-guest)
# Exit status: COMMAND's, or 125 with a message starting "run.sh:" when the
# guest cannot run it (no qemu, no image, a guest that does not come up).
set -euo pipefail

fail() {
  echo "run.sh: $*" >&2
  exit 125
}
image=${GUEST_IMAGE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/test-guest}
writable=()
while (($#)); do
  case $1 in
    --image) (($# >= 2)) || fail "--image needs a folder"; image=$2; shift 2 ;;
    --writable) (($# >= 2)) || fail "--writable needs a folder"; writable+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) fail "unknown option $1 (usage: run.sh [--image DIR] [--writable HOSTDIR]... -- COMMAND [ARG]...)" ;;
  esac
done
(($#)) || fail "no command given (usage: run.sh [--image DIR] [--writable HOSTDIR]... -- COMMAND [ARG]...)"
qemu=$(command -v qemu-system-x86_64) || fail "qemu-system-x86_64 not found (Debian package qemu-system-x86)"
[[ -f $image/kernel && -f $image/initramfs ]] \
  || fail "no guest image in $image (make it with: bash $(dirname "$0")/image.sh $image)"

io=$(mktemp -d "${TMPDIR:-/tmp}/guest-run.XXXXXX")
qemu_pid=
# shellcheck disable=SC2317 # called by the trap
cleanup() {
  [[ -n $qemu_pid ]] && kill "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
  [[ -f $io/console.log ]] && cp -f "$io/console.log" "$image/console.log" 2>/dev/null
  rm -rf "$io"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# QEMU's option lists take a comma as ",,".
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

# A boot that has not reached init within a minute is stuck (it happens at
# timer calibration now and then): it is tried again, three times in all.
for attempt in 1 2 3; do
  rm -f "$io/status" "$io/stdout" "$io/stderr"
  "$qemu" -machine q35 -cpu max,-smap -smp 2 -m 3072 -nodefaults -display none -no-reboot \
    -chardev "file,id=console,path=$(opt "$io/console.log")" -serial chardev:console \
    -kernel "$image/kernel" -initrd "$image/initramfs" \
    -append "console=ttyS0 panic=-1 mitigations=off" "${shares[@]}" </dev/null >"$io/qemu.log" 2>&1 &
  qemu_pid=$!
  for ((waited = 0; waited < 600; waited++)); do
    grep -qs 'guest: init started' "$io/console.log" && break
    kill -0 "$qemu_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -qs 'guest: init started' "$io/console.log"; then
    wait "$qemu_pid" || true
    qemu_pid=
    break
  fi
  why="qemu ended"
  kill "$qemu_pid" 2>/dev/null && why="not within 60 s"
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=
  echo "run.sh: attempt $attempt of 3: the guest did not reach its init ($why)" >&2
done

if [[ ! -f $io/status ]]; then
  {
    echo "run.sh: the guest did not run the command; the end of its console log ($image/console.log):"
    tail -n 20 "$io/console.log" 2>/dev/null
    [[ -s $io/qemu.log ]] && echo "qemu said:" && cat "$io/qemu.log"
  } >&2
  exit 125
fi
cat "$io/stdout"
cat "$io/stderr" >&2
exit "$(<"$io/status")"
