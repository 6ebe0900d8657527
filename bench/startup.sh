#!/usr/bin/env bash
# Start-up benchmark: the program's whole run is starting, one write of one
# byte and exiting, so its speed is its start-up cost. Measures, in one run,
# the floor (a static executable that makes only the write and exit system
# calls), the release build (static, glibc), the musl build, a dynamically
# linked build, and what a user might call instead: /bin/true, coreutils
# printf and busybox printf. Prints a markdown table.
#
# usage: bench/startup.sh [--runs N]     (default 1000 timed runs each)
#
# Wall times come from hyperfine (-N: no shell in between) and are compared
# only as ratios to the floor taken in the same run; instruction counts come
# from valgrind's callgrind and do not vary from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1000
if [[ ${1:-} == --runs && -n ${2:-} ]]; then
  runs=$2
elif [[ -n ${1:-} ]]; then
  echo "usage: bench/startup.sh [--runs N]" >&2
  exit 2
fi

for preset in release musl dynamic; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

# label, executable, arguments
entries=(
  "floor: write and exit system calls only|build/release/bench/floor|"
  "release: static, glibc|build/release/test|"
  "musl: static, musl|build/musl/test|"
  "dynamic: glibc, linked dynamically|build/dynamic/test|"
  "/bin/true (writes nothing)|/bin/true|"
  "coreutils printf 6|/usr/bin/printf|6"
  "busybox printf 6|/bin/busybox|printf 6"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

commands=()
for entry in "${entries[@]}"; do
  IFS='|' read -r _ executable arguments <<<"$entry"
  commands+=("$executable${arguments:+ $arguments}")
done
hyperfine -N --warmup 100 --runs "$runs" --style none --output null \
  --export-csv "$work/times.csv" "${commands[@]}" >/dev/null

# The CSV has a header, then one row per command in the order given:
# command,mean,stddev,median,user,system,min,max
mapfile -t medians < <(tail -n +2 "$work/times.csv" | cut -d, -f4)

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), Linux $(uname -r); $runs runs each"
echo
echo "| program | median wall time | ratio to floor | user-space instructions | peak resident memory | executable size |"
echo "|---|---|---|---|---|---|"
for i in "${!entries[@]}"; do
  IFS='|' read -r label executable arguments <<<"${entries[$i]}"
  # Word splitting of the arguments is wanted: they are one or two words.
  # shellcheck disable=SC2086
  instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$executable" $arguments 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
  # shellcheck disable=SC2086
  /usr/bin/time -f %M -o "$work/rss" "$executable" $arguments >/dev/null
  awk -v label="$label" -v median="${medians[$i]}" -v floor="${medians[0]}" \
    -v instructions="$instructions" -v rss="$(cat "$work/rss")" \
    -v size="$(stat -L -c %s "$executable")" 'BEGIN {
      printf "| %s | %.1f µs | %.2f | %\047d | %d KiB | %\047d B |\n",
        label, median * 1e6, median / floor, instructions, rss, size
    }'
done
