#!/usr/bin/env bash
# Runs a command against a Wine prefix of its own, the same way for win32
# (wine32) and win64 (wine64): one Wine environment, one prefix made once
# in the build tree and shared read-only by every run, and one wineserver
# for the whole command.
#
# usage: wine.sh win32|win64 prefix DIR [-- RUNNER...]
#          Makes the prefix DIR and its record DIR.record, by running this
#          script's mode make-prefix, through RUNNER if given. For win32 the
#          runner is tests/guest/i386.sh with DIR's folder as --writable,
#          since making a prefix runs 32-bit code. The build makes them when
#          Wine or this script changes. DIR's files are made read-only; the
#          record holds the Wine that made it and what DIR holds (record_of,
#          below).
#        wine.sh win32|win64 run DIR --prefix RUN -- COMMAND [ARG]...
#          Makes RUN a prefix of its own that shares DIR's files (run_folder,
#          below), starts its wineserver, and runs COMMAND with the Wine
#          command appended as its last arguments (the case table ends its
#          command line with --emulator). Then stops the wineserver and
#          removes RUN. RUN must not exist, unless a killed run left it. A run
#          holds RUN.lock while it lives; a second run on the same RUN waits
#          for it.
#        wine.sh win32|win64 check DIR
#          Whether DIR still holds, byte for byte, what DIR.record says was
#          made: when not, names what differs and removes the record, so that
#          the next build makes DIR anew.
# Exit status: COMMAND's; 125 when Wine cannot be set up; for check, 0 when
# DIR is as made, 1 when not, 125 when it has no record; 2 for a usage
# error.
# Example: the case table against test.exe, from build/win64 after its
# build, which has made the prefix (P=$PWD/wine-prefix; only if
# P.record is missing: wine.sh win64 prefix "$P"):
#   bash ../../tests/wine.sh win64 run "$P" --prefix "$PWD/wine-by-hand" -- \
#     tests/host-case-table/case_table --program "$PWD/test.exe" --windows \
#     --skip "LoaderVariables=under Wine" --skip "StdoutCloseFails=under Wine" \
#     --emulator
# Under Wine the table skips those two cases (tests/CMakeLists.txt says
# why); its last line says whether every other case passed. With
# --program "$PWD/tests/faulty_line_end.exe" --caught-by NoArguments it
# runs that faulty build through its case instead; with
# --gtest_filter='*/StdoutDevFull' before --emulator, that case alone.
# For win32, from build/win32: 32-bit Wine needs a kernel that runs 32-bit
# code, and tests/guest/i386.sh runs the command in a qemu guest where this
# kernel runs none. End the prefix command with the RUNNER that
# tests/windows.cmake gives (prefix_maker_runner)
#   -- bash ../../tests/guest/i386.sh --image "$PWD/guest" --writable "$PWD" \
#      --time-limit SECONDS --
# and put bash ../../tests/guest/i386.sh --image "$PWD/guest" -- in front of
# the run command.
set -euo pipefail

usage="usage: wine.sh win32|win64 prefix DIR [-- RUNNER...] | wine.sh win32|win64 run DIR --prefix RUN -- COMMAND [ARG]... | wine.sh win32|win64 check DIR"
fail() { # fail STATUS MESSAGE
  echo "wine.sh: $2" >&2
  exit "$1"
}
(($# >= 3)) || fail 2 "$usage"
# shellcheck source-path=SCRIPTDIR source=locks.sh
source "$(dirname "$0")/locks.sh"
arch=$1 mode=$2 dir=$3
shift 3
case $arch in
  win32) package=wine32:i386 wine=/usr/lib/wine/wine libwines=(libwine:i386) ;;
  # A 64-bit prefix holds the 32-bit DLLs too (syswow64), where wine32 is
  # installed.
  win64) package=wine64 wine=/usr/lib/wine/wine64 libwines=(libwine:amd64 libwine:i386) ;;
  *) fail 2 "$usage" ;;
esac
wineserver=/usr/lib/wine/wineserver
# Wine starts with address space randomization off (setarch -R). Wine
# maps the data that Windows shares with every process at a fixed address,
# 0x7ffe0000, and Debian's Wine has no preloader to keep that address free
# before the C library's heap is made. The kernel starts the heap at a
# random distance after the loader's image (0x7d000000, 48 MB below the
# address), up to 1 GB on this machine's kernel: about one start in 8000
# puts the heap, some 132 KB by then, across the address. Wine then exits
# with status 1 before the program runs, and says why only on its err
# channel, which WINEDEBUG=-all silences ("wine: failed to map the shared
# user data: c0000018"). Without randomization the heap starts right after
# the image, every time. Both Wines start the same way.
wine=(setarch -R "$wine")
wine_status=$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$package" 2>/dev/null) || wine_status=
[[ $wine_status == "installed "* ]] || fail 125 "$package is not installed"
# The first line of the record: a prefix made by another Wine would be
# updated by Wine in each run, through the links into the shared prefix
# and the installed files.
made_by="Wine: $package ${wine_status#installed }"
[[ $dir != */ ]] || dir=${dir%/}
record=$dir.record
# What Wine writes in place, of which each run gets copies of its own: the
# registry, which wineserver saves at exit straight into a file that is a
# symlink (else into a new file that it renames), and the mark of the
# prefix's last update, which wineboot opens for writing at each start.
rewritten=(system.reg user.reg userdef.reg .update-timestamp)

# The environment of every Wine step, and of the Wine command handed on.
# The DLL overrides keep winemenubuilder from adding menu entries and file
# associations to the user's desktop, and stop Wine offering to install Mono
# and Gecko, which the program needs neither of. Wine turns a path's bytes
# into Windows characters by the locale's character set: in the C locale it
# cannot open a path with non-ASCII letters. One locale for every user also
# makes the same prefix.
wine_env=(WINEDEBUG=-all 'WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d' LC_ALL=C.UTF-8)
export "${wine_env[@]}"
# folders_in DIR: makes DIR/tmp, the command's TMPDIR (command_tmpdir), and
# DIR/cache, the XDG_CACHE_HOME of Wine and the command, so that what they
# leave there goes with DIR. Fontconfig, which Wine starts, keeps its cache
# in XDG_CACHE_HOME, else in $HOME/.cache or the system's folder; a case
# gives the program no HOME, and only root may write the system's folder.
folders_in() {
  mkdir -p "$1/tmp" "$1/cache" || fail 125 "cannot make $1/tmp and $1/cache"
  command_tmpdir=$1/tmp
  export XDG_CACHE_HOME=$1/cache
  wine_env+=("XDG_CACHE_HOME=$XDG_CACHE_HOME")
}
# Wine runs with no TMPDIR: Debian 13's Wine 10 aborts at start whenever
# TMPDIR is set ("free(): invalid pointer"). Its server then makes the
# folder of its socket in /tmp (wine-XXXXXX), or takes the one that the
# prefix's file "wineserver" names, and writes the name in that file. It
# never removes the folder; stop_wineserver does.
# The user's TMPDIR, if any, goes on to the prefix's runner (a guest) and
# to the command.
[[ -z ${TMPDIR+set} ]] || user_tmpdir=$TMPDIR
unset TMPDIR
# No display: Wine opens no window.
unset DISPLAY WAYLAND_DISPLAY
trap 'exit 130' INT
trap 'exit 143' TERM

# stop_wineserver PREFIX: stops PREFIX's server, if one runs, and removes
# the folder of its socket.
stop_wineserver() {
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

# record_of DIR: what DIR holds, by each folder's, file's and symlink's
# path from DIR, sorted: its type and permissions, a symlink's target, and,
# on a line of its own, each file's SHA-256. Times are left out: what
# counts is what a run reads.
record_of() (
  cd "$1" || exit 1
  {
    find . \( -type l -printf '%p %y %m -> %l\n' \) -o -printf '%p %y %m\n' &&
      find . -type f -print0 | xargs -0 -r sha256sum | sed 's/^\\\{0,1\}\([0-9a-f]*\)  \(.*\)$/\2 sha256 \1/'
  } | sort
)

# link_by_folder [LN_OPTION]...: reads pairs of lines, a folder and a file,
# and makes in each folder a symlink to each of its files, of the file's
# name, with one ln per folder: under software emulation each start is slow.
link_by_folder() {
  local -A files_in=()
  local folder file files
  while IFS= read -r folder && IFS= read -r file; do
    files_in[$folder]+="$file"$'\n'
  done
  for folder in "${!files_in[@]}"; do
    mapfile -t files <<<"${files_in[$folder]%$'\n'}"
    ln -s "$@" -t "$folder" "${files[@]}" || return
  done
}

# run_folder SHARED RUN: fills the folder RUN with a prefix that shares the
# made prefix SHARED. RUN gets a writable folder for each of SHARED's, so
# that what Wine makes stays in RUN, and a copy of each of SHARED's
# symlinks, so that one to a folder of the prefix (dosdevices/c: ->
# ../drive_c) leads to RUN's own. For each file, it gets a symlink to
# SHARED's, but a copy of those that Wine writes in place (rewritten).
run_folder() {
  # tar makes a symlink whose target is absolute at once only with
  # --absolute-names, else by way of a placeholder file: the archive is
  # SHARED's own.
  (cd "$1" && find . \( -type d -o -type l \) -print0 | tar --null --no-recursion --mode=u+w -T - -cf -) \
    | tar -C "$2" --no-same-owner --absolute-names -xf - || return
  local f
  while IFS= read -r f; do
    printf '%s\n' "$2/${f%/*}" "$1/${f#./}"
  done < <(cd "$1" && find . -type f) | link_by_folder || return
  for f in "${rewritten[@]}"; do
    [[ -f $1/$f ]] || continue
    cp --remove-destination "$1/$f" "$2/$f" && chmod u+w "$2/$f" || return
  done
}

case $mode in
  prefix)
    [[ -z ${user_tmpdir+set} ]] || export TMPDIR=$user_tmpdir
    if (($#)); then
      [[ $1 == -- && $# -ge 2 ]] || fail 2 "$usage"
      shift
      exec "$@" bash "$0" "$arch" make-prefix "$dir"
    fi
    exec bash "$0" "$arch" make-prefix "$dir"
    ;;
  make-prefix)
    (($# == 0)) || fail 2 "$usage"
    # Made beside DIR, not in TMPDIR: Wine cannot use a prefix whose path
    # holds a character that a Windows path cannot, such as a double quote,
    # and the build tree's path holds none (cmake/before-project.cmake).
    # Beside it, too, the prefix takes DIR's place in one rename.
    work=$(mktemp -d "$(dirname "$dir")/wine-prefix.XXXXXX")
    # The caches go in TMPDIR all the same, as the server's socket goes in
    # /tmp. In a guest, DIR's folder is a 9p share of this machine's
    # (run.sh's --writable), where a socket cannot be made ("wineserver:
    # bind: No such device or address"); TMPDIR and /tmp are the guest's own.
    local_work=$(mktemp -d "${user_tmpdir:-/tmp}/wine-prefix.XXXXXX")
    trap 'stop_wineserver "$work/prefix"; rm -rf "$work" "$local_work"' EXIT
    folders_in "$local_work"
    # wineboot -i starts the boot that makes the prefix and waits for it,
    # but five minutes at most ("boot event wait timed out", status 53). A
    # guest's software emulation can take longer, and the boot still goes on
    # and finishes. So its status is not the verdict: wineserver -w waits
    # for every process of the prefix to end, the boot among them, and the
    # prefix is made when Wine has marked its update done
    # (.update-timestamp) and a program then starts in it.
    boot_status=0
    WINEARCH=$arch WINEPREFIX=$work/prefix "${wine[@]}" wineboot -i >"$work/wineboot.log" 2>&1 \
      || boot_status=$?
    WINEPREFIX=$work/prefix "$wineserver" -w
    if [[ ! -f $work/prefix/.update-timestamp ]] \
      || ! WINEPREFIX=$work/prefix "${wine[@]}" cmd /c exit 0 >>"$work/wineboot.log" 2>&1 </dev/null; then
      cat "$work/wineboot.log" >&2
      fail 1 "wineboot did not make the prefix (wineboot -i ended with status $boot_status)"
    fi
    if ((boot_status != 0)); then
      echo "wine.sh: wineboot -i ended with status $boot_status; the boot went on and made the prefix" >&2
    fi
    stop_wineserver "$work/prefix"
    # With no file "wineserver" in the prefix, each run's server makes a
    # folder of its own, which that run alone removes.
    rm -f "$work/prefix/wineserver"
    # Each copy that Wine made of an installed file of its own (its PE DLLs
    # and programs, its .nls tables), if identical to the file of the same
    # name in one of libwine's folders, becomes a symlink to it: a small part
    # of the size. One diff for many files: under software emulation each
    # start is slow.
    installed_folders=()
    for libwine in "${libwines[@]}"; do
      [[ $(dpkg-query -W -f='${db:Status-Status}' "$libwine" 2>/dev/null) == installed ]] || continue
      while IFS= read -r f; do
        [[ -f $f && ! -L $f ]] || continue
        case ${f%/*} in */wine | */wine/*) installed_folders+=("${f%/*}") ;; esac
      done < <(dpkg -L "$libwine")
    done
    ((${#installed_folders[@]})) || fail 1 "no libwine of ${libwines[*]} is installed"
    mapfile -t installed_folders < <(printf '%s\n' "${installed_folders[@]}" | sort -u)
    for installed in "${installed_folders[@]}"; do
      # diff's status says that some files differ, which most do.
      link_by_folder -f < <(find "$work/prefix/drive_c" -type f -print0 \
        | xargs -0 diff -qs --to-file="$installed" 2>/dev/null \
        | sed -n "s|^Files \(.*\)/\([^/]*\) and $installed/[^/]* are identical\$|\1\n$installed/\2|p")
    done
    # Its files read-only, so that a run as a user cannot write into them
    # through its symlinks; a run as root can, which the build's check of
    # the record after its tests shows. Its folders stay writable, so that
    # a user can remove the build tree.
    find "$work/prefix" -type f -exec chmod a-w {} +
    rm -f "$record"
    if [[ -e $dir ]]; then
      mv "$dir" "$work/old"
    fi
    mv "$work/prefix" "$dir"
    { echo "$made_by" && record_of "$dir"; } >"$work/record" || fail 1 "cannot record what $dir holds"
    mv "$work/record" "$record"
    echo "wine.sh: made $dir ($package, $(du -sh "$dir" | cut -f1))" >&2
    ;;
  run)
    [[ ${1:-} == --prefix && $# -ge 4 && $3 == -- ]] || fail 2 "$usage"
    prefix=$2
    shift 3
    [[ -f $record ]] || fail 125 "no prefix $dir (build the tests, or: wine.sh $arch prefix $dir)"
    IFS= read -r made <"$record" || made=
    [[ $made == "$made_by" ]] \
      || fail 125 "$dir was made by ${made#Wine: }, and ${made_by#Wine: } is installed: build the tests to make it anew"
    shared=$(cd "$dir" && pwd) || fail 125 "no prefix $dir beside its record"
    # A RUN found once the lock is held was left by a killed run; .wine.sh
    # marks it as one of ours. Its wineserver may still be waiting out its
    # -p time (below).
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
    run_folder "$shared" "$prefix" || fail 125 "cannot make $prefix from $dir"
    export WINEPREFIX=$prefix
    # One wineserver for the whole command, started before it: Wine's own
    # server ends as soon as its last client has gone, and a client that
    # connects while it ends fails. -p30 keeps it alive between clients
    # until this script stops it, and lets it end on its own 30 s after a
    # killed command.
    "$wineserver" -p30 || fail 125 "cannot start the wineserver"
    # Wine's own services start with the first program; a failure here is
    # Wine's, not the command's.
    "${wine[@]}" cmd /c exit 0 >"$prefix/.start.log" 2>&1 </dev/null \
      || { cat "$prefix/.start.log" >&2; fail 125 "Wine cannot start a program in $prefix"; }
    status=0
    TMPDIR=$command_tmpdir "$@" env -u TMPDIR "${wine_env[@]}" WINEPREFIX="$prefix" "${wine[@]}" \
      || status=$?
    exit "$status"
    ;;
  check)
    (($# == 0)) || fail 2 "$usage"
    [[ -f $record ]] || fail 125 "no record $record of the prefix $dir"
    made=$(tail -n +2 "$record") || fail 125 "cannot read $record"
    now=$(record_of "$dir") || fail 125 "cannot read what $dir holds"
    [[ $now == "$made" ]] && exit 0
    echo "wine.sh: $dir is not what was made ($record): a run has written into it. What differs (< as made, > now):" >&2
    diff <(printf '%s\n' "$made") <(printf '%s\n' "$now") >&2 || true
    rm -f "$record"
    echo "wine.sh: $record removed: the next build makes the prefix anew" >&2
    exit 1
    ;;
  *) fail 2 "$usage" ;;
esac
