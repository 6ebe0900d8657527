# shellcheck shell=bash
# Sourced by the scripts that go over the builds or make the release: what
# they know of the builds, the versions and this machine. Run the functions
# from the project's top folder. Each configure preset builds in
# build/<preset> (its binaryDir).

# presets KIND: the names of the visible presets of one kind (configure,
# build, test, package or workflow), in the order of CMakePresets.json.
presets() {
  cmake -DKIND="$1" -P cmake/build-facts.cmake
}

# cpack_config DIR: from DIR/CPackConfig.cmake, one item a line, the
# archive's file name, then the programs that write the archive.
cpack_config() {
  local config=$1/CPackConfig.cmake
  [[ -f $config ]] || { echo "no $config: configure $1 first" >&2; return 1; }
  cmake -DCPACK_CONFIG="$config" -P cmake/build-facts.cmake
}

# download_fact NAME: a fact of cmake/downloads.cmake or
# cmake/behaviour.cmake, such as check_linux.
download_fact() {
  cmake -DFACT="$1" -P cmake/build-facts.cmake
}

# archive DIR: the path of the archive that cpack makes in the build folder
# DIR.
archive() {
  local read name
  read=$(cpack_config "$1") || return
  read -r name <<<"$read"
  [[ -n $name ]] || { echo "$1/CPackConfig.cmake names no archive" >&2; return 1; }
  echo "$1/$name"
}

# archive_tools DIR: the programs that write DIR's archive, one a line.
archive_tools() {
  local read
  read=$(cpack_config "$1") || return
  tail -n +2 <<<"$read"
}

# read_versions: sets program_version, files_version, debian_releases (an
# array), release_debian and changelog_unreleased, which cmake/version.cmake
# describes.
read_versions() {
  local read releases
  read=$(cmake -P cmake/version.cmake) || return
  # shellcheck disable=SC2034 # for the scripts that source this one
  { read -r program_version && read -r files_version && read -r releases &&
    read -r release_debian && read -r changelog_unreleased; } <<<"$read"
  # shellcheck disable=SC2034
  read -ra debian_releases <<<"$releases"
}

# os_release FILE FIELD: a field of an os-release file, which is shell
# assignments; nothing when the file has no such field.
os_release() {
  # shellcheck disable=SC1090 # the system's own file
  (. "$1" && printf '%s\n' "${!2:-}")
}

# debian_release: the number of this machine's Debian release (VERSION_ID
# of /etc/os-release); nothing on another system or on a Debian without a
# number (testing, unstable).
debian_release() {
  [[ -f /etc/os-release && $(os_release /etc/os-release ID) == debian ]] || return 0
  os_release /etc/os-release VERSION_ID
}

# builds_writable: fails, naming the way out, when a user other than root
# finds in build/ a file of another user. A command run as root in this
# clone leaves its builds to root, and a later command of the clone's user
# would otherwise fail in the middle of CMake with "Permission denied".
# Root writes anywhere, so it is not stopped.
builds_writable() {
  local file owner builds=$PWD/build
  ((EUID != 0)) && [[ -d build ]] || return 0
  file=$(find build ! -user "$EUID" -print -quit) || return
  [[ -n $file ]] || return 0
  owner=$(stat -c %U -- "$file")
  echo "$(basename "$0"): $file belongs to $owner, not to you ($(id -un)): a command ran" \
    "as $owner in this clone, and you cannot write its builds. Remove them, then run" \
    "the command again:" >&2
  echo "    sudo rm -rf ${builds@Q}" >&2
  return 1
}
