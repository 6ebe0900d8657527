#!/usr/bin/env bash
# Builds every configuration of the program and runs its tests, runs the
# start-up benchmark briefly, then prints one line with how many of these
# steps passed. Debian packages that the steps need are installed first when
# missing (as root), or named.
set -uo pipefail
cd "$(dirname "$0")/.."

packages=(
  # the host build and its checks
  cmake g++ libc6-dev libgtest-dev clang-tidy clang-format cppcheck valgrind
  clang                                          # the clang build
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 # Windows, and running 64-bit Windows code
  g++-multilib qemu-user                         # 32-bit x86 Linux, and running it
  musl-tools                                     # the musl build
  hyperfine busybox time                         # the start-up benchmark
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' \
    || missing+=("$package")
done
if ((${#missing[@]})); then
  if ((EUID != 0)); then
    echo "missing Debian packages; install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "installing ${missing[*]}"
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" \
    || exit 1
fi

# Each step is a command; a configuration's step is its workflow preset
# (configure, build and, where the workflow has it, test), followed by the
# tests that the workflow leaves out.
passed=0
failed=0
failures=()
step() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}
step default cmake --workflow --preset default
step release sh -c 'cmake --workflow --preset release && ctest --preset release'
for preset in dynamic sanitize clang musl linux-i386 win64 win32; do
  step "$preset" cmake --workflow --preset "$preset"
done
# The benchmark with a handful of runs: this shows that the script works and
# judges nothing by its times.
step benchmark bash bench/startup.sh --runs 10

if ((failed)); then
  echo "failed: ${failures[*]}"
fi
echo "steps: $passed passed, $failed failed"
((failed == 0))
