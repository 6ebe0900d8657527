#!/usr/bin/env bash
# Checks the list of Debian packages (setup/debian-packages.sh) against the
# sources, on a machine where `setup/debian-packages.sh all` has run:
#   1. each program, file or header that the list names under a package is
#      in that package (dpkg -S; a program is looked up on PATH, and an
#      alternative or other symbolic link counts for each package that owns
#      a link on the way to the file);
#   2. each of them is used: a program is run (as below), a file's path is
#      written in a script or CMake file, a header is included by a C++ file;
#   3. every program that the sources run is in a package of Debian's
#      essential set or is named on the list under its package; and each
#      package that a find_tool() call names (cmake/project-options.cmake)
#      is on the list with that program, or essential.
# The programs run are, in the shell scripts (every tracked *.sh and
# .ci/run), the commands in command position, parsed by shfmt: also those
# after exec and command, those given to a function of the scripts that
# runs its arguments ("$@"), and those that a program which runs another
# one runs (env, xargs, setpriv, setsid, strace, nice, nohup, valgrind,
# time): the words after its "--", else from its first word that is not an
# option; and the names given to `command -v`. In the CMake files: the
# programs named by find_tool, by the first word after COMMAND, and as
# CMAKE_CXX_COMPILER or CMAKE_CROSSCOMPILING_EMULATOR (toolchain files,
# CMakePresets.json); pkg-config for find_package(PkgConfig); and what
# CMake runs when nothing names it: the compiler c++ and, for its default
# generator, make.
# It cannot see a program whose name is only in a variable or a string
# (`"$qemu"`, a command given to sh -c, trap or hyperfine), a command after
# an option's value (`time -f %M prog` shows no prog), or the tools that
# CMake finds beside a compiler (ar, objdump), which come with the
# compiler's package. tests/guest/init is not read: it runs in the qemu
# guest, on busybox.
#
# usage: tests/check-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
native=$(dpkg --print-architecture)
for tool in shfmt jq; do
  command -v "$tool" >/dev/null || {
    echo "check-packages.sh: $tool not found: install the Debian package $tool (bash setup/debian-packages.sh all, as root)" >&2
    exit 1
  }
done

# The list: the items (programs, paths, <headers>) named under each package.
declare -A items_of=()
while read -r package items; do
  items_of[$package]=" $items "
done < <(bash setup/debian-packages.sh --uses)
((${#items_of[@]})) || { echo "check-packages.sh: setup/debian-packages.sh --uses printed no package" >&2; exit 1; }

# What the sources use. run[NAME] holds where NAME is run, one place a line.
declare -A run=()
uses() { # uses NAME WHERE
  run[$1]+=$2$'\n'
}
mapfile -t scripts < <(git ls-files --cached --others --exclude-standard -- '*.sh' .ci/run | sort -u)
mapfile -t cmake_files < <(git ls-files --cached --others --exclude-standard -- \
  CMakeLists.txt '*/CMakeLists.txt' '*.cmake' | sort -u)
mapfile -t cxx_files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h')

# The shell scripts, parsed by shfmt, one line for each of these, its fields
# separated by US:
#   call FILE LINE WORD...   a command; a word with an expansion in it is
#                            empty, except "$@", which stays as it is written
#   body FUNCTION WORD...    a command in the body of a function
#   text TEXT                a literal text
# Here-documents are left out (the list's own tables are one).
separator=$'\x1f'
parse() { # parse FILE
  # shellcheck disable=SC2094 # jq is given the name only, as text
  shfmt --to-json <"$1" | jq -r --arg file "$1" --arg s "$separator" '
    def text: if .Type == "Lit" or .Type == "SglQuoted" then .Value // ""
      elif .Type == "DblQuoted" then [.Parts[]? | text] | if any(. == null) then null else join("") end
      else null end;
    def all_arguments: .Parts | length == 1 and .[0].Type == "DblQuoted"
      and (.[0].Parts | length == 1 and .[0].Type == "ParamExp" and .[0].Param.Value == "@"
        and (.[0] | has("Slice") or has("Index") or has("Exp") or has("Repl") or has("Length") | not));
    def word: if all_arguments then "\"$@\""
      else [.Parts[] | text] | if any(. == null) then "" else join("") end end;
    def words: [.Args[] | word] | join($s) | gsub("\n"; " ");
    def calls: .. | objects | select(.Type == "CallExpr" and (.Args | length) > 0);
    walk(if type == "object" then del(.Hdoc) else . end)
    | (calls | "call" + $s + $file + $s + (.Pos.Line | tostring) + $s + words),
      (.. | objects | select(.Type == "FuncDecl") | .Name.Value as $name
        | "body" + $s + $name + $s + ":", (.Body | calls | "body" + $s + $name + $s + words)),
      (.. | objects | select(.Type == "Lit" or .Type == "SglQuoted") | "text" + $s + (.Value // "" | gsub("\n"; " ")))'
}
calls=()
declare -A bodies=()
texts=()
for script in "${scripts[@]}"; do
  [[ -f $script ]] || continue
  parsed=$(parse "$script") || { fail "$script: shfmt cannot parse it"; continue; }
  while IFS= read -r line; do
    case $line in
      call"$separator"*) calls+=("${line#*"$separator"}") ;;
      body"$separator"*)
        line=${line#*"$separator"}
        bodies[${line%%"$separator"*}]+=${line#*"$separator"}$'\n' ;;
      text"$separator"*) texts+=("${line#*"$separator"}") ;;
    esac
  done <<<"$parsed"
done

# walk WORD...: the programs that a command runs, in commands: its first
# word, past exec and command, and past a program or function of the
# scripts that runs another command given in its arguments; ends with
# runs_arguments=1 where that is "$@", the arguments of the function the
# command is in.
wrappers=" env xargs setpriv setsid strace nice nohup valgrind time "
declare -A command_at=()
walk() {
  local words=("$@") name inner i
  commands=()
  runs_arguments=0
  while ((${#words[@]})); do
    name=${words[0]}
    case $name in
      '"$@"')
        runs_arguments=1
        return ;;
      exec) words=("${words[@]:1}") ;;
      command)
        if [[ ${words[1]:-} == -v ]]; then
          words=("${words[@]:2}")
        else
          words=("${words[@]:1}")
        fi ;;
      *)
        [[ -n $name ]] || return 0
        if [[ -n ${command_at[$name]:-} ]]; then
          words=("${words[@]:command_at[$name]}")
          continue
        fi
        commands+=("$name")
        [[ $wrappers == *" ${name##*/} "* ]] || return 0
        # The command that it runs: the words after its --, else from its
        # first word that is no option.
        words=("${words[@]:1}")
        inner=()
        for i in "${!words[@]}"; do
          if [[ ${words[i]} == -- ]]; then
            inner=("${words[@]:i+1}")
            break
          fi
        done
        if ((!${#inner[@]})); then
          while ((${#words[@]})) && [[ ${words[0]} == -* || ${words[0]} == [A-Za-z_]*=* ]]; do
            words=("${words[@]:1}")
          done
          inner=("${words[@]}")
        fi
        # A word that is no program's name (an option's value) ends the search.
        [[ ${inner[0]:-} == '"$@"' || ${inner[0]:-} =~ ^[[:alnum:]_./+][[:alnum:]_./+-]*$ ]] || return 0
        words=("${inner[@]}") ;;
    esac
  done
}
# The functions that run a command given in their arguments ("$@" as a
# command, or handed to another such function), with the argument that the
# command starts at: the one after those that the function shifts off.
changed=1
while ((changed)); do
  changed=0
  for function in "${!bodies[@]}"; do
    [[ -z ${command_at[$function]:-} ]] || continue
    shifts=0 runs=0
    while IFS=$separator read -r -a words; do
      ((${#words[@]})) || continue
      if [[ ${words[0]} == shift ]]; then
        shifts=$((shifts + ${words[1]:-1}))
      fi
      walk "${words[@]}"
      ((runs_arguments)) && runs=1
    done <<<"${bodies[$function]}"
    if ((runs)); then
      command_at[$function]=$((shifts + 1))
      changed=1
    fi
  done
done
for call in "${calls[@]}"; do
  IFS=$separator read -r -a words <<<"$call"
  walk "${words[@]:2}"
  for name in "${commands[@]}"; do
    uses "$name" "${words[0]}:${words[1]}"
  done
done

# The CMake files, their comments left out: "FILE:LINE:TEXT".
mapfile -t cmake_lines < <(grep -Hn '' "${cmake_files[@]}" | sed -E 's/^([^:]*:[0-9]*:)(([^#]*[[:space:]])?)#.*/\1\2/')
declare -A cmake_sets=()
paths_in_cmake=()
set_call='set\(([A-Z_]+)[[:space:]]+([^[:space:])]+)\)'
command_word='(^|[[:space:](])COMMAND[[:space:]]+([^[:space:]"$)][^[:space:])]*)'
pkg_config='find_package\(PkgConfig[[:space:])]'
# A path, and what follows it on the line.
path='(^|[^[:alnum:]_.$}])(/[[:alnum:]_./+{}$-]+)(.*)'
for line in "${cmake_lines[@]}"; do
  IFS=: read -r file number code <<<"$line"
  where=$file:$number
  if [[ $code =~ $set_call ]]; then
    cmake_sets[${BASH_REMATCH[1]}]+="${BASH_REMATCH[2]} "
  fi
  if [[ $code =~ $command_word ]]; then
    uses "${BASH_REMATCH[2]}" "$where"
  fi
  if [[ $code =~ $pkg_config ]]; then
    uses pkg-config "$where"
  fi
  while [[ $code =~ $path ]]; do
    code=${BASH_REMATCH[3]}
    # As a regular expression, in which ${...} stands for any one folder or
    # file name.
    paths_in_cmake+=("^$(sed 's/[.+]/\\&/g; s/\${[^}]*}/[^\/]+/g' <<<"${BASH_REMATCH[2]}")\$")
  done
done
# The toolchain files' compilers; ${VARIABLE} takes each value that a set()
# in the CMake files gives it.
compiler_set='set\(CMAKE_CXX_COMPILER[[:space:]]+([^[:space:])]+)\)'
variable_use='\$\{([A-Za-z_]+)\}'
for line in "${cmake_lines[@]}"; do
  IFS=: read -r file number code <<<"$line"
  [[ $code =~ $compiler_set ]] || continue
  compilers=("${BASH_REMATCH[1]}")
  while [[ ${compilers[0]} =~ $variable_use ]]; do
    variable=${BASH_REMATCH[1]}
    read -r -a values <<<"${cmake_sets[$variable]:-}"
    ((${#values[@]})) || { fail "$file:$number: a compiler named by \${$variable}, which no set() gives a value"; compilers=(); break; }
    expanded=()
    for compiler in "${compilers[@]}"; do
      for value in "${values[@]}"; do
        expanded+=("${compiler//\$\{$variable\}/$value}")
      done
    done
    compilers=("${expanded[@]}")
  done
  for compiler in "${compilers[@]}"; do
    uses "$compiler" "$file:$number"
  done
done
# The presets' compilers, emulators (the first word of the list) and generators.
while IFS=$'\t' read -r kind value; do
  case $kind in
    compiler) uses "$value" CMakePresets.json ;;
    emulator) uses "${value%%;*}" CMakePresets.json ;;
    generator)
      case $value in
        "Unix Makefiles") uses make CMakePresets.json ;;
        Ninja*) uses ninja CMakePresets.json ;;
        *) fail "CMakePresets.json: the generator \"$value\", whose program this check does not know" ;;
      esac ;;
  esac
done < <(jq -r '.configurePresets[] | (.cacheVariables.CMAKE_CXX_COMPILER // empty | "compiler\t" + .),
  (.cacheVariables.CMAKE_CROSSCOMPILING_EMULATOR // empty | "emulator\t" + .),
  (.generator // empty | "generator\t" + .)' CMakePresets.json)
# A configure step that names neither (the native presets, the benchmark's
# build) takes the compiler c++ and the generator Unix Makefiles, which runs
# make.
uses c++ "CMake's default compiler"
uses make "CMake's default generator"

# find_tool(VARIABLE PROGRAM PACKAGE ...), on one line each.
find_tools=()
word='([^[:space:])]+)'
find_tool_call="^([^:]*:[0-9]*):[[:space:]]*find_tool\\(${word}[[:space:]]+${word}[[:space:]]+${word}"
for line in "${cmake_lines[@]}"; do
  [[ $line =~ $find_tool_call ]] ||
    { [[ $line == *find_tool\(* && $line != *"function(find_tool"* ]] &&
      fail "${line%%:*}: a find_tool() call without its program and package on its first line"; continue; }
  find_tools+=("${BASH_REMATCH[1]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}")
done
((${#find_tools[@]})) || fail "found no find_tool() call in the CMake files"

mapfile -t includes < <(grep -ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*>' "${cxx_files[@]}" |
  sed 's/.*</</' | sort -u)

# look_up NAME: files[NAME], the files that a program's name, a path or a
# <header> is, one a line; none for a name that is not installed. Then
# chains[NAME]: those files and the links on the way to the files they lead
# to, each also under its other name where /bin, /sbin and /lib are links
# into /usr.
declare -A files=() chains=()
look_up() {
  local found=() folders folder path target n chain=""
  case $1 in
    \<*\>)
      path=${1#<}
      path=${path%>}
      for path in /usr/include/"$path" /usr/include/*/"$path"; do
        [[ -e $path ]] && found+=("$path")
      done ;;
    /*) [[ -e $1 ]] && found+=("$1") ;;
    *)
      IFS=: read -r -a folders <<<"$PATH"
      for folder in "${folders[@]}"; do
        if [[ -f $folder/$1 && -x $folder/$1 ]]; then
          found+=("$folder/$1")
          break
        fi
      done ;;
  esac
  files[$1]=$(printf '%s\n' "${found[@]}")
  for path in "${found[@]}"; do
    for ((n = 0; n < 20; n++)); do
      chain+=$path$'\n'
      case $path in
        /usr/bin/* | /usr/sbin/* | /usr/lib*/*) chain+=${path#/usr}$'\n' ;;
        /bin/* | /sbin/* | /lib*/*) chain+=/usr$path$'\n' ;;
      esac
      [[ -L $path ]] || break
      target=$(readlink -- "$path")
      [[ $target == /* ]] || target=${path%/*}/$target
      path=$(realpath -ms -- "$target")
    done
  done
  chains[$1]=$chain
}

# Every name to look up: the list's items and the programs run, but not the
# shell's own commands, the scripts' functions and the project's own files.
declare -A shell_own=()
while read -r name; do
  shell_own[$name]=1
done < <(compgen -b; compgen -k)
for package in "${!items_of[@]}"; do
  for item in ${items_of[$package]}; do
    look_up "$item"
  done
done
declare -A skipped=()
for name in "${!run[@]}"; do
  if [[ -n ${bodies[$name]+set} || -n ${shell_own[$name]:-} || ($name == */* && $name != /*) ]]; then
    skipped[$name]=1
  elif [[ -z ${files[$name]+set} ]]; then
    look_up "$name"
  fi
done

# Who owns each file and link on the way, in one call to dpkg-query; then
# owners[NAME]: the packages that own what NAME is, " a b ", those of this
# machine's architecture without ":arch".
declare -A owners_of_path=()
while IFS= read -r line; do
  [[ $line == "diversion by "* ]] && continue
  packages=${line%: *}
  owners_of_path[${line##*: }]+=" ${packages//,/} "
done < <(printf '%s' "${chains[@]}" | sort -u | xargs -r -d '\n' dpkg-query -S 2>/dev/null)
declare -A owners=()
for name in "${!files[@]}"; do
  owned=" "
  while read -r path; do
    [[ -n $path ]] || continue
    for package in ${owners_of_path[$path]:-}; do
      package=${package%":$native"}
      [[ $owned == *" $package "* ]] || owned+="$package "
    done
  done <<<"${chains[$name]:-}"
  owners[$name]=$owned
done
declare -A essential=()
while IFS=$'\t' read -r package yes; do
  [[ $yes == yes ]] && essential[$package]=1
done < <(dpkg-query -W -f='${Package}\t${Essential}\n')

# 1 and 2: each item is in its package and used.
all_texts=$(printf '%s\n' "${texts[@]}")
used() { # used ITEM PACKAGE
  local item=$1 pattern tool
  case $item in
    \<*\>) [[ " ${includes[*]} " == *" $item "* ]] ;;
    /*)
      [[ -n ${run[$item]:-} ]] && return
      grep -qE "(^|[^[:alnum:]_./-])${item//./\\.}(\$|[^[:alnum:]_./-])" <<<"$all_texts" && return
      for pattern in "${paths_in_cmake[@]}"; do
        [[ $item =~ $pattern ]] && return
      done
      return 1 ;;
    *)
      [[ -n ${run[$item]:-} ]] && return
      for tool in "${find_tools[@]}"; do
        [[ $tool == *" $item $2" ]] && return
      done
      return 1 ;;
  esac
}
mapfile -t listed < <(printf '%s\n' "${!items_of[@]}" | sort)
for package in "${listed[@]}"; do
  read -r -a items <<<"${items_of[$package]}"
  ((${#items[@]})) || fail "$package: the list names nothing that the project uses of it"
  bad=0
  for item in "${items[@]}"; do
    if [[ -z ${files[$item]} ]]; then
      fail "$package: $item is not installed here (run setup/debian-packages.sh all as root), or is no program, file or header"
      bad=1
    elif [[ ${owners[$item]} != *" ${package%":$native"} "* ]]; then
      fail "$package: $item is not in that package but in:${owners[$item]% }"
      bad=1
    fi
    if ! used "$item" "$package"; then
      fail "$package: nothing uses $item (not run, not a path in a script or CMake file, not included)"
      bad=1
    fi
  done
  ((bad)) || echo "ok   $package: ${items[*]}"
done

# 3: every program run is essential or on the list under its package.
mapfile -t programs < <(printf '%s\n' "${!run[@]}" | sort)
for name in "${programs[@]}"; do
  [[ -z ${skipped[$name]:-} ]] || continue
  where=${run[$name]%%$'\n'*}
  listed_with=0 is_essential=0
  for package in ${owners[$name]}; do
    [[ -z ${essential[$package]:-} ]] || is_essential=1
    [[ ${items_of[$package]:-} != *" $name "* ]] || listed_with=1
  done
  if [[ -z ${files[$name]} ]]; then
    fail "$where: runs $name, which is not installed here (run setup/debian-packages.sh all as root)"
  elif ((listed_with)); then
    :
  elif ((is_essential)); then
    echo "ok   $name: essential (${owners[$name]:1:-1})"
  elif [[ ${owners[$name]} == " " ]]; then
    fail "$where: runs $name (${files[$name]}), which is in no Debian package"
  else
    fail "$where: runs $name (Debian package${owners[$name]% }), which setup/debian-packages.sh does not list with $name"
  fi
done

# find_tool: the package it names for the program is listed with it.
for tool in "${find_tools[@]}"; do
  read -r where name package <<<"$tool"
  named=${items_of[$package]:-}
  if [[ -n ${essential[$package]:-} ]]; then
    echo "ok   $where: find_tool $name: $package is essential"
  elif [[ -z $named ]]; then
    fail "$where: find_tool names the package $package, which setup/debian-packages.sh does not list"
  elif [[ $name == *\$* || $named == *" $name "* || $named == *"/$name "* ]]; then
    echo "ok   $where: find_tool $name: $package is listed"
  else
    fail "$where: find_tool names $name in the package $package, which the list does not name under it"
  fi
done
exit $((failures > 0))
