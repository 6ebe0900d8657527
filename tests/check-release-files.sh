#!/usr/bin/env bash
# Opens the release files in build/dist/ (packaging/dist.sh collects them)
# and checks them against the builds that made them:
# - build/dist/ holds the archive of every package preset, the toolchain
#   file and SHA256SUMS, nothing else, and SHA256SUMS matches;
# - each archive unpacks to one folder named like it, holding the
#   executable, README.txt and LICENSE, nothing else;
# - in a tar.gz the executable's mode is rwxr-xr-x and the texts end their
#   lines with LF alone; in a zip, with CR LF;
# - the executable is byte for byte the one that the case table passed on,
#   as the test tested_executable recorded it in
#   build/<preset>/tested-executable.sha256;
# - README.txt suits the person who downloaded the archive: plain text with
#   no Markdown, printable ASCII, lines no longer than the number in
#   packaging/readme-columns.txt, nothing that holds only on the other
#   system, the commands that run the program and show its exit status
#   there, and the name of every download for that system and of no other
#   file;
# - the Linux README.txt's commands that check the download work, run as it
#   gives them (check_download_commands);
# - the toolchain file names the Debian release that made the files, and
#   says that they are no release when that is not the release files' one.
#
# usage: tests/check-release-files.sh     (after packaging/dist.sh)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=harness.sh
source "$(dirname "$0")/harness.sh"
# shellcheck source-path=SCRIPTDIR/..
source packaging/build-facts.sh
# shellcheck source-path=SCRIPTDIR/..
source tests/debian-download.sh

dist=build/dist
[[ -f $dist/SHA256SUMS ]] || cannot "no $dist/SHA256SUMS: run packaging/dist.sh first"
scratch "${TMPDIR:-/tmp}"

# line_ends FILE crlf|lf: whether every line of FILE, the last included, ends
# so.
line_ends() {
  [[ -s $1 && $(tail -c 1 "$1" | od -An -tx1) == " 0a" ]] || return 1
  if [[ $2 == crlf ]]; then
    # A line without its CR: one that is empty or ends in another byte.
    if LC_ALL=C grep -q $'[^\r]$\|^$' "$1"; then return 1; fi
  elif LC_ALL=C grep -q $'\r' "$1"; then
    return 1
  fi
}

# Markdown that a README.txt must not hold: an extended regular expression,
# matched on the text without its CRs, then what it is.
markdown=(
  '`' 'a backtick'
  '^ {0,3}[|]' 'a table row'
  '^ {0,3}#{1,6}( |$)' 'a heading'
  '[*][*]' 'bold text'
  '\[[^]]*\]\([^)]*\)' 'a link'
)
# The longest line a README.txt may have: the one line of that file that is
# not a comment. cmake/archive-texts.cmake wraps the texts to it too.
readme_columns=$(grep -v '^#' packaging/readme-columns.txt || true)
[[ $readme_columns =~ ^[1-9][0-9]*$ ]] ||
  cannot "packaging/readme-columns.txt holds \"$readme_columns\", not a number of columns"
# What only one system has, which the other's README.txt must not mention.
linux_only=(/dev/full SIGPIPE /usr/bin .tar.gz)
windows_only=(ERRORLEVEL LASTEXITCODE .exe .zip)
# The commands that a README.txt must show, each alone on a line: run the
# program and show its exit status, in each shell of its system.
linux_commands=(./test 'echo $?')
# shellcheck disable=SC2016 # PowerShell's variable, not the script's
windows_commands=(test.exe 'echo %ERRORLEVEL%' '.\test.exe' '$LASTEXITCODE')

# check_lines TEXT NAME: fails each line of TEXT, a README.txt without its
# CRs, that is not printable ASCII (so that a byte is a column) or is longer
# than readme_columns; NAME names the file. Returns 1 when any line failed.
check_lines() {
  local text=$1 name=$2 number length line status=0
  while IFS=: read -r number line; do
    fail "$name: line $number holds a byte that is not printable ASCII (a tab," \
      "a control character or a non-ASCII character): $line"
    status=1
  done < <(LC_ALL=C grep -n '[^ -~]' <<<"$text")
  while IFS=: read -r number length; do
    fail "$name: line $number is $length characters long, more than $readme_columns"
    status=1
  done < <(LC_ALL=C awk -v max="$readme_columns" 'length($0) > max { print NR ":" length($0) }' \
    <<<"$text")
  return "$status"
}

# check_readme FILE linux|windows NAME: checks the README.txt FILE of an
# archive for that system; NAME is how a failure names it.
check_readme() {
  local file=$1 system=$2 name=$3 text trimmed line i found=0 other foreign commands word command
  local extension preset downloads named
  case $system in
    linux) other=Windows foreign=("${windows_only[@]}") commands=("${linux_commands[@]}") extension=tar.gz ;;
    windows) other=Linux foreign=("${linux_only[@]}") commands=("${windows_commands[@]}") extension=zip ;;
  esac
  text=$(sed 's/\r$//' <"$file")
  check_lines "$text" "$name" || found=1
  trimmed=$(sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$text")
  for ((i = 0; i < ${#markdown[@]}; i += 2)); do
    if line=$(grep -m 1 -nE -- "${markdown[i]}" <<<"$text"); then
      fail "$name: ${markdown[i + 1]} (Markdown), line ${line%%:*}: ${line#*:}"
      found=1
    fi
  done
  for word in "${foreign[@]}"; do
    if line=$(grep -m 1 -nF -- "$word" <<<"$text"); then
      fail "$name: $word, which only $other has, line ${line%%:*}: ${line#*:}"
      found=1
    fi
  done
  for command in "${commands[@]}"; do
    if ! grep -qxF -- "$command" <<<"$trimmed"; then
      fail "$name: no line with the command $command alone"
      found=1
    fi
  done
  # The downloads it must name: the archives of its kind that the package
  # presets make, and no other release file.
  downloads=$(printf '%s\n' "${archive_of[@]##*/}" |
    awk -v end=".$extension" 'substr($0, length($0) - length(end) + 1) == end' |
    LC_ALL=C sort | paste -sd ' ')
  named=$({ grep -oE 'test-[0-9][0-9.]*-[a-z0-9_-]+\.(zip|tar\.gz)' <<<"$text" || true; } |
    LC_ALL=C sort -u | paste -sd ' ')
  if [[ $named != "$downloads" ]]; then
    fail "$name: names the downloads $named; expected $downloads"
    found=1
  fi
  ((found)) ||
    pass "$name: plain text, ASCII, lines of at most $readme_columns characters," \
      "nothing that only $other has, shows ${commands[*]}, names $downloads"
}

# check_download_commands README ARCHIVE: runs the Linux README.txt's
# commands that check the download, each line as the README gives it, as a
# user would. First its check, in a copy of the release's folder, with
# coreutils' sha256sum and, where the benchmark has unpacked it, BusyBox's
# (linked as sha256sum, as BusyBox installs it). Then it renames the archive
# as a browser names a second download, and runs its mv and the check again.
# The Windows README's certutil and Get-FileHash cannot run here: Wine's are
# stubs that print nothing, and Windows' own cmd is not here.
check_download_commands() {
  local readme=$1 archive=$2 check move tools tool folder out
  check=${check_linux//@FILE@/$archive}
  grep -q -x -F "    $check" "$readme" || check=""
  move=${rename_linux//@NAME@/${archive%.tar.gz}}
  [[ $(<"$readme") == *$'\n'"    $move"$'\n'* ]] || move=""
  if [[ -z $check || -z $move ]]; then
    fail "$readme: no command that checks the download, or none that names it back"
    return
  fi
  folder=$work/check-$archive
  mkdir -p "$folder/bin"
  cp "$dist/SHA256SUMS" "$dist/$archive" "$folder/"
  tools=(coreutils)
  if [[ -z $busybox ]]; then
    echo "note $archive: no $busybox_static_folder (the benchmark unpacks it): its check ran with coreutils only"
  elif [[ $busybox == none ]]; then
    fail "$readme: $busybox_static_folder holds no one busybox to run its check with"
    return
  else
    ln -s "$busybox" "$folder/bin/sha256sum"
    tools+=(busybox)
  fi
  for tool in "${tools[@]}"; do
    local path=$PATH
    [[ $tool == coreutils ]] || path=$folder/bin:$PATH
    if ! out=$(cd "$folder" && PATH=$path bash -c "$check" 2>&1) || [[ $out != "$archive: OK" ]]; then
      fail "$readme: its check, with the sha256sum of $tool, printed: $out"
      return
    fi
  done
  mv "$folder/$archive" "$folder/${archive%.tar.gz} (1).tar.gz"
  if ! out=$(cd "$folder" && bash -c "$move" && bash -c "$check" 2>&1) || [[ $out != "$archive: OK" ]]; then
    fail "$readme: its mv and then its check printed: $out"
    return
  fi
  pass "$archive: the README's check prints \"$archive: OK\" with ${tools[*]}, and after its mv"
}

# in_shell SHELL COMMAND: COMMAND in SHELL, sh, bash or a BusyBox.
in_shell() {
  case $1 in
    sh | bash) "$1" -c "$2" ;;
    *) "$1" sh -c "$2" ;;
  esac
}

# check_pipe_commands FOLDER: runs the two commands of FOLDER/README.txt
# that show a write to a pipe whose reader has gone, in FOLDER, as the
# README gives them, in each shell here (dash's sh, bash, and BusyBox's sh
# where the benchmark has unpacked it), where FOLDER/test runs on this
# machine; each must print what the README says that it prints.
check_pipe_commands() {
  local folder=$1 out ignored default shells=(sh bash)
  ignored=$pipe_ignored_command default=$pipe_default_command
  if ! grep -q -x -F "    $ignored" "$folder/README.txt" || ! grep -q -x -F "    $default" "$folder/README.txt"; then
    fail "$folder/README.txt: not the commands that show a pipe whose reader has gone"
    return
  fi
  (cd "$folder" && exec ./test) >/dev/null 2>&1 || return 0
  [[ -z $busybox || $busybox == none ]] || shells+=("$busybox")
  # Each command waits a second for its pipe's reader to end, so they all
  # run at once, each into a file of its own.
  local i ids=()
  for i in "${!shells[@]}"; do
    (cd "$folder" && in_shell "${shells[i]}" "$ignored") >"$work/pipe-$i-ignored" 2>&1 &
    ids+=("$!")
    (cd "$folder" && in_shell "${shells[i]}" "$default") >"$work/pipe-$i-default" 2>&1 &
    ids+=("$!")
  done
  wait "${ids[@]}" || true
  for i in "${!shells[@]}"; do
    out=$(<"$work/pipe-$i-ignored")
    if [[ $out != "$write_error_prefix$write_error_reader_gone"$'\n'"status 1" ]]; then
      fail "$folder/README.txt: in ${shells[i]}, its command with SIGPIPE ignored printed: $out"
      return
    fi
    out=$(<"$work/pipe-$i-default")
    if [[ $out != "status 141" ]]; then
      fail "$folder/README.txt: in ${shells[i]}, its command with SIGPIPE at its default printed: $out"
      return
    fi
  done
  pass "${folder##*/}: the README's pipe commands print what it says, in ${shells[*]}"
}

# The commands that check a Linux download and give it its name back, from
# cmake/downloads.cmake.
check_linux=$(download_fact check_linux)
rename_linux=$(download_fact rename_linux)
# BusyBox as the benchmark unpacks it, by its absolute path, for the checks
# that run its sha256sum and its sh: empty where it is not unpacked, none
# where the folder holds no one busybox.
busybox=""
if [[ -d $busybox_static_folder ]]; then
  busybox=$(package_program "$busybox_static_folder" busybox) && busybox=$(realpath "$busybox") ||
    busybox=none
fi
pipe_ignored_command=$(download_fact pipe_ignored_command)
pipe_default_command=$(download_fact pipe_default_command)
write_error_prefix=$(download_fact write_error_prefix)
write_error_reader_gone=$(download_fact write_error_reader_gone)

# SHA256SUMS comes first, as it lists the others (wanted[@]:1 below).
read_versions
wanted=(SHA256SUMS "test-$files_version-toolchain.txt")
mapfile -t packaged < <(presets package)
# The archive of each package preset, as cpack names it; empty for a build
# that has none.
declare -A archive_of=()
for preset in "${packaged[@]}"; do
  archive_of[$preset]=$(archive "build/$preset") || fail "build/$preset: no archive to check"
done
for preset in "${packaged[@]}"; do
  [[ -n ${archive_of[$preset]} ]] || continue
  file=${archive_of[$preset]##*/}
  wanted+=("$file")
  shipped=$dist/$file
  if [[ ! -f $shipped ]]; then
    fail "$shipped: missing (the $preset preset's archive)"
    continue
  fi
  unpacked=$work/$preset
  mkdir "$unpacked"
  case $file in
    *.tar.gz)
      folder=${file%.tar.gz} executable=test texts=lf system=linux
      tar -xzf "$shipped" -C "$unpacked"
      mode=$(tar -tvzf "$shipped" "$folder/$executable" | cut -d' ' -f1)
      [[ $mode == -rwxr-xr-x ]] || fail "$shipped: $folder/$executable has mode $mode, expected -rwxr-xr-x"
      ;;
    *.zip)
      folder=${file%.zip} executable=test.exe texts=crlf system=windows
      (cd "$unpacked" && cmake -E tar xf "$OLDPWD/$shipped")
      ;;
  esac
  listed=$(cd "$unpacked" && find . -mindepth 1 | LC_ALL=C sort | paste -sd ' ')
  expected=$(printf './%s\n' "$folder" "$folder/LICENSE" "$folder/README.txt" "$folder/$executable" |
    LC_ALL=C sort | paste -sd ' ')
  [[ $listed == "$expected" ]] || fail "$shipped holds $listed; expected $expected"
  for text in README.txt LICENSE; do
    [[ ! -f $unpacked/$folder/$text ]] || line_ends "$unpacked/$folder/$text" "$texts" ||
      fail "$shipped: $folder/$text does not end every line with ${texts^^}"
  done
  [[ ! -f $unpacked/$folder/README.txt ]] ||
    check_readme "$unpacked/$folder/README.txt" "$system" "$shipped: $folder/README.txt"
  [[ $system != linux || ! -f $unpacked/$folder/README.txt ]] ||
    check_download_commands "$unpacked/$folder/README.txt" "$file"
  [[ $system != linux || ! -f $unpacked/$folder/README.txt ]] ||
    check_pipe_commands "$unpacked/$folder"
  [[ -f $unpacked/$folder/$executable ]] || continue
  inside=$(sha256sum <"$unpacked/$folder/$executable" | cut -d' ' -f1)
  record=build/$preset/tested-executable.sha256
  if [[ ! -f $record ]]; then
    fail "$shipped: its $executable (SHA-256 $inside) was never passed by the case table:" \
      "no $record (run the tests of build/$preset)"
  elif [[ $(<"$record") != "$inside" ]]; then
    fail "$shipped: its $executable has SHA-256 $inside, but the case table passed on" \
      "$(<"$record") (build/$preset)"
  else
    pass "$shipped: $folder/ with $executable, README.txt, LICENSE; $executable is the" \
      "tested one, SHA-256 $inside"
  fi
done

toolchain=$dist/test-$files_version-toolchain.txt
if [[ -f $toolchain ]]; then
  mapfile -t -n 2 head <"$toolchain"
  made_on="Debian $(</etc/debian_version)"
  no_release="Not a release: the release files are made on Debian $release_debian."
  if [[ ${head[0]} != "$made_on" ]]; then
    fail "$toolchain: its first line is not \"$made_on\""
  elif [[ $(debian_release) == "$release_debian" ]]; then
    if [[ ${head[1]} == "$no_release" ]]; then
      fail "$toolchain: made on the release files' Debian $release_debian, it says \"$no_release\""
    else
      pass "$toolchain: made on $made_on, the release files' Debian"
    fi
  elif [[ ${head[1]} != "$no_release" ]]; then
    fail "$toolchain: made on $made_on, its second line is not \"$no_release\""
  else
    pass "$toolchain: made on $made_on, it says that the files are no release"
  fi
fi

present=$(find "$dist" -mindepth 1 -printf '%P\n' | LC_ALL=C sort | paste -sd ' ')
expected=$(printf '%s\n' "${wanted[@]}" | LC_ALL=C sort | paste -sd ' ')
[[ $present == "$expected" ]] || fail "$dist holds $present; expected $expected"
listed=$(cut -d' ' -f3- "$dist/SHA256SUMS" | LC_ALL=C sort | paste -sd ' ')
expected=$(printf '%s\n' "${wanted[@]:1}" | LC_ALL=C sort | paste -sd ' ')
[[ $listed == "$expected" ]] || fail "$dist/SHA256SUMS lists $listed; expected $expected"
(cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) || fail "$dist/SHA256SUMS does not match the files"
verdict
