#!/usr/bin/env bash
# Builds the shipped artifacts a second time, from a copy of the sources at
# another path, later, in another time zone, and checks that they come out
# byte for byte the same as those in build/: the release executable, both
# Windows executables, both zips and their checksum files.
#
# usage: tests/check-reproducible.sh    (after the release, win32 and win64
#                                        workflows have built build/)
set -euo pipefail
cd "$(dirname "$0")/.."

artifacts=(
  build/release/test
  build/win32/test.exe build/win32/test-1.0.0-win32.zip build/win32/test-1.0.0-win32.zip.sha256
  build/win64/test.exe build/win64/test-1.0.0-win64.zip build/win64/test-1.0.0-win64.zip.sha256
)
for artifact in "${artifacts[@]}"; do
  if [[ ! -f $artifact ]]; then
    echo "no $artifact: build it first (cmake --workflow --preset release|win32|win64)" >&2
    exit 1
  fi
done

# The zips take their files' time from the commit; the copy is no checkout,
# so it is handed the same time the standard way.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

work=$(mktemp -d /tmp/reproducible.XXXXXX)
trap "rm -rf \"\$work\"" EXIT
elsewhere=$work/another/place/for/the/sources
mkdir -p "$elsewhere"
# The sources as they are in the working tree, changes not yet committed
# included, without what git ignores (the build tree among it).
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --create --file=- | tar --extract --directory="$elsewhere"

(
  cd "$elsewhere"
  export TZ=Pacific/Kiritimati
  for preset in release win32 win64; do
    cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null
    cmake --build --preset "$preset" >/dev/null
  done
  for preset in win32 win64; do
    cpack --preset "$preset" >/dev/null
  done
)

different=0
for artifact in "${artifacts[@]}"; do
  if cmp -s "$artifact" "$elsewhere/$artifact"; then
    echo "same      $artifact"
  else
    echo "DIFFERENT $artifact: $(sha256sum <"$artifact" | cut -c1-16) here," \
      "$(sha256sum <"$elsewhere/$artifact" | cut -c1-16) from the second build"
    different=1
  fi
done
exit "$different"
