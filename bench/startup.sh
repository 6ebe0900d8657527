#!/usr/bin/env bash
# Start-up benchmark. The program's whole run is starting, writing one byte
# and exiting, so its speed is its start-up cost. Measures, in one run: the
# floor (a static executable that makes only the write and exit system
# calls), the release build (static, musl), the static-glibc build, a
# dynamically linked build, and what a user might call instead: /bin/true,
# coreutils printf, and busybox printf, both as Debian's busybox package
# installs it (linked dynamically) and as its busybox-static package builds
# it. Prints a Markdown table.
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
# Instruction counts come from valgrind's callgrind and do not vary from run
# to run.
set -euo pipefail
# The numbers that hyperfine writes, and awk reads and writes, have a
# decimal point whatever the user's language.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."

runs=1000
rounds=10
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

# label|executable|arguments. The floor comes first and the release build
# second: the ratios are taken to them.
entries=(
  "floor: write and exit system calls only|build/bench/floor|"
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
mapfile -t summary < <(awk -F, '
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
    for (i = 1; i <= n; i++) print typical[i], typical[i] / typical[1], typical[2] / typical[i]
  }
' "$work"/round-*.csv)

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), Linux $(uname -r); $((per_round * rounds)) runs each in $rounds rounds"
echo
echo "| program | median wall time | ratio to floor | release's time as a share of it | user-space instructions | peak resident memory | executable size |"
echo "|---|---|---|---|---|---|---|"
for i in "${!entries[@]}"; do
  IFS='|' read -r label executable arguments <<<"${entries[$i]}"
  # Word splitting of the arguments is wanted: they are one or two words.
  # shellcheck disable=SC2086
  instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$executable" $arguments 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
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
