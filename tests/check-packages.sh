#!/usr/bin/env bash
# Checks the list of Debian packages (setup/debian-packages.sh --uses) for
# what a run where only the list is installed cannot show, on a machine
# where `setup/debian-packages.sh all` has run:
#   1. each program, path or <header> that a row names is in the row's
#      package: dpkg owns the file, or a link on the way to it (an
#      alternative such as c++ or awk), under its /usr name or the other;
#   2. each of them is used: a program or path stands as a whole word in a
#      tracked file other than the list and the Markdown docs (git grep -w),
#      or a name written there with a variable in it (${triple}-g++) can
#      stand for it; a header is included by a C++ file; a program counts
#      as used too when CMake runs it for the build that runs this check
#      (its compiler, make and pkg-config, given as arguments);
#   3. each package that a find_tool() call names, the one its message asks
#      the user to install, is essential or on the list with the program.
# It cannot tell a use in a comment from one in code, and a name written
# with a variable counts for every item it can stand for (each musl-dev's
# specs file). Whether the list misses a package is not checked here:
# tests/fresh-debian.sh shows that, by running the README's commands where
# only the list's packages are installed.
#
# usage: tests/check-packages.sh [PROGRAM]...
#   PROGRAM: a program that CMake runs for the build that runs the check
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

declare -A items_of=()
while read -r package items; do
  items_of[$package]=$items
done < <(bash setup/debian-packages.sh --uses)
((${#items_of[@]})) || { echo "check-packages.sh: setup/debian-packages.sh --uses printed no package" >&2; exit 1; }

# The files where a use counts. The names written there with a variable and
# a / or - of their own (/usr/lib/${triplet}/x.specs, ${triple}-g++), as
# regular expressions in which each ${...} stands for one file name.
sources=(-- . ':!setup/debian-packages.sh' ':!*.md')
# shellcheck disable=SC2016 # the ${...} are matched, not expanded
mapfile -t patterns < <(git grep -h -o -E '[[:alnum:]_./+-]*\$\{[[:alnum:]_]+\}[[:alnum:]_./+${}-]*' "${sources[@]}" |
  grep -E '^(\$\{[^}]*\}|[^$/-])*[/-]' | sort -u |
  sed -E 's/[.+]/\\&/g; s/\$\{[[:alnum:]_]+\}/[^\/]+/g; s/.*/^&$/')
declare -A cmake_runs=()
for program in "$@"; do
  cmake_runs[$(realpath -e -- "$program")]=1
done

# path_of ITEM: the file that an item names, or nothing when none is installed.
path_of() {
  local path
  case $1 in
    \<*\>)
      path=${1#<}
      path=${path%>}
      compgen -G "/usr/include/$path" || compgen -G "/usr/include/*/$path" || true ;;
    /*) [[ ! -e $1 ]] || echo "$1" ;;
    *) type -P -- "$1" || true ;;
  esac | head -n 1
}
# chain PATH: the path and every link on the way to the file, each under
# its other name too where /bin, /sbin and /lib are links into /usr.
chain() {
  local path=$1 target n
  for ((n = 0; n < 20; n++)); do
    echo "$path"
    case $path in
      /usr/bin/* | /usr/sbin/* | /usr/lib*/*) echo "${path#/usr}" ;;
      /bin/* | /sbin/* | /lib*/*) echo "/usr$path" ;;
    esac
    [[ -L $path ]] || return 0
    target=$(readlink -- "$path")
    [[ $target == /* ]] || target=$(dirname -- "$path")/$target
    path=$(realpath -ms -- "$target")
  done
}
used() { # used ITEM FILE
  local item=$1 pattern
  case $item in
    \<*\>)
      git grep -q -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*${item//./\\.}" -- '*.cpp' '*.hpp'
      return ;;
  esac
  git grep -q -w -F -e "$item" "${sources[@]}" && return
  [[ -n ${cmake_runs[$(realpath -e -- "$2")]:-} ]] && return
  for pattern in "${patterns[@]}"; do
    [[ $item =~ $pattern ]] && return
  done
  return 1
}

# Each item's file, and the packages that own it or a link on the way, from
# one dpkg-query call (each call reads dpkg's whole database).
declare -A found=() chains=() owners_of_path=()
for package in "${!items_of[@]}"; do
  for item in ${items_of[$package]}; do
    found[$item]=$(path_of "$item")
    [[ -z ${found[$item]} ]] || chains[$item]=$(chain "${found[$item]}")
  done
done
# dpkg-query -S prints "package[:arch][, package...]: path".
while IFS= read -r line; do
  [[ $line == "diversion by "* ]] || owners_of_path[${line##*: }]+="${line%: *}, "
done < <(printf '%s\n' "${chains[@]}" | sort -u | xargs -r -d '\n' dpkg-query -S 2>/dev/null)
native=$(dpkg --print-architecture)
owners() { # owners ITEM: " a b ", without this machine's ":arch"
  local path owned=" " package
  while read -r path; do
    for package in ${owners_of_path[$path]:-}; do
      package=${package%,}
      package=${package%":$native"}
      [[ $owned == *" $package "* ]] || owned+="$package "
    done
  done <<<"${chains[$1]}"
  echo "$owned"
}

mapfile -t listed < <(printf '%s\n' "${!items_of[@]}" | sort)
for package in "${listed[@]}"; do
  read -r -a items <<<"${items_of[$package]}"
  ((${#items[@]})) || fail "$package: the list names nothing that the project uses of it"
  bad=0
  for item in "${items[@]}"; do
    if [[ -z ${found[$item]} ]]; then
      fail "$package: $item is not installed here (run setup/debian-packages.sh all as root), or is no program, file or header"
      bad=1
      continue
    fi
    owned=$(owners "$item")
    if [[ $owned != *" ${package%":$native"} "* ]]; then
      fail "$package: $item (${found[$item]}) is not in that package but in:${owned% }"
      bad=1
    fi
    if ! used "$item" "${found[$item]}"; then
      fail "$package: nothing uses $item (not in a tracked file outside the list and the docs, not included, not run by CMake)"
      bad=1
    fi
  done
  ((bad)) || echo "ok   $package: ${items[*]}"
done

# find_tool(VARIABLE PROGRAM PACKAGE ...), on one line each.
mapfile -t calls < <(git grep -n -E '^[[:space:]]*find_tool\(' -- '*.cmake' '*CMakeLists.txt')
((${#calls[@]})) || fail "found no find_tool() call in the CMake files"
for call in "${calls[@]}"; do
  IFS=: read -r file line code <<<"$call"
  read -r _ name package _ <<<"${code#*find_tool(}"
  package=${package%)}
  if [[ -z $package ]]; then
    fail "$file:$line: a find_tool() call whose package is not on its first line"
  elif [[ $(dpkg-query -W -f='${Essential}' "$package" 2>/dev/null) == yes ]]; then
    echo "ok   $file:$line: find_tool $name: $package is essential"
  elif [[ -z ${items_of[$package]+set} ]]; then
    fail "$file:$line: find_tool names the package $package, which setup/debian-packages.sh does not list"
  elif [[ $name == *\$* || " ${items_of[$package]} " == *[/\ ]"$name "* ]]; then
    echo "ok   $file:$line: find_tool $name: $package is listed"
  else
    fail "$file:$line: find_tool names $name in the package $package, which the list does not name under it"
  fi
done
exit $((failures > 0))
