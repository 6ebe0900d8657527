# shellcheck shell=bash
# Sourced by the scripts that use a Debian package without installing it:
# tests/guest/image.sh (the guest's kernel and busybox), bench/startup.sh
# (busybox-static) and tests/check-release-files.sh (the benchmark's
# busybox). One way to download a package and to find a program in it.

# Where the benchmark unpacks busybox-static, relative to the project's top
# folder; the release files' check runs the README's commands with its
# busybox too.
# shellcheck disable=SC2034 # for the scripts that source this one
busybox_static_folder=build/bench/busybox-static

# download_package PACKAGE[=VERSION] FILE: downloads the package into FILE.
# apt-get download names the file itself and writes into its working
# folder, which apt cannot read when its path is very long, as the build
# tree's may be: so it runs in a temporary folder, and the file is copied
# beside FILE and then moved there, so that no half-copied package is kept.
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

# package_program FOLDER NAME: the path of the program NAME in a package
# unpacked into FOLDER (dpkg-deb -x): the one file of that name in one of
# its bin folders, wherever the release puts them (Debian 12's
# busybox-static has /bin/busybox, Debian 13's /usr/bin/busybox).
package_program() {
  local matches
  mapfile -t matches < <(find "$1" -path "*/bin/$2" -type f)
  if ((${#matches[@]} != 1)); then
    echo "${0##*/}: the package unpacked in $1 has ${#matches[@]} files */bin/$2, not one" >&2
    return 1
  fi
  printf '%s\n' "${matches[0]}"
}
