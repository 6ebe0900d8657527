#!/usr/bin/env bash
# Checks what packaging/release.sh refuses and what it lets through, each
# case in a small project of its own made in a temporary folder: a git
# repository with the project's cmake/version.cmake set to version 2.0.0 and
# to this machine's Debian release, a CHANGELOG.md whose first section is
# that release's, the script and what it sources, and a stand-in for the
# test command that only says that it ran; one commit. Each case changes one
# thing in it, runs the script, and expects its exit status, words of its
# message on standard error, and whether it ran the test command.
#
# usage: tests/check-release-script.sh
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/release-script.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Only the settings that a case gives its own repository count.
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=Maker GIT_AUTHOR_EMAIL=maker@example.org
export GIT_COMMITTER_NAME=Maker GIT_COMMITTER_EMAIL=maker@example.org
ran="the test command ran"
# The cases' release files are made on this machine's Debian release.
# shellcheck source-path=SCRIPTDIR/..
source packaging/build-facts.sh
this_debian=$(debian_release)
[[ -n $this_debian ]] || { echo "check-release-script.sh: this machine runs no numbered Debian release" >&2; exit 1; }

# For the cases' changes, run in the project's folder.
commit() {
  git add --all
  git commit --quiet --message "${1:-change}"
}
# set_in_version NAME VALUE: set(NAME VALUE) in cmake/version.cmake; fails
# when that file has no line that sets NAME.
set_in_version() {
  grep -q "^set($1 [^)]*)\$" cmake/version.cmake &&
    sed -i "s/^set($1 [^)]*)\$/set($1 $2)/" cmake/version.cmake
}
# stand_in LINE...: the test command's stand-in, with these lines of bash
# after the one that says it ran, committed.
stand_in() {
  printf '%s\n' '#!/usr/bin/env bash' "echo '$ran'" "$@" >tests/run-all.sh
  commit "stand-in"
}

# The cases: name, change (bash, run in the project's folder), the
# script's arguments, the exit status expected, words expected on standard
# error (none: no check), whether the test command runs (yes or no).
cases=(
  'committed, checked only' ':'
  '--check' 0 '' no
  'committed, made' ':'
  '' 0 '' yes
  'the right tag, to be made' ':'
  '--check v2.0.0' 0 '' no
  'the right tag, on this commit' 'git tag v2.0.0'
  'v2.0.0' 0 '' yes
  'a file that git ignores' 'mkdir build && touch build/file'
  '--check' 0 '' no
  'a tracked file changed' 'echo more >>CHANGELOG.md'
  '--check' 1 'CHANGELOG.md' no
  'a change staged, not committed' 'echo more >>CHANGELOG.md && git add CHANGELOG.md'
  '--check' 1 'CHANGELOG.md' no
  'an untracked file' 'touch notes.txt'
  '--check' 1 'notes.txt' no
  'an untracked file, git set to hide them' 'git config status.showUntrackedFiles no && touch notes.txt'
  '--check' 1 'notes.txt' no
  'an untracked file, before the test command' 'touch notes.txt'
  '' 1 'notes.txt' no
  'no heading for the version' "sed -i '/^## 2.0.0\$/d' CHANGELOG.md && commit"
  '--check' 1 '"## 2.0.0"' no
  'only "## Unreleased"' "printf '# Changes\n\n## Unreleased\n\nMore.\n' >CHANGELOG.md && commit"
  '--check' 1 '"## Unreleased"' no
  'changes under "## Unreleased"' "sed -i 's/^## 2.0.0\$/## Unreleased\n\nMore.\n\n&/' CHANGELOG.md && commit"
  '--check' 1 'turn that heading into "## 2.0.0"' no
  'an empty "## Unreleased"' "sed -i 's/^## 2.0.0\$/## Unreleased\n\n&/' CHANGELOG.md && commit"
  '--check' 1 '"## Unreleased"' no
  'the heading of the version before' "set_in_version program_version 2.1.0 && commit"
  '--check' 1 '"## 2.1.0"' no
  'the heading of a pre-release' "sed -i 's/^## 2.0.0\$/## 2.0.0-rc1/' CHANGELOG.md && commit"
  '--check' 1 '"## 2.0.0"' no
  'no version in cmake/version.cmake' "set_in_version program_version '' && commit"
  '--check' 1 'no version X.Y.Z' no
  'another Debian release' "set_in_version debian_releases 99 && set_in_version release_debian 99 && commit"
  '--check' 1 "this machine runs Debian $this_debian; the release files are made on Debian 99" no
  'the tag of another version' ':'
  '--check v2.1.0' 1 'v2.0.0' no
  'the tag without its v' ':'
  '--check 2.0.0' 1 'v2.0.0' no
  'the tag of another version, before the test command' ':'
  'v1.0.0' 1 'v2.0.0' no
  'the right tag, on another commit' 'git tag v2.0.0 && git commit --quiet --allow-empty --message later'
  '--check v2.0.0' 1 'another commit' no
  'the test command fails' 'stand_in "exit 1"'
  '' 1 'test command failed' yes
  'a file changed during the test command' 'stand_in "echo more >>CHANGELOG.md"'
  '' 1 'CHANGELOG.md' yes
  'a commit during the test command' 'stand_in "git commit --quiet --allow-empty --message later"'
  '' 1 'another commit' yes
  'an unknown option' ':'
  '--fast' 2 'usage' no
  'two tags' ':'
  'v2.0.0 v2.0.0' 2 'usage' no
)

# The project as it is before a case's change, made once; each case
# changes a copy of it.
base=$work/base
mkdir -p "$base/packaging" "$base/tests" "$base/cmake"
cp packaging/release.sh packaging/build-facts.sh "$base/packaging/"
cp cmake/version.cmake "$base/cmake/"
printf '%s\n' '# Changes' '' '## 2.0.0' '' 'The first release.' >"$base/CHANGELOG.md"
echo /build/ >"$base/.gitignore"
(cd "$base" && set_in_version program_version 2.0.0 && set_in_version debian_releases "$this_debian" &&
  set_in_version release_debian "$this_debian" && git init --quiet && stand_in :)

failures=0
for ((i = 0; i < ${#cases[@]}; i += 6)); do
  name=${cases[i]} change=${cases[i + 1]} arguments=${cases[i + 2]}
  status=${cases[i + 3]} words=${cases[i + 4]} runs=${cases[i + 5]}
  project=$work/$((i / 6))
  cp -a "$base" "$project"
  if ! (cd "$project" && eval "$change"); then
    echo "FAIL $name: its change failed"
    failures=$((failures + 1))
    continue
  fi
  read -ra argv <<<"$arguments"
  got=0
  bash "$project/packaging/release.sh" "${argv[@]}" >"$project.out" 2>"$project.err" || got=$?

  problems=()
  ((got == status)) || problems+=("exit status $got, expected $status")
  if [[ -n $words ]] && ! grep -q -F -- "$words" "$project.err"; then
    problems+=("no \"$words\" on standard error")
  fi
  if grep -q -x -F "$ran" "$project.out"; then
    [[ $runs == yes ]] || problems+=("it ran the test command")
  else
    [[ $runs == no ]] || problems+=("it did not run the test command")
  fi
  if ((${#problems[@]})); then
    echo "FAIL $name (release.sh${arguments:+ $arguments}): $(printf '%s; ' "${problems[@]}")standard error:"
    sed 's/^/    /' "$project.err"
    failures=$((failures + 1))
  else
    echo "ok   $name (release.sh${arguments:+ $arguments}): status $got"
  fi
done
exit $((failures > 0))
