#!/usr/bin/env bash
# Runs the README's two commands, as written there, on a new machine: a
# fresh Debian 12 root (minbase, plus git and ca-certificates) that
# mmdebstrap makes from this machine's apt sources, with the commit cloned
# into it. The build-and-run command must print 6; then the test command
# runs, and its "steps: N passed, N failed" is the last line. Whatever a
# step needs is there only if setup/debian-packages.sh installs it, so a
# package missing from the list fails here, however complete this machine
# is.
#
# It needs root (mmdebstrap, chroot, mount) and installs mmdebstrap when it
# is missing. The root is made under TMPDIR (else /tmp). The commands run
# there as root, in the clone, with /proc, /sys, /dev and /dev/pts of this
# machine mounted and only a login's environment. At the end, after a
# failure and on SIGINT, SIGTERM or SIGHUP too, it stops every process left
# in the root, unmounts everything under it and removes it.
#
# apt in the root retries a failed download (Acquire::Retries), so that a
# mirror's hiccup does not fail the run; a package that does not exist
# still does. The packages in this machine's apt cache (/var/cache/apt/
# archives) are linked into the root's, so that they are not downloaded
# again, and what the root downloads is linked back when it ends. What is
# installed there is still decided by the list alone.
#
# usage: tests/fresh-debian.sh [COMMIT]     (default: HEAD)
# Exit status: the first failed command's (the build-and-run command's, or
# 1 when it printed something else), else the test command's; 2 for a
# usage error.

# shellcheck disable=SC2317 # the functions that only the EXIT trap calls
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

if (($# > 1)); then
  echo "usage: tests/fresh-debian.sh [COMMIT]" >&2
  exit 2
fi
commit=$(git rev-parse --verify -q "${1:-HEAD}^{commit}") ||
  { echo "fresh-debian.sh: no commit ${1:-HEAD}" >&2; exit 2; }
((EUID == 0)) || { echo "fresh-debian.sh: needs root (mmdebstrap, chroot, mount)" >&2; exit 2; }

# readme_command HEADING: the command under that heading of the README: the
# line of the first sh block after it.
readme_command() {
  git show "$commit:README.md" | awk -v heading="## $1" '
    $0 == heading { under = 1; next }
    under && $0 == "```sh" { block = 1; next }
    block { print; exit }'
}
run_command=$(readme_command "Build and run")
test_command=$(readme_command "Run all tests")
if [[ -z $run_command || -z $test_command ]]; then
  echo "fresh-debian.sh: README.md has no sh block under \"## Build and run\" or \"## Run all tests\"" >&2
  exit 2
fi

if ! command -v mmdebstrap >/dev/null; then
  apt-get update -q && apt-get install -y -q -o Acquire::Retries=3 mmdebstrap || exit
fi
root=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian.XXXXXX")") || exit 1
cache=/var/cache/apt/archives
child=

# inside: the processes whose root is the fresh root.
inside() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) != "$root" ]] || echo "${proc#/proc/}"
  done
}
# mounts: what is mounted under the root, the deepest first.
mounts() {
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r
}
# stop SIGNAL SECONDS: sends the signal to the command that runs and to
# every process in the root; succeeds when none is left within SECONDS.
stop() {
  local n
  # shellcheck disable=SC2046,SC2086 # one process ID a word, or none
  kill -"$1" $child $(inside) 2>/dev/null
  for ((n = 0; n < $2 * 10; n++)); do
    if [[ -z $(inside) ]] && { [[ -z $child ]] || ! kill -0 "$child" 2>/dev/null; }; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# cleanup STATUS: leaves nothing behind, and exits with STATUS, or with 1
# when a mount could not be undone (the root is then left where it is).
cleanup() {
  local status=$1 mount
  trap '' INT TERM HUP
  # The test command stops its steps on SIGTERM; what does not end within
  # 30 s is killed.
  if stop TERM 30 || stop KILL 10; then
    wait
  else
    echo "fresh-debian.sh: processes still run in $root: $(inside | tr '\n' ' ')" >&2
  fi
  # What the root downloaded is linked into this machine's cache (cp -n
  # leaves the files already there alone). A cache on another file system
  # gets nothing (cp -l fails there), which costs only a later download.
  cp -n -l "$root$cache"/*.deb "$cache"/ 2>/dev/null
  while read -r mount; do
    umount "$mount" 2>/dev/null || umount -l "$mount"
  done < <(mounts)
  if [[ -n $(mounts) ]]; then
    echo "fresh-debian.sh: still mounted, so $root is left: $(mounts | tr '\n' ' ')" >&2
    exit $((status ? status : 1))
  fi
  rm -rf --one-file-system "$root"
  exit "$status"
}
trap 'cleanup $?' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# background COMMAND...: runs the command and waits for it, in the
# background so that a signal to this script is taken at once.
background() {
  "$@" &
  child=$!
  wait "$child"
}
# in_root COMMAND: runs a shell command line in the clone in the root.
in_root() {
  background chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /p && $1"
}

echo "fresh-debian.sh: a fresh Debian 12 root in $root"
sources=/etc/apt/sources.list.d/debian.sources
[[ -f $sources ]] || sources=/etc/apt/sources.list
# mmdebstrap writes the option into the root's apt configuration, where
# every apt run of the commands reads it.
background mmdebstrap -q --variant=minbase --include=git,ca-certificates \
  --aptopt='Acquire::Retries "3"' bookworm "$root" "$sources" || exit
echo "fresh-debian.sh: root made in $SECONDS s"
cp /etc/resolv.conf "$root/etc/resolv.conf" || exit
# A cache on another file system is not handed over (cp -l fails there).
cp -l "$cache"/*.deb "$root$cache"/ 2>/dev/null ||
  echo "fresh-debian.sh: this machine's apt cache is not linked into the root; every package is downloaded"
for mount in proc sys dev dev/pts; do
  mount --bind "/$mount" "$root/$mount" || exit
done
{ git clone -q --no-checkout . "$root/p" && git -C "$root/p" checkout -q "$commit"; } || exit

echo "=== build and run: $run_command"
start=$SECONDS
output=$root/root/build-and-run.out
# Its output is shown and kept, to check the end of it.
exec 3> >(tee "$output")
tee_pid=$!
in_root "$run_command" >&3
status=$?
exec 3>&-
wait "$tee_pid"
echo
if ((status)); then
  echo "fresh-debian.sh: the build-and-run command ended with status $status"
elif [[ $(tail -c 2 "$output") != $'\n6' ]]; then
  echo "fresh-debian.sh: the build-and-run command did not end by printing 6 alone"
  status=1
else
  echo "fresh-debian.sh: the build-and-run command printed 6 ($((SECONDS - start)) s)"
fi

echo "=== test: $test_command"
in_root "$test_command"
tested=$?
((status)) || status=$tested
exit "$status"
