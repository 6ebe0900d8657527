#!/usr/bin/env bash
# Runs a command and passes only when it ends with the exit status given:
# for a command that must fail in one known way, such as the case table with
# a deliberately faulty build (--faulty), whose status 3 must come back
# through every runner in between unchanged.
#
# usage: expect-status.sh STATUS -- COMMAND [ARG]...
set -uo pipefail

if ! [[ ${1:-} =~ ^[0-9]+$ && ${2:-} == -- && $# -ge 3 ]]; then
  echo "usage: expect-status.sh STATUS -- COMMAND [ARG]..." >&2
  exit 2
fi
expected=$1
shift 2
command="${*:1:2}"
"$@"
status=$?
if ((status == expected)); then
  echo "expect-status.sh: $command … ended with exit status $status, as it must"
  exit 0
fi
echo "expect-status.sh: $command … ended with exit status $status; expected $expected" >&2
exit 1
