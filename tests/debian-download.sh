# shellcheck shell=bash
# Downloads a Debian package without installing it, and finds a program in
# the unpacked package.

# Where the benchmark unpacks busybox-static, relative to the project's top
# folder. The release files' check runs the README's commands with that
# busybox too.
# shellcheck disable=SC2034 # for the scripts that source this one
busybox_static_folder=build/bench/busybox-static

# download_package PACKAGE[=VERSION] FILE: downloads the package into FILE.
# apt-get download writes into its working folder, under a name of its own,
# and apt cannot read a folder whose path is very long, as the build tree's
# may be: so it runs in a temporary folder. The file is copied beside FILE
# and then moved, so that no half-copied package is left at FILE.
download_package() {
  local folder status=0
  folder=$(mktemp -d "${TMPDIR:-/tmp}/download.XXXXXX") || return
  if ! (cd "$folder" && apt-get download -q -o APT::Sandbox::User=root "$1" >apt.log 2>&1); then
    cat "$folder/apt.log" >&2
    echo "${0##*/}: cannot download $1" >&2
    status=1
  elif ! cp "$folder"/*.deb "$2.part" || ! mv -f "$2.part" "$2"; then
    status=1
  fi
  rm -rf "$folder"
  return "$status"
}

# package_program FOLDER NAME: prints the path of the one file */bin/NAME in
# the package unpacked into FOLDER (dpkg-deb -x), wherever the release puts
# it: Debian 12's busybox-static has /bin/busybox, Debian 13's
# /usr/bin/busybox. Fails when there is not exactly one.
package_program() {
  local matches
  mapfile -t matches < <(find "$1" -path "*/bin/$2" -type f)
  if ((${#matches[@]} != 1)); then
    echo "${0##*/}: the package unpacked in $1 has ${#matches[@]} files */bin/$2, not one" >&2
    return 1
  fi
  printf '%s\n' "${matches[0]}"
}
