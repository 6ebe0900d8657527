#!/usr/bin/env bash
# Makes the release files a second time, from a copy of the sources at
# another path, later, in another time zone, and checks that they come out
# byte for byte the same as build/dist/: every file there, and no file more
# or less. The second build only builds and packages each package preset,
# without its tests, so a match also shows that building the tests changes
# nothing in what is shipped. Same machine, same toolchain, and so the same
# toolchain file: a different compiler or library would give different
# bytes.
#
# usage: tests/check-reproducible.sh    (after packaging/dist.sh has made
#                                        build/dist/ here)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR/..
source packaging/presets.sh

if [[ ! -f build/dist/SHA256SUMS ]]; then
  echo "check-reproducible.sh: no build/dist/SHA256SUMS: run packaging/dist.sh first" >&2
  exit 1
fi

# The archives take their files' time from the commit; the copy is no
# checkout, so it is handed the same time the standard way.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

work=$(mktemp -d /tmp/reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
elsewhere=$work/another/place/for/the/sources
mkdir -p "$elsewhere"
# The sources as they are in the working tree, changes not yet committed
# included, without what git ignores (the build tree among it).
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --create --file=- | tar --extract --directory="$elsewhere"

# Later, elsewhere, in another time zone.
sleep 1
(
  cd "$elsewhere"
  export TZ=Pacific/Kiritimati
  for preset in $(presets package); do
    cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null
    cmake --build --preset "$preset" >/dev/null
    cpack --preset "$preset" >/dev/null
  done
  bash packaging/dist.sh --collect >/dev/null
)

mapfile -t here < <(cd build/dist && LC_ALL=C ls)
mapfile -t there < <(cd "$elsewhere/build/dist" && LC_ALL=C ls)
if [[ ${here[*]} != "${there[*]}" ]]; then
  echo "DIFFERENT file lists: here ${here[*]}; from the second build ${there[*]}"
  exit 1
fi
different=0
for file in "${here[@]}"; do
  if cmp -s "build/dist/$file" "$elsewhere/build/dist/$file"; then
    echo "same      build/dist/$file"
  else
    echo "DIFFERENT build/dist/$file: $(sha256sum <"build/dist/$file" | cut -c1-16) here," \
      "$(sha256sum <"$elsewhere/build/dist/$file" | cut -c1-16) from the second build"
    different=1
  fi
done
exit "$different"
