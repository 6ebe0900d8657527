#!/usr/bin/env bash
# Makes the release files and collects them into build/dist/:
# - the archive of every package preset, made by the preset's workflow
#   (configure, build, test, package) in build/<preset>, so that its
#   executable is the one that its tests passed on;
# - the toolchain file, test-<version>-toolchain.txt: the Debian packages
#   that made each archive;
# - SHA256SUMS over them, as sha256sum -c reads it.
# build/dist/ holds exactly what is published; the text of the release page
# goes beside it, to build/release-notes.md. Then it checks what it
# collected (tests/check-release-files.sh).
#
# usage: packaging/dist.sh             run the workflows, collect and check
#        packaging/dist.sh --collect   only collect what the workflows made:
#                                      the test command runs the workflows and
#                                      the check as steps of its own
set -euo pipefail
# Tools' words in English, ranges in ASCII, paths in UTF-8, whatever the
# user's language (docs/testing.md, "Paths and languages").
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR/..
source packaging/build-facts.sh

case ${1:-} in
  "") collect_only=0 ;;
  --collect) collect_only=1 ;;
  *) echo "usage: packaging/dist.sh [--collect]" >&2; exit 2 ;;
esac

# find_owners FILE...: sets owner_of[FILE] to the Debian packages that hold
# each FILE, a real path, as dpkg names them (PACKAGE:ARCH for a package
# installed for several architectures), joined by ", ". Fails on a file
# that no package holds. On Debian 12, dpkg knows some files by their names
# under /bin or /lib, links to /usr/bin and /usr/lib, so each file is asked
# for by both names. One dpkg -S for all the files: each call reads every
# package's file list.
declare -A owner_of=()
find_owners() {
  local -A owner=()
  local -a names=()
  local line file
  for file; do
    if [[ $file == /usr/* ]]; then names+=("$file" "${file#/usr}"); else names+=("$file" "/usr$file"); fi
  done
  # dpkg -S fails when it does not know some of the names, yet answers for
  # the others.
  while IFS= read -r line; do
    [[ $line == "diversion by "* ]] || owner[${line#*: }]=${line%%: *}
  done < <(dpkg -S "${names[@]}" 2>/dev/null || :)
  for file; do
    line=${owner[$file]:-${owner[${file#/usr}]:-${owner[/usr$file]:-}}}
    if [[ -z $line ]]; then
      echo "dist.sh: no Debian package holds $file: the release files are made with" \
        "Debian's packages (setup/debian-packages.sh)" >&2
      return 1
    fi
    owner_of[$file]=$line
  done
}

# made_with DIR SCRATCH: the files that made the archive of the build folder
# DIR, as real paths, one a line; SCRATCH is an empty folder to work in.
# They come from what the build records for any generator (made-with.txt,
# CMakeLists.txt says what it holds; compile_commands.json):
# - the compiler driver of the program's compile, and the compiler,
#   assembler and linker that it runs;
# - the specs file that it is given;
# - the headers that the compile reads: its command, run again in SCRATCH
#   with -M;
# - the files that the linker took in, as its map names them, less the
#   program's own objects and the archives that it took nothing from;
# - the program of the build's last step after the link, if any;
# - the programs that write the archive (archive_tools).
made_with() {
  local dir=$1 scratch=$2 record=$1/made-with.txt source=$PWD/test.cpp directory word file line
  local -a made words command=() files=()
  [[ -f $record ]] || { echo "dist.sh: no $record: configure $dir first" >&2; return 1; }
  mapfile -t made <"$record"
  [[ -f ${made[1]} ]] || { echo "dist.sh: no ${made[1]}: build $dir first" >&2; return 1; }
  [[ -z ${made[2]:-} ]] || files+=("${made[2]}")

  { read -r directory && read -r line; } < <(cmake -DCOMPILE_COMMANDS="$dir/compile_commands.json" \
    -DSOURCE="$source" -P cmake/build-facts.cmake) || return 1
  # A shell's words: xargs takes their quotes as the shell would.
  mapfile -t words < <(xargs printf '%s\n' <<<"$line")
  files+=("${words[0]}")
  for program in cc1plus as collect2 ld; do
    file=$("${words[0]}" -print-prog-name="$program")
    # A name without a folder is the one on PATH.
    [[ $file == */* ]] || file=$(command -v "$file")
    files+=("$file")
  done
  for ((word = 0; word < ${#words[@]}; word++)); do
    case ${words[word]} in
      -o) word=$((word + 1)) ;;
      -c) ;;
      -specs=*) files+=("${words[word]#-specs=}") && command+=("${words[word]}") ;;
      *) command+=("${words[word]}") ;;
    esac
  done
  mkdir -p "$scratch"
  (cd "$directory" && "${command[@]}" -M -MF "$scratch/deps") || {
    echo "dist.sh: the compile of $source in $dir, run again for its headers, failed" >&2
    return 1
  }
  # A depfile is "target: source header... \" with absolute paths, escaped
  # for make: a space is "\ ", a "#" is "\#" and a "$" is "$$".
  while IFS= read -r file; do
    if [[ $file != "$PWD"/* ]]; then files+=("$file"); fi
  done < <(sed 's/\\$//; s/\\ /\x01/g' "$scratch/deps" | tr -s '[:blank:]' '\n' |
    sed 's/\x01/ /g; s/\\#/#/g; s/\$\$/$/g' | grep '^/')

  # The map: each archive member that the linker took in, as
  # "ARCHIVE(MEMBER)" at the start of a line of its first part, and each
  # file given to it as "LOAD FILE"; the archives among those count only
  # for their members.
  while IFS= read -r line; do
    case $line in
      "LOAD /"*.a) ;;
      "LOAD /"*) files+=("${line#LOAD }") ;;
      /*.a"("*")") files+=("${line%(*}") ;;
    esac
  done <"${made[1]}"

  line=$(archive_tools "$dir") || return 1
  [[ -n $line ]] || { echo "dist.sh: $dir names no program that writes its archive" >&2; return 1; }
  mapfile -t words <<<"$line"
  files+=("${words[@]}")

  realpath -e -- "${files[@]}" | sort -u || { echo "dist.sh: a file that made $dir is missing" >&2; return 1; }
}

# not_made_here: the lines of standard input but the files under a build's
# musl/root/.
not_made_here() {
  local file
  while IFS= read -r file; do
    [[ $file == "$PWD"/build/*/musl/root/* ]] || printf '%s\n' "$file"
  done
}

# write_toolchain: the toolchain file, for the presets in the array packaged
# and their archives in the array files: the Debian release that made them,
# and a line saying that they are no release when it is not release_debian;
# then, for each archive, the Debian packages of the files that made it
# (made_with), as "package version architecture", sorted.
write_toolchain() {
  local preset i order file job failed=0
  local -a made packages finding=()
  [[ -f /etc/debian_version ]] || { echo "dist.sh: no /etc/debian_version: not Debian" >&2; return 1; }
  echo "Debian $(</etc/debian_version)"
  if [[ $(debian_release) != "$release_debian" ]]; then
    echo "Not a release: the release files are made on Debian $release_debian."
  fi
  echo
  echo "For each download of test $version, the Debian packages that made it,"
  echo "as package, version and architecture: the compiler, assembler and"
  echo "linker, the headers read and the files linked in, and the programs that"
  echo "wrote the archive."
  order=$(for i in "${!files[@]}"; do echo "${files[i]##*/} $i"; done | LC_ALL=C sort | cut -d' ' -f2)
  # made_with runs for all builds at once: it mostly starts short programs
  # one after another, which keeps only one processor busy.
  for preset in "${packaged[@]}"; do
    made_with "build/$preset" "$work/$preset" >"$work/$preset.files" &
    finding+=($!)
  done
  for job in "${finding[@]}"; do
    wait "$job" || failed=1
  done
  ((failed == 0)) || return 1
  # The files of a musl-dev that a build made from its source package
  # (cmake/musl-from-source.sh) are no package's: the build's musl/packages
  # names the source package and what built it instead.
  mapfile -t made < <(cat "$work"/*.files | sort -u | not_made_here)
  find_owners "${made[@]}"
  for i in $order; do
    preset=${packaged[i]}
    mapfile -t made < <(sort -u "$work/$preset.files" | not_made_here)
    mapfile -t packages < <(for file in "${made[@]}"; do echo "${owner_of[$file]//, /$'\n'}"; done |
      sort -u)
    echo
    echo "${files[i]##*/}"
    {
      dpkg-query -W -f='    ${Package} ${Version} ${Architecture}\n' "${packages[@]}"
      [[ ! -f build/$preset/musl/packages ]] || sed 's/^/    /' "build/$preset/musl/packages"
    } | LC_ALL=C sort -u
  done
}

# write_notes: the text of the release page, in Markdown, for the archives
# in the array names (cmake/release-notes.cmake writes it).
write_notes() {
  local name archives=""
  for name in "${names[@]}"; do
    [[ $name == "$toolchain" ]] || archives+="${archives:+;}$name"
  done
  cmake -DVERSION="$version" -DFILES="$archives" -DTOOLCHAIN="$toolchain" \
    -DOUTPUT="$work/notes.md" -P cmake/release-notes.cmake &&
    cat "$work/notes.md"
}

read_versions
version=$files_version
toolchain=test-$version-toolchain.txt
mapfile -t packaged < <(presets package)
((${#packaged[@]})) || { echo "dist.sh: CMakePresets.json has no package preset" >&2; exit 1; }
# An earlier run's files go first, so that a failed run leaves nothing to
# check.
rm -rf build/dist build/release-notes.md
work=$(mktemp -d "${TMPDIR:-/tmp}/dist.XXXXXX")
trap 'rm -rf "$work"' EXIT
files=()
for preset in "${packaged[@]}"; do
  if ((!collect_only)); then
    cmake --workflow --preset "$preset"
  fi
  file=$(archive "build/$preset")
  [[ -f $file ]] || { echo "dist.sh: no $file: run cmake --workflow --preset $preset" >&2; exit 1; }
  files+=("$file")
done

mkdir -p build/dist
cp "${files[@]}" build/dist/
write_toolchain >"build/dist/$toolchain"
mapfile -t names < <(printf '%s\n' "${files[@]##*/}" "$toolchain" | LC_ALL=C sort)
(cd build/dist && sha256sum -- "${names[@]}" >SHA256SUMS)
write_notes >build/release-notes.md
# A placeholder (@FILE@, @NAME@) that nothing filled in.
if left=$(grep -n -E '@[A-Za-z_]+@' build/release-notes.md); then
  echo "dist.sh: build/release-notes.md holds a name that nothing filled in: $left" >&2
  exit 1
fi
echo "build/dist:"
ls -l build/dist
echo "release notes: build/release-notes.md"
if ((!collect_only)); then
  bash tests/check-release-files.sh
fi
