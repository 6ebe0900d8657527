# shellcheck shell=bash
# Sourced by the scripts that go over the builds or the release
# (packaging/dist.sh, packaging/release.sh, the test command and its
# checks): presets reads CMakePresets.json, the one place that names the
# builds, and archive reads what cpack was configured with, each through
# cmake/presets.cmake, which reads them as the JSON and the CMake that they
# are. Each configure preset builds in build/<preset> (its binaryDir).

# presets KIND: the names of the presets of one kind (configure, build, test,
# package or workflow) that are not hidden, in the order of
# CMakePresets.json. Run from the project's top folder.
presets() {
  cmake -DKIND="$1" -P cmake/presets.cmake
}

# archive DIR: the path of the release archive that cpack makes in the build
# folder DIR, named as cpack names it (from DIR/CPackConfig.cmake). Run from
# the project's top folder.
archive() {
  local config=$1/CPackConfig.cmake read name kind
  [[ -f $config ]] || { echo "no $config: configure $1 first" >&2; return 1; }
  read=$(cmake -DCPACK_CONFIG="$config" -P cmake/presets.cmake) || return
  { read -r name && read -r kind; } <<<"$read"
  case $kind in
    TGZ) echo "$1/$name.tar.gz" ;;
    ZIP) echo "$1/$name.zip" ;;
    *) echo "$config: a $kind package, expected TGZ or ZIP" >&2; return 1 ;;
  esac
}

# project_version: the project's version, X.Y.Z, from the project() call in
# CMakeLists.txt, which names the release files. Run from the project's top
# folder.
project_version() {
  local version
  version=$(sed -n 's/^project(.*[[:space:]]VERSION[[:space:]]\+\([0-9.]*\)\([[:space:])].*\)\?$/\1/p' \
    CMakeLists.txt) || return
  if [[ ! $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "CMakeLists.txt: no project(... VERSION X.Y.Z ...), the version of the release" >&2
    return 1
  fi
  echo "$version"
}
