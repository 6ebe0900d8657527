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
# machine mounted, a /dev/shm of the root's own and only a login's
# environment. At the end, after a failure and on SIGINT, SIGTERM or SIGHUP
# too, it stops every process left in the root, unmounts everything under
# it and removes it.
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
# Job control off (bash -m turns it on): with it, setsid below would fork,
# and the process group waited for and signalled would be the wrong one.
set +m
cd "$(dirname "$0")/.." || exit 1

if (($# > 1)); then
  echo "usage: tests/fresh-debian.sh [COMMIT]" >&2
  exit 2
fi
commit=$(git rev-parse --verify -q "${1:-HEAD}^{commit}") ||
  { echo "fresh-debian.sh: no commit ${1:-HEAD}" >&2; exit 2; }
((EUID == 0)) || { echo "fresh-debian.sh: needs root (mmdebstrap, chroot, mount)" >&2; exit 2; }

# readme_command HEADING: the command under that heading of the README: the
# sh block in that section, which must be one line.
readme_command() {
  git show "$commit:README.md" | awk -v heading="## $1" '
    /^## / { under = $0 == heading; next }
    under && $0 == "```sh" { block = 1; next }
    block && $0 == "```" { exit }
    block { lines = lines $0 "\n"; n++ }
    END { if (n == 1) printf "%s", lines }'
}
run_command=$(readme_command "Build and run")
test_command=$(readme_command "Run all tests")
if [[ -z $run_command || -z $test_command ]]; then
  echo "fresh-debian.sh: README.md has no one-line sh block under \"## Build and run\" or \"## Run all tests\"" >&2
  exit 2
fi

if ! command -v mmdebstrap >/dev/null; then
  apt-get update -q && apt-get install -y -q -o Acquire::Retries=3 mmdebstrap || exit
fi
root=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian.XXXXXX")") || exit 1
# /proc/self/mountinfo escapes some characters, which the mount list below
# would then miss.
if [[ $root == *[!A-Za-z0-9._/-]* ]]; then
  echo "fresh-debian.sh: $root: a folder with only letters, digits and ._/- in its path, please (TMPDIR)" >&2
  rmdir "$root"
  exit 2
fi
cache=/var/cache/apt/archives
child=
tee_pid=

# mounts: what is mounted under the root, the deepest first.
mounts() {
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r
}
# running: the processes in the root and those of the command that runs
# (its process group), one a line.
running() {
  local proc stat fields
  for proc in /proc/[0-9]*; do
    if [[ $proc/root -ef $root ]]; then
      echo "${proc#/proc/}"
    elif [[ -n $child ]] && read -r stat 2>/dev/null <"$proc/stat"; then
      # After the name in parentheses: state, parent, process group.
      read -r -a fields <<<"${stat##*) }"
      [[ ${fields[2]} != "$child" ]] || echo "${proc#/proc/}"
    fi
  done
}
# stop SIGNAL SECONDS: sends the signal to every process that running
# lists, again to those that appear meanwhile; succeeds when none is left
# within SECONDS.
stop() {
  local deadline=$((SECONDS + $2)) pids
  while pids=$(running) && [[ -n $pids ]]; do
    ((SECONDS < deadline)) || return 1
    # shellcheck disable=SC2086 # one process ID a word
    kill -"$1" $pids 2>/dev/null
    sleep 0.5
  done
}
# cleanup STATUS: leaves nothing behind, and exits with STATUS, or with 1
# when a process or a mount could not be ended (the root is then left
# where it is).
cleanup() {
  local status=$1 mount
  trap '' INT TERM HUP
  exec 3>&-
  # The test command stops its steps on SIGTERM; what does not end within
  # 30 s is killed.
  if ! stop TERM 30 && ! stop KILL 10; then
    echo "fresh-debian.sh: processes still run in $root, which is left: $(running | tr '\n' ' ')" >&2
    exit $((status ? status : 1))
  fi
  [[ -z $child ]] || wait "$child"
  [[ -z $tee_pid ]] || wait "$tee_pid"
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
  rm -rf --one-file-system "$root" || status=$((status ? status : 1))
  exit "$status"
}
trap 'cleanup $?' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# background FD COMMAND...: runs the command, its standard output on FD,
# in a process group of its own, which a signal can reach whole, and waits
# for it, in the background so that a signal to this script is taken at
# once. (The trap then runs with this script's own standard output.)
background() {
  local status fd=$1
  shift
  setsid "$@" >&"$fd" &
  child=$!
  wait "$child"
  status=$?
  child=
  return "$status"
}
# in_root FD COMMAND: runs a shell command line in the clone in the root,
# its standard output on FD.
in_root() {
  background "$1" chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /p && $2"
}

echo "fresh-debian.sh: a fresh Debian 12 root in $root"
sources=/etc/apt/sources.list.d/debian.sources
[[ -f $sources ]] || sources=/etc/apt/sources.list
# mmdebstrap writes the option into the root's apt configuration, where
# every apt run of the commands reads it.
background 1 mmdebstrap -q --variant=minbase --include=git,ca-certificates \
  --aptopt='Acquire::Retries "3"' bookworm "$root" "$sources" || exit
if [[ $(cat "$root/etc/debian_version") != 12.* ]]; then
  echo "fresh-debian.sh: $sources made a root of Debian $(cat "$root/etc/debian_version"), not 12" >&2
  exit 1
fi
echo "fresh-debian.sh: root made in $SECONDS s"
cp /etc/resolv.conf "$root/etc/resolv.conf" || exit
# A cache on another file system is not handed over (cp -l fails there).
cp -l "$cache"/*.deb "$root$cache"/ 2>/dev/null ||
  echo "fresh-debian.sh: this machine's apt cache is not linked into the root; every package is downloaded"
# As slaves, so that nothing mounted under the root reaches this machine's
# folders; /dev/shm a tmpfs of the root's own, so that no file written
# there outlives it.
for mount in proc sys dev dev/pts; do
  mount --bind --make-rslave "/$mount" "$root/$mount" || exit
done
mount -t tmpfs tmpfs "$root/dev/shm" || exit
{ git clone -q --no-checkout . "$root/p" && git -C "$root/p" checkout -q "$commit"; } || exit

echo "=== build and run: $run_command"
start=$SECONDS
output=$root/root/build-and-run.out
# Its output is shown and kept, to check the end of it.
exec 3> >(tee "$output")
tee_pid=$!
in_root 3 "$run_command"
status=$?
exec 3>&-
wait "$tee_pid"
tee_pid=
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
in_root 1 "$test_command"
tested=$?
((status)) || status=$tested
exit "$status"
