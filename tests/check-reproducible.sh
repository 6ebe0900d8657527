#!/usr/bin/env bash
# Makes the release files a second time, from a copy of the sources at
# another path, later and in another time zone, and checks that they come
# out byte for byte the same as build/dist/, with no file more or less. The
# second build only builds and packages each package preset, without its
# tests, so a match also shows that building the tests changes nothing that
# is shipped. It uses the same machine and toolchain, and so the same
# toolchain file: another compiler or library would give other bytes.
#
# usage: tests/check-reproducible.sh    (after packaging/dist.sh has made
#                                        build/dist/ here)
#        tests/check-reproducible.sh --ahead DIR PRESET...
#          makes the second build of those package presets in DIR, kept
#          for a later run of:
#        tests/check-reproducible.sh --with DIR
#          makes the second build of the other package presets in DIR,
#          checks as the first form does, and removes DIR.
# The test command makes the second builds of the presets whose workflows
# have ended beside the one that still runs (--ahead), so each after its
# first build, and the rest once build/dist/ is complete (--with).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=harness.sh
source "$(dirname "$0")/harness.sh"
# shellcheck source-path=SCRIPTDIR/..
source packaging/build-facts.sh

usage="usage: tests/check-reproducible.sh [--ahead DIR PRESET... | --with DIR]"
mode=${1:-}
mapfile -t wanted < <(presets package)
case $mode in
  "")
    # The copy is in the build tree: CMake cannot build in every path that
    # TMPDIR may hold.
    scratch "$PWD/build"
    ;;
  --ahead)
    (($# >= 2)) || cannot "$usage"
    rm -rf "$2"
    mkdir -p "$2"
    work=$(cd "$2" && pwd)
    wanted=("${@:3}")
    ;;
  --with)
    (($# == 2)) || cannot "$usage"
    [[ -d $2 ]] || cannot "no $2: run this with --ahead $2 PRESET... first"
    work=$(cd "$2" && pwd)
    trap 'rm -rf "$work"' EXIT
    ;;
  *) cannot "$usage" ;;
esac
[[ $mode == --ahead || -f build/dist/SHA256SUMS ]] ||
  cannot "no build/dist/SHA256SUMS: run packaging/dist.sh first"

# The archives take their files' times from the commit. The copy is no
# checkout, so it gets the same time through SOURCE_DATE_EPOCH.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

elsewhere="$work/another place/für/the sources"
if [[ ! -d $elsewhere ]]; then
  mkdir -p "$elsewhere"
  # The working tree's sources, uncommitted changes included, without what
  # git ignores (such as the build tree).
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --create --file=- | tar --extract --directory="$elsewhere"
fi
# The presets that DIR has built ahead, each marked by a file of its own.
todo=()
for preset in "${wanted[@]}"; do
  [[ -e $work/$preset.built ]] || todo+=("$preset")
done

# A second later, elsewhere, in another time zone, with a builder's own
# settings exported, which the presets must not take. The presets build side
# by side, as many at once as there are processors: each build (configure,
# one compile, one link) keeps only one busy. Each build's output goes to
# its log; a failed build leaves a mark beside it, and the logs of those are
# shown one after another once all have ended.
sleep 1
# shellcheck disable=SC2016 # expanded by the bash that xargs starts
build_one='rm -f "$1/$2.failed"; { cmake --preset "$2" -DBUILD_TESTING=OFF && cmake --build --preset "$2" &&
    cpack --preset "$2"; } >"$1/$2.log" 2>&1 && touch "$1/$2.built" || touch "$1/$2.failed"'
(
  cd "$elsewhere"
  export TZ=Pacific/Kiritimati
  export CC=clang CXX=clang++ CFLAGS=-O0 CXXFLAGS="-O0 -g" LDFLAGS=-Wl,--build-id=sha1 \
    CMAKE_GENERATOR=Ninja CMAKE_TOOLCHAIN_FILE=/nonexistent/toolchain.cmake CMAKE_BUILD_TYPE=Debug
  printf '%s\n' "${todo[@]}" |
    xargs -r -n 1 -P "$(nproc)" bash -c "$build_one" build_one "$work" || exit 1
  failed=0
  for preset in "${todo[@]}"; do
    [[ -e $work/$preset.failed ]] || continue
    echo "check-reproducible.sh: the second build of $preset failed; its output:" >&2
    cat "$work/$preset.log" >&2
    failed=1
  done
  ((failed == 0)) || exit 1
  [[ $mode != --ahead ]] || exit 0
  bash packaging/dist.sh --collect >"$work/dist.log" 2>&1 || {
    echo "check-reproducible.sh: packaging/dist.sh failed on the second build; its output:" >&2
    cat "$work/dist.log" >&2
    exit 1
  }
)
[[ $mode != --ahead ]] || exit 0

mapfile -t here < <(cd build/dist && LC_ALL=C ls)
mapfile -t there < <(cd "$elsewhere/build/dist" && LC_ALL=C ls)
if [[ ${here[*]} != "${there[*]}" ]]; then
  fail "the file lists differ: here ${here[*]}; from the second build ${there[*]}"
  verdict
fi
for file in "${here[@]}"; do
  if cmp -s "build/dist/$file" "$elsewhere/build/dist/$file"; then
    pass "build/dist/$file: the same from the second build"
  else
    fail "build/dist/$file: $(sha256sum <"build/dist/$file" | cut -c1-16) here," \
      "$(sha256sum <"$elsewhere/build/dist/$file" | cut -c1-16) from the second build"
  fi
done
verdict
