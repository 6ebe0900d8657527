#!/usr/bin/env bash
# Runs a command against a Wine prefix of its own, the same way for 32-bit
# Windows (wine32) and 64-bit (wine64): one Wine environment, one prefix kept
# as a tar in the build tree, and one wineserver for the whole command.
#
# usage: wine.sh win32|win64 prefix TAR [-- RUNNER...]
#          makes TAR (the build makes it when Wine or this script changes,
#          tests/windows.cmake), through RUNNER if given (for win32:
#          tests/guest/i386.sh with TAR's folder as --writable, as the making
#          needs 32-bit code), as this script's own mode make-prefix.
#        wine.sh win32|win64 run TAR --prefix DIR -- COMMAND [ARG]...
#          unpacks TAR into DIR, starts its wineserver, runs COMMAND with
#          the Wine command appended as its last arguments (the case table
#          ends its own command line with --emulator), then ends the
#          wineserver and removes DIR. DIR must not exist, unless a run that
#          was killed left it; a run holds DIR.lock while it lives, and a
#          second run on the same DIR waits for it. Exit status: COMMAND's;
#          125 when Wine could not be set up.
# Example: the case table against test.exe, from build/win64 after its
# build (T=$PWD/wine-prefix.tar, P=$PWD/wine-prefix):
#   bash ../../tests/wine.sh win64 prefix "$T"
#   bash ../../tests/wine.sh win64 run "$T" --prefix "$P" -- \
#     tests/host-case-table/case_table --program "$PWD/test.exe" --windows \
#     --skip "LoaderVariables=under Wine" --skip "StdoutCloseFails=under Wine" \
#     --emulator
# Under Wine the table skips those two cases (tests/CMakeLists.txt says
# why); its last line says whether every other case passed. With
# --program "$PWD/tests/faulty_line_end.exe" --caught-by NoArguments it
# runs that faulty build through its case instead.
# For win32, from build/win32: 32-bit Wine needs a kernel that runs 32-bit
# code, and tests/guest/i386.sh runs a command in a qemu guest where this
# kernel runs none. End the first command with the RUNNER (the one that
# tests/windows.cmake gives, prefix_maker_runner)
#   -- bash ../../tests/guest/i386.sh --image "$PWD/guest" --writable "$PWD" \
#      --time-limit SECONDS --
# and put bash ../../tests/guest/i386.sh --image "$PWD/guest" -- in front of
# the second.
set -euo pipefail

usage="usage: wine.sh win32|win64 prefix TAR [-- RUNNER...] | wine.sh win32|win64 run TAR --prefix DIR -- COMMAND [ARG]..."
fail() { # fail STATUS MESSAGE
  echo "wine.sh: $2" >&2
  exit "$1"
}
(($# >= 3)) || fail 2 "$usage"
# shellcheck source-path=SCRIPTDIR source=locks.sh
source "$(dirname "$0")/locks.sh"
arch=$1 mode=$2 tar=$3
shift 3
case $arch in
  win32) package=wine32:i386 libwine=libwine:i386 wine=/usr/lib/wine/wine dlls=i386-windows ;;
  win64) package=wine64 libwine=libwine:amd64 wine=/usr/lib/wine/wine64 dlls=x86_64-windows ;;
  *) fail 2 "$usage" ;;
esac
wineserver=/usr/lib/wine/wineserver
[[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] \
  || fail 125 "$package is not installed"

# The Wine environment of every step, and of the Wine command handed on: no
# debug output; no menu entries or file associations on the user's desktop
# (winemenubuilder) and no offer to install Mono or Gecko, which the program
# needs neither of; no display to open a window on. Wine turns a path's
# bytes into Windows characters by the locale's character set, which must be
# UTF-8 for a path with non-ASCII letters (in the C locale Wine cannot open
# it); the same locale for every user also makes the same prefix.
wine_env=(WINEDEBUG=-all 'WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d' LC_ALL=C.UTF-8)
export "${wine_env[@]}"
# folders_in DIR: makes DIR/tmp and DIR/cache: DIR/tmp for the command's
# TMPDIR (command_tmpdir), DIR/cache for Wine's and the command's
# XDG_CACHE_HOME, so that what they leave there goes with DIR. Fontconfig,
# which Wine starts, keeps its cache under XDG_CACHE_HOME, else in
# $HOME/.cache or the system's folder: a case gives the program no HOME,
# and only root may write the system's folder.
folders_in() {
  mkdir -p "$1/tmp" "$1/cache" || fail 125 "cannot make $1/tmp and $1/cache"
  command_tmpdir=$1/tmp
  export XDG_CACHE_HOME=$1/cache
  wine_env+=("XDG_CACHE_HOME=$XDG_CACHE_HOME")
}
# Wine runs with no TMPDIR: Debian 13's Wine 10 aborts at its start whenever
# TMPDIR is set ("free(): invalid pointer"). Its server then makes the
# folder of its socket under /tmp (wine-XXXXXX), or takes the one that the
# prefix's file "wineserver" names, writes its name there, and never
# removes it: stop_wineserver does.
# The user's TMPDIR, if any, goes on to the prefix's runner (a guest) and
# to the command.
[[ -z ${TMPDIR+set} ]] || user_tmpdir=$TMPDIR
unset TMPDIR
unset DISPLAY WAYLAND_DISPLAY
trap 'exit 130' INT
trap 'exit 143' TERM

stop_wineserver() {
  # Cleaning up after the command: there is nothing to stop if no server runs.
  WINEPREFIX=$1 "$wineserver" -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 "$wineserver" -w >/dev/null 2>&1 || true
  local folder
  folder=$(cat "$1/wineserver" 2>/dev/null) || return 0
  if [[ $folder =~ ^wine-[[:alnum:]]+$ ]]; then
    rm -rf "/tmp/$folder"
  else
    echo "wine.sh: $1/wineserver names no folder wine-XXXXXX in /tmp: \"$folder\", left alone" >&2
  fi
}

case $mode in
  prefix)
    [[ -z ${user_tmpdir+set} ]] || export TMPDIR=$user_tmpdir
    if (($#)); then
      [[ $1 == -- && $# -ge 2 ]] || fail 2 "$usage"
      shift
      exec "$@" bash "$0" "$arch" make-prefix "$tar"
    fi
    exec bash "$0" "$arch" make-prefix "$tar"
    ;;
  make-prefix)
    (($# == 0)) || fail 2 "$usage"
    # Made beside TAR, not in TMPDIR: Wine cannot use a prefix whose path
    # holds a character that a Windows path cannot, such as a double quote,
    # which the build tree's path cannot hold (cmake/before-project.cmake).
    work=$(mktemp -d "$(dirname "$tar")/wine-prefix.XXXXXX")
    # The caches go in TMPDIR all the same, as the server's socket goes in
    # /tmp: in a guest, TAR's folder is a share of this machine's (run.sh's
    # --writable, 9p), where a socket cannot be made ("wineserver: bind: No
    # such device or address"); TMPDIR and /tmp are the guest's own.
    local_work=$(mktemp -d "${user_tmpdir:-/tmp}/wine-prefix.XXXXXX")
    trap 'stop_wineserver "$work/prefix"; rm -rf "$work" "$local_work"' EXIT
    folders_in "$local_work"
    # wine wineboot -i starts the boot that makes the prefix and waits for it
    # to end, but for five minutes at most ("boot event wait timed out",
    # status 53), which a guest's software emulation can exceed while the
    # boot goes on and finishes. So that wait is not the verdict: wineserver
    # -w waits for every process of the prefix, the boot among them, to end,
    # and the prefix is made when Wine has marked its update done
    # (.update-timestamp) and a program then starts in it.
    boot_status=0
    WINEARCH=$arch WINEPREFIX=$work/prefix "$wine" wineboot -i >"$work/wineboot.log" 2>&1 \
      || boot_status=$?
    WINEPREFIX=$work/prefix "$wineserver" -w
    if [[ ! -f $work/prefix/.update-timestamp ]] \
      || ! WINEPREFIX=$work/prefix "$wine" cmd /c exit 0 >>"$work/wineboot.log" 2>&1 </dev/null; then
      cat "$work/wineboot.log" >&2
      fail 1 "wineboot did not make the prefix (wineboot -i ended with status $boot_status)"
    fi
    if ((boot_status != 0)); then
      echo "wine.sh: wineboot -i ended with status $boot_status; the boot went on and made the prefix" >&2
    fi
    stop_wineserver "$work/prefix"
    # Without the file that named the server's folder, each run's server
    # makes a folder of its own, which that run alone removes.
    rm -f "$work/prefix/wineserver"
    # Wine installs its own PE DLLs and programs as copies; those identical
    # to the installed files become links to them, a small part of the
    # size. In few processes: under software emulation each start is slow.
    installed=$(dpkg -L "$libwine" | grep "/$dlls/kernel32.dll\$") \
      || fail 1 "$libwine has no $dlls/kernel32.dll"
    installed=${installed%/*}
    declare -A links=()
    while IFS= read -r f; do
      links[${f%/*}]+="$installed/${f##*/}"$'\n'
    done < <(find "$work/prefix/drive_c" -type f -print0 \
      | xargs -0 diff -qs --to-file="$installed" 2>/dev/null \
      | sed -n "s|^Files \(.*\) and $installed/[^/]* are identical\$|\1|p")
    for d in "${!links[@]}"; do
      mapfile -t targets <<<"${links[$d]%$'\n'}"
      ln -sf -t "$d" "${targets[@]}"
    done
    tar -C "$work" -cf "$tar.tmp" prefix
    mv -f "$tar.tmp" "$tar"
    echo "wine.sh: made $tar ($package, $(du -h "$tar" | cut -f1))" >&2
    ;;
  run)
    [[ ${1:-} == --prefix && $# -ge 4 && $3 == -- ]] || fail 2 "$usage"
    prefix=$2
    shift 3
    [[ -f $tar ]] || fail 125 "no prefix $tar (build the tests, or: wine.sh $arch prefix $tar)"
    # A run holds DIR.lock while it lives: a second run on the same DIR
    # waits. A DIR found then was left by a run that was killed, marked as
    # ours; its wineserver may still be waiting out its -p time (below).
    hold "$prefix.lock" || fail 125 "cannot lock $prefix.lock"
    if [[ -f $prefix/.wine.sh ]]; then
      stop_wineserver "$prefix"
      rm -rf "$prefix"
    fi
    mkdir "$prefix" || fail 125 "cannot make $prefix (it must not exist)"
    : >"$prefix/.wine.sh"
    prefix=$(cd "$prefix" && pwd)
    trap 'stop_wineserver "$prefix"; rm -rf "$prefix"' EXIT
    folders_in "$prefix"
    tar -C "$prefix" --strip-components=1 --no-same-owner -xf "$tar" || fail 125 "cannot unpack $tar"
    export WINEPREFIX=$prefix
    # One wineserver for the whole command, started before it: Wine's own
    # server ends as soon as its last client has gone, and a client that
    # connects while it ends fails. -p30 keeps it alive between clients
    # until this script stops it, and lets it end on its own 30 s after a
    # killed command.
    "$wineserver" -p30 || fail 125 "cannot start the wineserver"
    # Wine's own services start with the first program; a failure here is
    # Wine's, not the command's.
    "$wine" cmd /c exit 0 >"$prefix/.start.log" 2>&1 </dev/null \
      || { cat "$prefix/.start.log" >&2; fail 125 "Wine cannot start a program in $prefix"; }
    status=0
    TMPDIR=$command_tmpdir "$@" env -u TMPDIR "${wine_env[@]}" WINEPREFIX="$prefix" "$wine" \
      || status=$?
    exit "$status"
    ;;
  *) fail 2 "$usage" ;;
esac
