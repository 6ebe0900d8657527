#!/usr/bin/env bash
# Makes the release files and collects them into build/dist/: the archive of
# every package preset in CMakePresets.json, each made by its preset's
# workflow (configure, build, test, package) in build/<preset>, so that the
# executable in it is the one that its tests passed on, and SHA256SUMS over
# them in the format that sha256sum -c reads. Then checks what it collected
# (tests/check-release-files.sh).
#
# usage: packaging/dist.sh             run the workflows, collect and check
#        packaging/dist.sh --collect   only collect what the workflows made:
#                                      the test command runs the workflows and
#                                      the check as steps of its own
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR/..
source packaging/presets.sh

case ${1:-} in
  "") collect_only=0 ;;
  --collect) collect_only=1 ;;
  *) echo "usage: packaging/dist.sh [--collect]" >&2; exit 2 ;;
esac

mapfile -t packaged < <(presets package)
((${#packaged[@]})) || { echo "dist.sh: CMakePresets.json has no package preset" >&2; exit 1; }
# What an earlier run collected goes first, so that a run that fails leaves
# nothing to check.
rm -rf build/dist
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
mapfile -t names < <(printf '%s\n' "${files[@]##*/}" | LC_ALL=C sort)
(cd build/dist && sha256sum -- "${names[@]}" >SHA256SUMS)
echo "build/dist:"
ls -l build/dist
if ((!collect_only)); then
  bash tests/check-release-files.sh
fi
