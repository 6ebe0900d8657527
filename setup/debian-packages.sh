#!/usr/bin/env bash
# The Debian packages that the project needs, in one list: installs the
# missing ones when run as root, otherwise names them and fails.
#
# usage: setup/debian-packages.sh release   what the release build and its tests need
#        setup/debian-packages.sh all       what every build, test and the benchmark need
#        setup/debian-packages.sh --list release|all
#                                           only print that list, one package a line
#
# Every program that a build, test or script runs and that is not in Debian's
# essential set is here (tests/check-packages.sh checks the packages that
# find_tool names in the CMake files against this list).
#
# Packages that are only downloaded and unpacked, never installed (a kernel
# and busybox-static for the 32-bit guest, busybox-static for the benchmark),
# are fetched by the scripts that use them.
set -euo pipefail

release=(
  cmake g++ libc6-dev libgtest-dev # the build and the case table
  pkg-config libvterm-dev          # its screen of a terminal
  musl-tools                       # the product is linked against musl
  strace                           # the trace of its system calls, a failed close
  git                              # the archive's file times, from the commit
)
all=(
  "${release[@]}"
  clang-tidy clang-format cppcheck valgrind        # checks of the host builds
  shellcheck                                       # check of the shell scripts
  clang                                            # the clang build
  g++-mingw-w64-i686 g++-mingw-w64-x86-64          # the Windows builds
  strip-nondeterminism                             # their zips, the same on every build
  wine64                                           # running 64-bit Windows code
  wine32:i386                                      # running 32-bit Windows code
  qemu-system-x86 xz-utils zstd                    # a guest for 32-bit code, where the kernel runs none
  g++-i686-linux-gnu musl-dev:i386                 # 32-bit x86 Linux
  g++-aarch64-linux-gnu musl-dev:arm64             # 64-bit ARM Linux
  g++-arm-linux-gnueabihf musl-dev:armhf           # 32-bit ARM Linux (ARMv7, hard-float)
  qemu-user                                        # running them
  hyperfine busybox time                           # the start-up benchmark
)

list=0
if [[ ${1:-} == --list ]]; then
  list=1
  shift
fi
case ${1:-} in
release) wanted=("${release[@]}") ;;
all) wanted=("${all[@]}") ;;
*)
  echo "usage: $0 [--list] release|all" >&2
  exit 2
  ;;
esac
if ((list)); then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

# Packages of another architecture need it added to dpkg first.
architectures=()
for package in "${wanted[@]}"; do
  if [[ $package == *:* ]]; then
    architecture=${package#*:}
    if [[ $architecture != "$(dpkg --print-architecture)" && " ${architectures[*]} " != *" $architecture "* ]] &&
      ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      architectures+=("$architecture")
    fi
  fi
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed' ||
    missing+=("$package")
done
((${#missing[@]})) || exit 0

if ((EUID != 0)); then
  echo "missing Debian packages; as root:" >&2
  for architecture in "${architectures[@]}"; do
    echo "  dpkg --add-architecture $architecture" >&2
  done
  echo "  apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi
for architecture in "${architectures[@]}"; do
  dpkg --add-architecture "$architecture"
done
echo "installing ${missing[*]}"
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
