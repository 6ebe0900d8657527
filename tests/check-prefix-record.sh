#!/usr/bin/env bash
# Checks that `wine.sh ARCH check` notices each way in which a run could
# change the shared Wine prefix, and passes the prefix as it was made: each
# case changes a copy of the made prefix one way, and the check of the
# copy against a copy of the record must fail, name the changed path and
# remove the record, or, for the untouched copy, pass and keep it.
#
# usage: tests/check-prefix-record.sh win32|win64 DIR
#   DIR: the prefix that the build made (tests/windows.cmake), beside its
#   record DIR.record
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=harness.sh
source "$(dirname "$0")/harness.sh"

(($# == 2)) || cannot "usage: tests/check-prefix-record.sh win32|win64 DIR"
arch=$1 made=$2
[[ -f $made.record ]] || cannot "no $made.record: build the tests first"
ini=drive_c/windows/win.ini dll=drive_c/windows/system32/kernel32.dll
[[ -f $made/$ini && -L $made/$dll ]] || cannot "$made has no file $ini and no symlink $dll"
scratch "${TMPDIR:-/tmp}"

# The made prefix's files are read-only, and so are the copy's: a change
# to a file makes it writable, and read-only again unless the change is
# its permissions. NAME|CHANGED PATH|SHELL COMMAND, run in the copy.
cases=(
  "untouched||:"
  "a file's bytes, its size kept|$ini|chmod u+w $ini; printf X | dd of=$ini conv=notrunc status=none; chmod a-w $ini"
  "a file written longer|system.reg|chmod u+w system.reg; echo >>system.reg; chmod a-w system.reg"
  "a file added|drive_c/windows/added.txt|: >drive_c/windows/added.txt"
  "a folder added|drive_c/windows/added|mkdir drive_c/windows/added"
  "a file removed|$ini|rm -f $ini"
  "a symlink's target|$dll|ln -sfn /dev/null $dll"
  "a symlink replaced by a copy of its file|$dll|cp --remove-destination $dll $dll.copy; mv $dll.copy $dll; chmod a-w $dll"
  "a file's permissions|$ini|chmod u+w $ini"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name changed command <<<"$case"
  copy=$work/prefix
  cp -a "$made" "$copy"
  cp "$made.record" "$copy.record"
  (cd "$copy" && eval "$command") || cannot "$name: cannot change the copy"
  status=0
  bash tests/wine.sh "$arch" check "$copy" 2>"$work/said" || status=$?
  if [[ -z $changed ]]; then
    if ((status == 0)) && [[ -f $copy.record ]]; then
      pass "$name: the check passes and keeps the record"
    else
      fail "$name: the check ended with status $status; it said: $(<"$work/said")"
    fi
  elif ((status == 1)) && [[ ! -f $copy.record ]] && grep -qF "./$changed " "$work/said"; then
    pass "$name: the check fails, names ./$changed and removes the record"
  else
    fail "$name: the check ended with status $status, the record $([[ -f $copy.record ]] && echo kept || echo removed); it said: $(<"$work/said")"
  fi
  rm -rf "$copy" "$copy.record"
done
verdict
