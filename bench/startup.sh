#!/usr/bin/env bash
# Start-up benchmark. The program's whole run is starting, writing one byte
# and exiting, so its speed is its start-up cost. Measures, in one run: the
# floor (a static executable that makes only the write and exit system
# calls), a hand-made program beside it (the same two system calls in
# assembly, linked with ld alone), the release build (static, musl), the
# static-glibc build, a dynamically linked build, and what a user might call
# instead: /bin/true, coreutils printf, and busybox printf, both as Debian's
# busybox package installs it (linked dynamically) and as its busybox-static
# package builds it. Prints a Markdown table; then a second one of the
# downloads: each one's executable size and user-space instructions to
# exit, before (the executables of the commit in $before, below) and now
# (those of the sources here).
#
# usage: bench/startup.sh [--runs N]     (default 1000 timed runs each, in
#                                        10 rounds of N/10 rounded up: at
#                                        least 10 in all)
#
# Wall times come from hyperfine (-N: no shell in between). On a shared,
# noisy machine the absolute times drift over seconds, so the runs are split
# into 10 rounds, each running every command in turn. The table shows each
# command's median of its round medians, that median over the floor's, and
# the release build's over it: ratios of the medians shown, so that every
# row's cells agree.
# Instruction counts are of user space from start to exit and do not vary
# from run to run: in the first table with the environment that the
# benchmark is given, as a user would call each command; in the second with
# an empty one. valgrind's callgrind counts
# them for x86 code that this machine runs (32-bit x86 only where its kernel
# runs 32-bit code); for the other downloads, qemu-user runs one
# instruction per block and logs each block that it executes
# (-d exec,nochain), and the lines are counted. The two methods differ by a
# few dozen instructions on the same executable (docs/benchmark.md says
# how much and why): compare counts taken the same way.
#
# The "before" executables are built from the commit $before, exported with
# git archive into build/bench/before (once: a commit does not change) and
# built there, each preset without its tests; the "now" ones from this
# tree's presets in build/bench/now/PRESET, without tests too, so that the
# benchmark never builds in a folder that a test command is using.
set -euo pipefail
# The builds are measured as the presets make them. This tree's presets
# leave these variables of a builder's environment unused
# (cmake/before-project.cmake names them), but the sources of $before,
# below, and the benchmark's own project would take them.
unset CC CFLAGS CXX CXXFLAGS LDFLAGS CMAKE_GENERATOR CMAKE_GENERATOR_PLATFORM \
  CMAKE_GENERATOR_TOOLSET CMAKE_GENERATOR_INSTANCE CMAKE_TOOLCHAIN_FILE CMAKE_BUILD_TYPE \
  CMAKE_EXPORT_COMPILE_COMMANDS
# The numbers that hyperfine writes, and awk reads and writes, have a
# decimal point whatever the user's language.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."

runs=1000
rounds=10
# The sources just before the Linux downloads were linked without what they
# never use: the last ones whose executables were as the release before
# shipped them.
before=af4c66aef382c1ab3eeb0f09031aac5c4af54e37
if [[ ${1:-} == --runs && ${2:-} =~ ^[1-9][0-9]*$ ]]; then
  runs=$2
elif [[ -n ${1:-} ]]; then
  echo "usage: bench/startup.sh [--runs N]" >&2
  exit 2
fi

# The release and static-glibc builds come from their presets; the floor
# and the dynamic build from the benchmark's own project, in build/bench.
for preset in release static-glibc; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done
cmake -S bench -B build/bench -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/startup.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The downloads' executables, before and now, each copied to
# $work/WHEN/DOWNLOAD/ under its own name, so that every one is run as
# ./test or ./test.exe: musl's start-up reads argv[0], and a longer path
# would cost instructions of its own. The export of the commit lands beside
# its place and is then moved there, as busybox-static below.
before_tree=build/bench/before
if [[ ! -f $before_tree/CMakePresets.json ]]; then
  if ! git cat-file -e "$before^{commit}" 2>/dev/null; then
    echo "startup.sh: this clone has no commit $before, whose downloads it compares with" \
      "(a shallow clone: git fetch --unshallow)" >&2
    exit 1
  fi
  export_part=$(mktemp -d "$before_tree.XXXXXX")
  trap 'rm -rf "$work" "$export_part"' EXIT
  git archive "$before" | tar -x -C "$export_part"
  mv -T "$export_part" "$before_tree" 2>/dev/null || rm -rf "$export_part"
fi
# build_download WHEN DOWNLOAD TREE PRESET FOLDER: builds the program of
# the source tree TREE with its preset PRESET in TREE/FOLDER, without its
# tests, and copies it to $work/WHEN/DOWNLOAD/.
build_download() {
  local name="test"
  [[ $2 != win* ]] || name=test.exe
  if ! (cd "$3" && cmake --preset "$4" -B "$5" -DBUILD_TESTING=OFF &&
    cmake --build "$5" --target program) >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "startup.sh: the build of $2 in $3/$5 failed (above)" >&2
    return 1
  fi
  mkdir -p "$work/$1/$2"
  cp "$3/$5/$name" "$work/$1/$2/"
}
# Each line: download|preset|emulator|cpu (bench/downloads.cmake); the
# emulator and cpu are this tree's, for both.
mapfile -t downloads_now < <(cmake -DSOURCE=. -P bench/downloads.cmake)
mapfile -t downloads_before < <(cmake -DSOURCE="$before_tree" -P bench/downloads.cmake)
for i in "${!downloads_now[@]}"; do
  IFS='|' read -r download preset _ <<<"${downloads_now[$i]}"
  IFS='|' read -r _ preset_before _ <<<"${downloads_before[$i]}"
  build_download now "$download" . "$preset" "build/bench/now/$preset"
  [[ -z $preset_before ]] ||
    build_download before "$download" "$before_tree" "$preset_before" "build/$preset_before"
done

# busybox-static is unpacked into the build tree, not installed: installing
# it would remove the busybox package. It is unpacked beside its place and
# then moved there, so that an interrupted run leaves no half-unpacked
# busybox for the next run to take as whole; when a concurrent run got
# there first, its copy stays.
# shellcheck source-path=SCRIPTDIR/..
source tests/debian-download.sh
unpacked=$busybox_static_folder
if [[ ! -d $unpacked ]]; then
  download_package busybox-static "$work/busybox-static.deb"
  part=$(mktemp -d "$unpacked.XXXXXX")
  trap 'rm -rf "$work" "$part"' EXIT
  dpkg-deb -x "$work/busybox-static.deb" "$part"
  mv -T "$part" "$unpacked" 2>/dev/null || rm -rf "$part"
fi
busybox_static=$(package_program "$unpacked" busybox)

# label|executable|arguments. The floor comes first, the ratios are taken
# to it and to the release build, the third.
entries=(
  "floor: write and exit system calls only|build/bench/floor|"
  "hand-made: the same in assembly, linked with ld alone|build/bench/write-exit|"
  "release: static, musl|build/release/test|"
  "static-glibc: static, glibc|build/static-glibc/test|"
  "dynamic: glibc, linked dynamically|build/bench/program/test|"
  "/bin/true (writes nothing)|/bin/true|"
  "coreutils printf 6|/usr/bin/printf|6"
  "busybox printf 6 (Debian's busybox, dynamic)|/bin/busybox|printf 6"
  "busybox printf 6 (Debian's busybox-static)|$busybox_static|printf 6"
)

commands=()
for entry in "${entries[@]}"; do
  IFS='|' read -r _ executable arguments <<<"$entry"
  commands+=("$executable${arguments:+ $arguments}")
done
per_round=$(((runs + rounds - 1) / rounds))
# Each round warms up first: 20 runs, or as many as it measures when that is
# fewer (a brief run, such as the test command's).
warmup=$((per_round < 20 ? per_round : 20))
for ((round = 1; round <= rounds; round++)); do
  # hyperfine warns of outliers on every round of a noisy machine; its
  # messages are shown only if it fails.
  if ! hyperfine -N --warmup "$warmup" --runs "$per_round" --style none --output null \
    --export-csv "$work/round-$round.csv" "${commands[@]}" >/dev/null 2>"$work/hyperfine.log"; then
    cat "$work/hyperfine.log" >&2
    exit 1
  fi
done

# Each CSV has a header, then one row per command in the order given:
# command,mean,stddev,median,user,system,min,max. Prints, for each command,
# its median over the rounds, that over the floor's, and the release
# build's over its own.
mapfile -t summary < <(awk -F, -v release=3 '
  FNR == 1 { rounds++; next }
  { n = FNR - 1; time[rounds, n] = $4 }
  function median(list,   values, count, j, k, t) {
    count = split(list, values, " ")
    for (j = 1; j <= count; j++) for (k = j + 1; k <= count; k++)
      if (values[k] + 0 < values[j] + 0) { t = values[j]; values[j] = values[k]; values[k] = t }
    return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
  }
  END {
    for (i = 1; i <= n; i++) {
      times = ""
      for (r = 1; r <= rounds; r++) times = times " " time[r, i]
      typical[i] = median(times)
    }
    for (i = 1; i <= n; i++) print typical[i], typical[i] / typical[1], typical[release] / typical[i]
  }
' "$work"/round-*.csv)

valgrind=$(command -v valgrind)
# callgrind [--empty] EXECUTABLE [ARG]...: its user-space instructions from
# start to exit; with --empty, with an empty environment.
callgrind() {
  local env=()
  [[ $1 != --empty ]] || { env=(env -i); shift; }
  "${env[@]}" "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'
}
# qemu_count EMULATOR CPU EXECUTABLE: the same under qemu-user, one
# instruction to a block, each executed block a line of the log. qemu 8.1
# renamed -singlestep to -one-insn-per-tb, and later releases dropped the
# old name.
qemu_count() {
  local one=-singlestep
  ! "$1" -h | grep -q -- -one-insn-per-tb || one=-one-insn-per-tb
  env -i "$(command -v "$1")" -cpu "$2" "$one" -d exec,nochain -D "$work/exec.log" "$3" >/dev/null
  grep -c '^Trace ' "$work/exec.log"
}

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), Linux $(uname -r); $((per_round * rounds)) runs each in $rounds rounds"
echo
echo "| program | median wall time | ratio to floor | release's time as a share of it | user-space instructions | peak resident memory | executable size |"
echo "|---|---|---|---|---|---|---|"
for i in "${!entries[@]}"; do
  IFS='|' read -r label executable arguments <<<"${entries[$i]}"
  # Word splitting of the arguments is wanted: they are one or two words.
  # shellcheck disable=SC2086
  instructions=$(callgrind "$executable" $arguments)
  # shellcheck disable=SC2086
  /usr/bin/time -f %M -o "$work/rss" "$executable" $arguments >/dev/null
  read -r median ratio share <<<"${summary[$i]}"
  awk -v label="$label" -v median="$median" -v ratio="$ratio" -v share="$share" \
    -v instructions="$instructions" -v rss="$(cat "$work/rss")" \
    -v size="$(stat -L -c %s "$executable")" 'BEGIN {
      printf "| %s | %.1f µs | %.2f | %.2f | %d | %d KiB | %d B |\n",
        label, median * 1e6, ratio, share, instructions, rss, size
    }'
done

# The downloads. Each is counted by callgrind where this machine runs its
# code, else under its emulator on its first cpu. A Windows download's
# instructions are not counted: under Wine nearly all of them would be
# Wine's.
echo
echo "Downloads: executable size and user-space instructions to exit, before (the executables" \
  "of $(git log -1 --format='%h, "%s"' "$before")) and now (this tree, $(git describe --always --dirty))"
echo
echo "| download | size before | size now | instructions before | instructions now | counted with |"
echo "|---|---|---|---|---|---|"
i386=no
! bash tests/guest/i386.sh --probe || i386=yes
for line in "${downloads_now[@]}"; do
  IFS='|' read -r download _ emulator cpu <<<"$line"
  if [[ $download == win* ]]; then
    emulator=-
  elif [[ $download == linux-x86_64 || ($download == linux-i686 && $i386 == yes) ]]; then
    emulator=
  fi
  name="test"
  [[ $download != win* ]] || name=test.exe
  cells=()
  for when in before now; do
    executable=$work/$when/$download/$name
    if [[ ! -f $executable ]]; then
      cells+=("-" "-")
      continue
    fi
    size=$(stat -c %s "$executable")
    if [[ $emulator == - ]]; then
      count=-
    elif [[ -z $emulator ]]; then
      count=$(cd "${executable%/*}" && callgrind --empty "./${executable##*/}")
    else
      count=$(cd "${executable%/*}" && qemu_count "$emulator" "$cpu" "./${executable##*/}")
    fi
    cells+=("$size" "$count")
  done
  case $emulator in
    -) method="not counted (Wine)" ;;
    "") method=callgrind ;;
    *) method="$emulator -cpu ${cpu%%,*}" ;;
  esac
  awk -v download="$download" -v method="$method" -v sb="${cells[0]}" -v ib="${cells[1]}" \
    -v sn="${cells[2]}" -v in_="${cells[3]}" 'function n(v, unit) {
      return v == "-" ? "-" : sprintf("%d%s", v, unit)
    }
    BEGIN {
      printf "| %s | %s | %s | %s | %s | %s |\n", download, n(sb, " B"), n(sn, " B"), n(ib), n(in_), method
    }'
done
