#!/usr/bin/env bash
# Runs the README's two commands, as written there, on a new machine: a
# fresh root of Debian release NUMBER that mmdebstrap makes from this
# machine's apt sources, with this machine's suite names changed to that
# release's. The root holds minbase, git, ca-certificates, and locales for
# the languages below.
#   1. The build-and-run command runs as root in a clone of the commit, and
#      must print 6.
#   2. `setup/debian-packages.sh all` runs as root, as the README tells a
#      user to.
#   3. In an ordinary user's clone, in that user's home, with a build
#      folder of root's in it, the user's `setup/debian-packages.sh all`
#      must stop and say how to remove the folder.
#   4. The test command runs as that user, in that clone, the folder gone.
# Each command's status and time in seconds follow its output. A command
# has only what setup/debian-packages.sh installs, so a package missing
# from the list fails here, however complete this machine is.
#
# The commands must work wherever a user clones and whatever language the
# system speaks: each clone's path, and the test command's TMPDIR, hold a
# space, an apostrophe and a non-ASCII letter, and the commands run in
# French (1, 2) and Turkish (3), whose locales are made in the root.
#
# It needs root (mmdebstrap, unshare, chroot, mount). It installs mmdebstrap
# when missing, and distro-info-data, whose table of Debian's releases gives
# the release's name. The root is made under TMPDIR (else /tmp) and removed
# when the script ends, unless it is killed with SIGKILL.
# Each command runs in mount and process ID namespaces of its own (unshare),
# with only a login's environment; /proc, /sys, /dev with /dev/pts, and a
# /dev/shm of its own are mounted into the root there. However the command
# ends (its own end, a signal, SIGKILL to this script's process group), the
# kernel ends every process of it and drops those mounts with the
# namespaces: this machine never sees them.
#
# apt in the root retries a failed download (Acquire::Retries), so that a
# mirror's hiccup does not fail the run; a package that does not exist
# still does. The packages in this machine's apt cache (/var/cache/apt/
# archives) are hard-linked into the root's, so that they are not
# downloaded again, and what the root downloads is linked back at the end.
# What is installed is still decided by the list alone.
#
# usage: tests/fresh-debian.sh NUMBER [COMMIT]     e.g. 12 (default: HEAD)
# Exit status: the first failed command's (the build-and-run command's, or
# 1 when it printed something else), else the test command's; 2 when it
# cannot start: a usage error, not root, no such commit or release, a
# README without the two commands.

# shellcheck disable=SC2317 # the function that only the EXIT trap calls
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

if (($# < 1 || $# > 2)) || [[ ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: tests/fresh-debian.sh NUMBER [COMMIT]" >&2
  exit 2
fi
number=$1
commit=$(git rev-parse --verify -q "${2:-HEAD}^{commit}") ||
  { echo "fresh-debian.sh: no commit ${2:-HEAD}" >&2; exit 2; }
((EUID == 0)) || { echo "fresh-debian.sh: needs root (mmdebstrap, unshare, chroot, mount)" >&2; exit 2; }

# readme_command HEADING: prints the sh block under "## HEADING" in the
# commit's README.md, or nothing when that block is not one line.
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

releases=/usr/share/distro-info/debian.csv
# .ci/run starts one run per release at once: one at a time installs these.
if ! command -v mmdebstrap >/dev/null || [[ ! -f $releases ]]; then
  # shellcheck disable=SC2016 # expanded by that bash
  flock /run/lock/fresh-debian.lock bash -c 'command -v mmdebstrap >/dev/null && [[ -f $1 ]] ||
    { apt-get update -q && apt-get install -y -q -o Acquire::Retries=3 mmdebstrap distro-info-data; }' \
    install "$releases" || exit
fi
# The table's columns: version,codename,series,...; the series is the name
# that apt's suites carry.
suite=$(awk -F, -v number="$number" '$1 == number { print $3 }' "$releases")
[[ -n $suite ]] || { echo "fresh-debian.sh: $releases names no Debian $number" >&2; exit 2; }
# shellcheck source-path=SCRIPTDIR/..
source packaging/build-facts.sh
# This machine's own release, whose name its apt sources carry.
own_suite=$(os_release /etc/os-release VERSION_CODENAME)
[[ -n $own_suite ]] || { echo "fresh-debian.sh: /etc/os-release names no VERSION_CODENAME" >&2; exit 2; }
root=$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian.XXXXXX") || exit 1
cache=/var/cache/apt/archives
release_sources=
user=builder
command_pid=

# cleanup STATUS: ends the running command, links what the root downloaded
# into this machine's cache, removes the root and exits with STATUS. cp -n
# leaves the files already in the cache alone; a cache on another file
# system gets nothing, which costs only a later download.
cleanup() {
  trap '' INT TERM HUP
  if [[ -n $command_pid ]]; then
    # unshare passes SIGKILL on to the first process of the namespace, and
    # the kernel then ends every other one.
    kill -KILL "$command_pid" 2>/dev/null
    wait "$command_pid" 2>/dev/null
  fi
  cp -n -l "$root$cache"/*.deb "$cache"/ 2>/dev/null
  # Nothing needs unmounting: the mounts under the root were made in the
  # commands' own mount namespaces.
  rm -f "$release_sources"
  rm -rf --one-file-system "$root" || exit $(($1 ? $1 : 1))
  exit "$1"
}
trap 'cleanup $?' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# isolated FD COMMAND [ARG]...: runs the command, its standard output on
# FD, in mount and process ID namespaces of its own. It runs in the
# background and is waited for, so that this script takes a signal at once:
# bash runs no trap while a foreground command runs. What the command
# mounts stays in its namespace.
isolated() {
  local fd=$1 status=0
  shift
  unshare --mount-proc --pid --kill-child=SIGKILL --propagation=private -- "$@" >&"$fd" &
  command_pid=$!
  wait "$command_pid" || status=$?
  command_pid=
  return "$status"
}

# The clones' folder in each user's home, and the test command's TMPDIR.
folder="my projects/the builder's tést"
tmpdir="/tmp/the builder's témp"

# in_root FD USER LANG COMMAND: runs the shell command line COMMAND as USER
# (root, or the user made in the root) in that user's clone, in the locale
# LANG, its standard output on FD. The user made in the root also gets the
# TMPDIR above. The clone's path reaches the inner shell quoted for it
# (printf %q).
in_root() {
  local home=/root env=()
  [[ $2 == root ]] || { home=/home/$2; env=(TMPDIR="$tmpdir"); }
  # shellcheck disable=SC2016 # expanded by that shell
  isolated "$1" bash -c '
    root=$1 who=$2 home=$3 lang=$4 clone=$5 command=$6
    shift 6
    mount -t proc proc "$root/proc" &&
      mount --rbind /sys "$root/sys" &&
      mount --rbind /dev "$root/dev" &&
      mount -t tmpfs tmpfs "$root/dev/shm" || exit
    # Not exec: this shell, the first process of the namespace, stays
    # root, and so keeps the signal that unshare asked for it on unshare'"'"'s
    # end (a change of user would clear it).
    chroot --userspec="$who:$who" "$root" /usr/bin/env -i HOME="$home" USER="$who" \
      LOGNAME="$who" LANG="$lang" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      "$@" bash -c "cd $clone && $command"
    exit "$?"' in_root "$root" "$2" "$home" "$3" "$(printf %q "$home/$folder")" "$4" "${env[@]}"
}

echo "fresh-debian.sh: a fresh Debian $number ($suite) root in $root"
sources=/etc/apt/sources.list.d/debian.sources
[[ -f $sources ]] || sources=/etc/apt/sources.list
# The same mirrors, with their suites (bookworm, bookworm-updates,
# bookworm-security) renamed for the release wanted. The copy keeps the
# file's name ending: mmdebstrap takes the file's format from it.
grep -q -w -F "$own_suite" "$sources" ||
  { echo "fresh-debian.sh: $sources names no suite $own_suite, this machine's release" >&2; exit 2; }
release_sources=$root.${sources##*/}
sed "s/\b$own_suite\b/$suite/g" "$sources" >"$release_sources" || exit
# mmdebstrap writes the option into the root's apt configuration, so every
# apt run of the commands reads it.
isolated 1 mmdebstrap -q --variant=minbase --include=git,ca-certificates,locales \
  --aptopt='Acquire::Retries "3"' "$suite" "$root" "$release_sources" || exit
if [[ $(os_release "$root/etc/os-release" VERSION_ID) != "$number" ]]; then
  echo "fresh-debian.sh: $release_sources made a root of Debian $(cat "$root/etc/debian_version"), not $number" >&2
  exit 1
fi
echo "fresh-debian.sh: root made in $SECONDS s"
cp /etc/resolv.conf "$root/etc/resolv.conf" || exit
# A cache on another file system is not handed over (cp -l fails there).
cp -l "$cache"/*.deb "$root$cache"/ 2>/dev/null ||
  echo "fresh-debian.sh: this machine's apt cache is not linked into the root; every package is downloaded"
for locale in fr_FR tr_TR; do
  chroot "$root" localedef -i "$locale" -f UTF-8 "$locale.UTF-8" || exit
done
# Root's clone for the commands that install, the user's for the test
# command.
chroot "$root" useradd --create-home --shell /bin/bash "$user" || exit
mkdir -p "$root/root/$folder" "$root/home/$user/$folder" "$root$tmpdir" || exit
git clone -q --no-checkout . "$root/root/$folder" && git -C "$root/root/$folder" checkout -q "$commit" || exit
git clone -q --no-checkout . "$root/home/$user/$folder" &&
  git -C "$root/home/$user/$folder" checkout -q "$commit" &&
  chroot "$root" chown -R "$user:$user" "/home/$user/${folder%%/*}" "$tmpdir" || exit

echo "=== build and run, as root: $run_command"
start=$SECONDS
output=$root/root/build-and-run.out
# Its output is shown and kept: it must end with 6 alone on its last line.
exec 3> >(tee "$output")
tee_pid=$!
in_root 3 root fr_FR.UTF-8 "$run_command"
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

echo "=== the packages of every build, as root: bash setup/debian-packages.sh all"
start=$SECONDS
in_root 1 root fr_FR.UTF-8 "bash setup/debian-packages.sh all"
installed=$?
echo "fresh-debian.sh: the packages of every build: status $installed ($((SECONDS - start)) s)"
((status)) || status=$installed

# A build folder left by root in the user's clone: the user's first command
# stops at once and says how to remove it.
echo "=== a build of root's in the user's clone, then as the user: bash setup/debian-packages.sh all"
user_builds=$root/home/$user/$folder/build
mkdir "$user_builds" || exit
output=$(in_root 1 "$user" tr_TR.UTF-8 "bash setup/debian-packages.sh all" 2>&1)
refused=$?
rm -rf "$user_builds" || exit
printf '%s\n' "$output"
if ((refused == 0)) || [[ $output != *"build belongs to root"*"sudo rm -rf "* ]]; then
  echo "fresh-debian.sh: the user's command did not stop at root's build folder, naming it and its removal"
  ((status)) || status=1
else
  echo "fresh-debian.sh: the user's command stopped at root's build folder (status $refused)"
fi

echo "=== test, as the user $user: $test_command"
start=$SECONDS
in_root 1 "$user" tr_TR.UTF-8 "$test_command"
tested=$?
echo "fresh-debian.sh: the test command: status $tested ($((SECONDS - start)) s)"
((status)) || status=$tested
exit "$status"
