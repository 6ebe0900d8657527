#!/usr/bin/env bash
# Builds every configuration of the program and runs its tests, then prints
# one line with how many configurations passed. Debian packages that the
# builds need are installed first when missing (as root), or named.
set -uo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ libc6-dev libgtest-dev clang-tidy cppcheck valgrind # the host build and its checks
  clang                                                         # the clang build
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64                # Windows, and running 64-bit Windows code
  g++-multilib qemu-user                                        # 32-bit x86 Linux, and running it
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

# Each configuration: its workflow preset (configure, build and, where the
# workflow has it, test), then the tests of those that the workflow leaves
# out.
passed=0
failed=0
failures=()
check() {
  local preset=$1
  shift
  echo "=== $preset"
  if cmake --workflow --preset "$preset" && "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$preset")
  fi
}
check default true
check release ctest --preset release
check sanitize true
check clang true
check linux-i386 true
check win64 true
check win32 true

if ((failed)); then
  echo "failed: ${failures[*]}"
fi
echo "configurations: $passed passed, $failed failed"
((failed == 0))
