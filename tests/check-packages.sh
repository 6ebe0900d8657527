#!/usr/bin/env bash
# Checks the list of Debian packages (setup/debian-packages.sh --uses) for
# what a run with only the list installed cannot show. It runs where
# `setup/debian-packages.sh all` has run.
#   1. Each program, path or <header> on a row is in that row's package, and
#      no package has two rows. It is in the package when dpkg owns the
#      file, a link on the way to it, or a choice of an alternative on the
#      way (c++, awk), under its /usr name or the other.
#   2. Each of them is used. A program or path is used when it stands as a
#      whole name in the code (below), a header when a C++ file includes
#      it. A program is used too when CMake runs it for the build that runs
#      this check: its compiler, make and pkg-config, given as arguments,
#      which the list names by the paths CMake runs them by.
#   3. The package that each find_tool() call names, the one its message
#      asks the user to install, is essential or is on the list with the
#      program; when the call names the program with a variable, it need
#      only be on the list.
# The code is the scripts, CMake files, presets and C++ files, without their
# whole-line comments. A name in a string, or after code on its line, counts
# as a use; a name written with a variable in it stands for nothing.
# Whether the list misses a package is not checked here: tests/fresh-debian.sh
# shows that, by running the README's commands where only the list is
# installed.
#
# usage: tests/check-packages.sh [PROGRAM]...
#   PROGRAM: a program that CMake runs for the build that runs the check
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=harness.sh
source "$(dirname "$0")/harness.sh"

declare -A items_of=()
while read -r package items; do
  [[ -z ${items_of[$package]+set} ]] || fail "$package: on two rows of the list"
  items_of[$package]+=" $items"
done < <(bash setup/debian-packages.sh --uses)
((${#items_of[@]})) || cannot "setup/debian-packages.sh --uses printed no package"

# The code: tracked files and new ones that git does not ignore, less the
# list and this check, whose names are no use of a package.
code=$(git grep --untracked -h -v -E '^[[:space:]]*(#|//)' -- '*.sh' .ci/run tests/guest/init '*.cmake' \
  '*CMakeLists.txt' CMakePresets.json '*.cpp' '*.hpp' ':!setup/debian-packages.sh' ':!tests/check-packages.sh')
# Every whole name or path in the code.
declare -A names=()
while read -r name; do
  names[$name]=1
done < <(grep -o -E '[[:alnum:]_./+-]+' <<<"$code" | sort -u)
# The headers that the C++ files include, one a line: <name.h>.
includes=$(git grep --untracked -h -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*>' -- '*.cpp' '*.hpp' |
  sed 's/.*</</' | sort -u)
declare -A cmake_runs=()
for program in "$@"; do
  cmake_runs[$(realpath -e -- "$program")]=1
done

# path_of ITEM: sets files to the installed files that ITEM names, none
# when none is installed. A header may be in glibc's folder of each
# architecture, a program in several folders of PATH.
path_of() {
  local path folders folder
  files=()
  case $1 in
    \<*\>)
      path=${1#<}
      path=${path%>}
      for path in /usr/include/"$path" /usr/include/*-linux-gnu*/"$path"; do
        [[ ! -e $path ]] || files+=("$path")
      done ;;
    /*) [[ ! -e $1 ]] || files+=("$1") ;;
    *)
      IFS=: read -r -a folders <<<"$PATH"
      for folder in "${folders[@]}"; do
        [[ ! (-f $folder/$1 && -x $folder/$1) ]] || files+=("$folder/$1")
      done ;;
  esac
}
# chain PATH: adds to links PATH and every link on the way to the file, one
# a line, each also under its other name where /bin, /sbin and /lib are
# links into /usr; at an alternative, the chain of each of its choices (awk
# is mawk or gawk).
chain() {
  local path=$1 target n choice
  for ((n = 0; n < 20; n++)); do
    links+=$path$'\n'
    case $path in
      /usr/bin/* | /usr/sbin/* | /usr/lib*/*) links+=${path#/usr}$'\n' ;;
      /bin/* | /sbin/* | /lib*/*) links+=/usr$path$'\n' ;;
      /etc/alternatives/*)
        while read -r choice; do
          chain "$choice"
        done < <(update-alternatives --list "${path##*/}" 2>/dev/null)
        return ;;
    esac
    [[ -L $path ]] || return 0
    target=$(readlink -- "$path")
    [[ $target == /* ]] || target=${path%/*}/$target
    # realpath costs a process: only a target with . or .. in it needs it.
    if [[ /$target/ == */./* || /$target/ == */../* ]]; then
      target=$(realpath -ms -- "$target")
    fi
    path=$target
  done
}
used() { # used ITEM FILE
  local item=$1
  case $item in
    \<*\>)
      [[ $'\n'$includes$'\n' == *$'\n'"$item"$'\n'* ]]
      return ;;
  esac
  [[ -z ${names[$item]:-} ]] || return 0
  [[ -n ${cmake_runs[$(realpath -e -- "$2")]:-} ]]
}

# Each item's files and the links on the way to them; then their owners,
# from one dpkg-query call, since each call reads dpkg's whole database.
declare -A found=() chains=() owners_of_path=()
for package in "${!items_of[@]}"; do
  for item in ${items_of[$package]}; do
    path_of "$item"
    found[$item]=${files[*]}
    links=
    for path in "${files[@]}"; do
      chain "$path"
    done
    chains[$item]=$links
  done
done
# dpkg-query -S prints "package[:arch][, package...]: path".
while IFS= read -r line; do
  [[ $line == "diversion by "* ]] || owners_of_path[${line##*: }]+="${line%: *}, "
done < <(printf '%s\n' "${chains[@]}" | sort -u | xargs -r -d '\n' dpkg-query -S 2>/dev/null)
native=$(dpkg --print-architecture)
owners() { # owners ITEM: sets owned to " a b ", without this machine's ":arch"
  local path package
  owned=" "
  while read -r path; do
    [[ -n $path ]] || continue
    for package in ${owners_of_path[$path]:-}; do
      package=${package%,}
      package=${package%":$native"}
      [[ $owned == *" $package "* ]] || owned+="$package "
    done
  done <<<"${chains[$1]}"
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
    owners "$item"
    if [[ $owned != *" ${package%":$native"} "* ]]; then
      fail "$package: $item (${found[$item]}) is not in that package but in:${owned% }"
      bad=1
    fi
    if ! used "$item" "${found[$item]%% *}"; then
      fail "$package: nothing uses $item (not named in the code, not included, not run by CMake)"
      bad=1
    fi
  done
  ((bad)) || pass "$package: ${items[*]}"
done

declare -A essential=()
while read -r package yes; do
  [[ $yes != yes ]] || essential[$package]=1
done < <(dpkg-query -W -f='${Package} ${Essential}\n')
# The find_tool(VARIABLE PROGRAM PACKAGE ...) calls, each with its first
# three arguments on its first line.
mapfile -t calls < <(git grep --untracked -n -E '^[[:space:]]*find_tool\(' -- '*.cmake' '*CMakeLists.txt')
((${#calls[@]})) || fail "found no find_tool() call in the CMake files"
for call in "${calls[@]}"; do
  IFS=: read -r file line text <<<"$call"
  read -r _ name package _ <<<"${text#*find_tool(}"
  package=${package%)}
  if [[ -z $package ]]; then
    fail "$file:$line: a find_tool() call whose package is not on its first line"
  elif [[ -n ${essential[$package]:-} ]]; then
    pass "$file:$line: find_tool $name: $package is essential"
  elif [[ -z ${items_of[$package]+set} ]]; then
    fail "$file:$line: find_tool names the package $package, which setup/debian-packages.sh does not list"
  elif [[ $name == *\$* || " ${items_of[$package]} " == *[/\ ]"$name "* ]]; then
    pass "$file:$line: find_tool $name: $package is listed"
  else
    fail "$file:$line: find_tool names $name in the package $package, which the list does not name under it"
  fi
done
verdict
