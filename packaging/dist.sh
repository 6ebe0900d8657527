#!/usr/bin/env bash
# Makes the release files and collects them into build/dist/: the Linux
# archive and the two Windows zips, named by cpack with the version from
# project() and the system, and SHA256SUMS over them in the format that
# sha256sum -c reads. Each archive is built with its preset's settings in a
# folder of its own, build/dist-work/<preset>, without the tests (the test
# command, tests/run-all.sh, runs those in build/<preset>), so that this
# never changes or waits on a preset's own build.
#
# usage: packaging/dist.sh
set -euo pipefail
cd "$(dirname "$0")/.."

files=()
for preset in release win32 win64; do
  work=build/dist-work/$preset
  cmake --preset "$preset" -B "$work" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work" >/dev/null
  (cd "$work" && cpack >/dev/null)
  # The archive's name as cpack made it, and its kind.
  name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$work/CPackConfig.cmake")
  kind=$(sed -n 's/^set(CPACK_GENERATOR "\(.*\)")$/\1/p' "$work/CPackConfig.cmake")
  case $kind in
    TGZ) files+=("$work/$name.tar.gz") ;;
    ZIP) files+=("$work/$name.zip") ;;
    *) echo "dist.sh: $work makes a $kind package, expected TGZ or ZIP" >&2; exit 1 ;;
  esac
done

rm -rf build/dist
mkdir -p build/dist
cp "${files[@]}" build/dist/
(cd build/dist && LC_ALL=C sha256sum -- *.tar.gz *.zip >SHA256SUMS)
echo "build/dist:"
ls -l build/dist
