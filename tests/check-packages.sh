#!/usr/bin/env bash
# Checks that setup/debian-packages.sh names every Debian package that a
# find_tool() call in the CMake files names (cmake/project-options.cmake
# defines it: find_tool(VARIABLE PROGRAM PACKAGE ...)), so that the
# configure step never asks for a package that the setup would not install.
# Packages of Debian's essential set are on every Debian system and need no
# listing.
#
# usage: tests/check-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t listed < <(bash setup/debian-packages.sh --list all)
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')
# Each call, as "FILE:LINE:find_tool(VARIABLE PROGRAM PACKAGE", on one line.
mapfile -t calls < <(grep -Hn '^[[:space:]]*find_tool(' "${files[@]}")
((${#calls[@]})) || { echo "check-packages.sh: found no find_tool() call" >&2; exit 1; }

failures=0
for call in "${calls[@]}"; do
  IFS=: read -r file line _ <<<"$call"
  where=$file:$line
  read -r _ _ package _ <<<"${call#*find_tool(}"
  package=${package%)}
  if [[ -z $package ]]; then
    echo "FAIL $where: a find_tool() call whose package is not on its first line"
    failures=$((failures + 1))
  elif printf '%s\n' "${listed[@]}" | grep -qxF -- "$package"; then
    echo "ok   $where: $package is listed"
  elif [[ $(dpkg-query -W -f='${Essential}' "$package" 2>/dev/null) == yes ]]; then
    echo "ok   $where: $package is essential"
  else
    echo "FAIL $where: find_tool names the package $package, which setup/debian-packages.sh does not list"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
