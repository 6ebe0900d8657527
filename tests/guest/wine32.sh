#!/usr/bin/env bash
# A 32-bit Wine prefix kept as a tar, made once and unpacked for each run.
# Needs wine32:i386, so run it through i386.sh.
#
# usage: wine32.sh prefix TAR
#          makes a fresh prefix (WINEARCH=win32) and packs it into TAR, its
#          copies of Wine's own DLLs replaced by links to them (13 MB, not
#          600 MB). TAR.stamp names the wine32 version it was made with;
#          while that matches, does nothing. In the guest, TAR's folder must
#          be given to i386.sh as --writable, or TAR goes with the guest.
#        wine32.sh run TAR [--prefix DIR] -- COMMAND [ARG]...
#          unpacks TAR into DIR (default: a temporary folder; DIR must not
#          exist unless an earlier run left it), runs COMMAND with
#          WINEPREFIX=DIR and WINEDEBUG=-all, ends the prefix's wineserver,
#          removes DIR and exits with COMMAND's status (125: not set up).
#          A command that does not hand its environment on to wine (the
#          harness gives each case an environment of its own) must name the
#          prefix itself: give --prefix DIR, and as its wine
#            env WINEPREFIX=DIR WINEDEBUG=-all /usr/lib/wine/wine
# Example, from a build folder (T=$PWD/wine32-prefix.tar, P=$PWD/wine32-prefix):
#   bash i386.sh --writable "$PWD" -- bash wine32.sh prefix "$T"
#   bash i386.sh -- bash wine32.sh run "$T" --prefix "$P" -- HARNESS --program "$PWD/test.exe" \
#     --windows ... --emulator env WINEPREFIX="$P" WINEDEBUG=-all /usr/lib/wine/wine
set -euo pipefail

wine=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver
usage="usage: wine32.sh prefix TAR | wine32.sh run TAR [--prefix DIR] -- COMMAND [ARG]..."
(($# >= 2)) || { echo "$usage" >&2; exit 2; }
mode=$1
tar=$2
shift 2
[[ $(dpkg-query -W -f='${db:Status-Status}' wine32:i386 2>/dev/null) == installed ]] \
  || { echo "wine32.sh: wine32:i386 is not installed" >&2; exit 125; }
version=$(dpkg-query -W -f='${Version}' wine32:i386)
export WINEDEBUG=-all
# Run directly, Wine would otherwise add menu entries and file associations
# to the user's desktop, and ask to install Mono and Gecko where it can show
# a window; the program needs neither.
export WINEDLLOVERRIDES='winemenubuilder.exe,mscoree,mshtml=d'
unset DISPLAY WAYLAND_DISPLAY
trap 'exit 130' INT
trap 'exit 143' TERM

stop_wineserver() {
  WINEPREFIX=$1 "$wineserver" -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 "$wineserver" -w >/dev/null 2>&1 || true
}

case $mode in
  prefix)
    (($# == 0)) || { echo "$usage" >&2; exit 2; }
    stamp="wine32:i386 $version
wine32.sh $(sha256sum "$0" | cut -d' ' -f1)"
    if [[ -f $tar && -f $tar.stamp && $(<"$tar.stamp") == "$stamp" ]]; then
      echo "wine32.sh: $tar is up to date (wine32 $version)" >&2
      exit 0
    fi
    work=$(mktemp -d "${TMPDIR:-/tmp}/wine32-prefix.XXXXXX")
    trap 'stop_wineserver "$work/prefix"; rm -rf "$work"' EXIT
    WINEARCH=win32 WINEPREFIX=$work/prefix "$wine" wineboot -i >"$work/wineboot.log" 2>&1 \
      || { cat "$work/wineboot.log" >&2; echo "wine32.sh: wineboot failed" >&2; exit 1; }
    stop_wineserver "$work/prefix"
    # Wine installs its own PE DLLs and programs as copies; identical ones
    # become links to the installed files. In few processes: under software
    # emulation each start costs a twentieth of a second.
    dlls=$(dirname "$(dpkg -L libwine:i386 | grep '/i386-windows/kernel32.dll$')")
    [[ $dlls == /* ]] || { echo "wine32.sh: libwine:i386 has no i386-windows/kernel32.dll" >&2; exit 1; }
    declare -A links=()
    while IFS= read -r f; do
      links[${f%/*}]+="$dlls/${f##*/}"$'\n'
    done < <(find "$work/prefix/drive_c" -type f -print0 \
      | xargs -0 diff -qs --to-file="$dlls" 2>/dev/null \
      | sed -n "s|^Files \(.*\) and $dlls/[^/]* are identical\$|\1|p")
    for d in "${!links[@]}"; do
      mapfile -t targets <<<"${links[$d]%$'\n'}"
      ln -sf -t "$d" "${targets[@]}"
    done
    rm -f "$tar.stamp"
    tar -C "$work" -cf "$tar.tmp" prefix
    mv -f "$tar.tmp" "$tar"
    printf '%s\n' "$stamp" >"$tar.stamp"
    echo "wine32.sh: made $tar (wine32 $version, $(du -h "$tar" | cut -f1))" >&2
    ;;
  run)
    prefix=
    if [[ ${1:-} == --prefix ]]; then
      (($# >= 2)) || { echo "$usage" >&2; exit 2; }
      prefix=$2
      shift 2
    fi
    [[ ${1:-} == -- && $# -ge 2 ]] || { echo "$usage" >&2; exit 2; }
    shift
    [[ -f $tar ]] || { echo "wine32.sh: no prefix $tar (make it with: wine32.sh prefix $tar)" >&2; exit 125; }
    if [[ -n $prefix ]]; then
      # One left behind by a run that was killed is marked as ours.
      [[ -f $prefix/.wine32.sh ]] && rm -rf "$prefix"
      mkdir "$prefix" || { echo "wine32.sh: cannot make $prefix (it must not exist)" >&2; exit 125; }
      : >"$prefix/.wine32.sh"
      prefix=$(cd "$prefix" && pwd)
      trap 'stop_wineserver "$prefix"; rm -rf "$prefix"' EXIT
    else
      work=$(mktemp -d "${TMPDIR:-/tmp}/wine32-run.XXXXXX")
      prefix=$work/prefix
      mkdir "$prefix"
      trap 'stop_wineserver "$prefix"; rm -rf "$work"' EXIT
    fi
    tar -C "$prefix" --strip-components=1 --no-same-owner -xf "$tar" \
      || { echo "wine32.sh: cannot unpack $tar" >&2; exit 125; }
    # One wineserver for the whole command (the packaged one ends as soon as
    # its last client does; this one waits 30 s, so that one killed with the
    # command still ends), and Wine's own services started before it.
    WINEPREFIX=$prefix "$wineserver" -p30 || { echo "wine32.sh: cannot start wineserver" >&2; exit 125; }
    WINEPREFIX=$prefix "$wine" cmd /c exit 0 >/dev/null 2>&1 </dev/null || true
    status=0
    WINEPREFIX=$prefix "$@" || status=$?
    exit "$status"
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
