# shellcheck shell=bash
# Sourced by the scripts that go over the builds or the release
# (packaging/dist.sh, packaging/release.sh, the test command, its checks and
# CI): what they know of the builds, the versions and the machine. presets
# reads CMakePresets.json, the one place that names the builds, and
# cpack_config what cpack was configured with (for archive and
# archive_tools), each through cmake/build-facts.cmake, which reads them as
# the JSON and the CMake that they are; read_versions reads
# cmake/version.cmake; debian_release, the machine's os-release. Each
# configure preset builds in build/<preset> (its binaryDir).

# presets KIND: the names of the presets of one kind (configure, build, test,
# package or workflow) that are not hidden, in the order of
# CMakePresets.json. Run from the project's top folder.
presets() {
  cmake -DKIND="$1" -P cmake/build-facts.cmake
}

# cpack_config DIR: what cmake/build-facts.cmake reads from DIR/CPackConfig.cmake,
# one item a line: the archive's file name, then the programs that write
# it. Run from the project's top folder.
cpack_config() {
  local config=$1/CPackConfig.cmake
  [[ -f $config ]] || { echo "no $config: configure $1 first" >&2; return 1; }
  cmake -DCPACK_CONFIG="$config" -P cmake/build-facts.cmake
}

# download_fact NAME: a fact of cmake/downloads.cmake, such as check_linux,
# the command that checks a Linux download. Run from the project's top
# folder.
download_fact() {
  cmake -DFACT="$1" -P cmake/build-facts.cmake
}

# archive DIR: the path of the release archive that cpack makes in the build
# folder DIR, named as cpack names it. Run from the project's top folder.
archive() {
  local read name
  read=$(cpack_config "$1") || return
  read -r name <<<"$read"
  [[ -n $name ]] || { echo "$1/CPackConfig.cmake names no archive" >&2; return 1; }
  echo "$1/$name"
}

# archive_tools DIR: the programs that write the archive of the build folder
# DIR, one a line. Run from the project's top folder.
archive_tools() {
  local read
  read=$(cpack_config "$1") || return
  tail -n +2 <<<"$read"
}

# read_versions: sets program_version, X.Y.Z, the release that the sources
# are or are on their way to; files_version, the version that the release
# files carry (X.Y.Z, or X.Y.Z-dev for sources that are not a release);
# debian_releases, an array of the numbers of the Debian releases
# that the README's commands work on; release_debian, the one that the
# release files are made on; and changelog_unreleased, YES when CHANGELOG.md
# has a section "## Unreleased". cmake/version.cmake says how. Run from the
# project's top folder.
read_versions() {
  local read releases
  read=$(cmake -P cmake/version.cmake) || return
  # shellcheck disable=SC2034 # for the scripts that source this one
  { read -r program_version && read -r files_version && read -r releases &&
    read -r release_debian && read -r changelog_unreleased; } <<<"$read"
  # shellcheck disable=SC2034
  read -ra debian_releases <<<"$releases"
}

# os_release FILE FIELD: a field of a system's os-release file (such as
# /etc/os-release), which is shell assignments; nothing where it has none.
os_release() {
  # shellcheck disable=SC1090 # the system's own file
  (. "$1" && printf '%s\n' "${!2:-}")
}

# debian_release: the number of the Debian release that this machine runs
# (VERSION_ID of /etc/os-release), or nothing on another system or on a
# Debian without a number (testing, unstable).
debian_release() {
  [[ -f /etc/os-release && $(os_release /etc/os-release ID) == debian ]] || return 0
  os_release /etc/os-release VERSION_ID
}
