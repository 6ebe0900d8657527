#!/usr/bin/env bash
# Checks what packaging/release.sh refuses and what it lets through. Each
# case runs in a small project of its own in a temporary folder: a git
# repository with one commit, holding the script and what it sources, the
# project's cmake/version.cmake set to version 2.0.0 and to this machine's
# Debian release, a CHANGELOG.md whose first section is 2.0.0's, and a
# stand-in for the test command that only says that it ran. A case changes
# one thing, runs the script, and checks its exit status, words of its
# message on standard error, and whether it ran the test command.
#
# usage: tests/check-release-script.sh
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=harness.sh
source "$(dirname "$0")/harness.sh"
# In build/, not TMPDIR: the small projects run cmake -P scripts, which
# CMake cannot run in a path with ";" or a backslash, and build/'s path is
# one that the configure has taken.
mkdir -p build
scratch "$PWD/build"
# Git reads no user or system settings: only what a case sets counts.
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=Maker GIT_AUTHOR_EMAIL=maker@example.org
export GIT_COMMITTER_NAME=Maker GIT_COMMITTER_EMAIL=maker@example.org
ran="the test command ran"
# release.sh refuses to run on another Debian release than the one that the
# release files are made on, so the cases name this machine's.
# shellcheck source-path=SCRIPTDIR/..
source packaging/build-facts.sh
this_debian=$(debian_release)
[[ -n $this_debian ]] || cannot "this machine runs no numbered Debian release"

# commit [MESSAGE]: commits every change; run in the project's folder.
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

# The project before a case's change, made once; each case changes a copy.
base=$work/base
mkdir -p "$base/packaging" "$base/tests" "$base/cmake"
cp packaging/release.sh packaging/build-facts.sh "$base/packaging/"
cp cmake/version.cmake "$base/cmake/"
printf '%s\n' '# Changes' '' '## 2.0.0' '' 'The first release.' >"$base/CHANGELOG.md"
echo /build/ >"$base/.gitignore"
(cd "$base" && set_in_version program_version 2.0.0 && set_in_version debian_releases "$this_debian" &&
  set_in_version release_debian "$this_debian" && git init --quiet && stand_in :)

# release_case NAME CHANGE ARGUMENTS STATUS WORDS RUNS: runs one case. CHANGE
# is bash, run in a copy of the project's folder; ARGUMENTS are the script's;
# STATUS is the exit status expected; WORDS are expected on standard error
# (empty: not checked); RUNS is whether the test command runs (yes or no).
release_case() {
  local name=$1 change=$2 arguments=$3 status=$4 words=$5 runs=$6 project got argv problems
  project=$work/$((++case_number))
  cp -a "$base" "$project"
  if ! (cd "$project" && eval "$change"); then
    fail "$name: its change failed"
    return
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
    fail "$name (release.sh${arguments:+ $arguments}): $(printf '%s; ' "${problems[@]}")standard error:"
    sed 's/^/    /' "$project.err"
  else
    pass "$name (release.sh${arguments:+ $arguments}): status $got"
  fi
}
case_number=0

release_case 'committed, checked only' ':' \
  '--check' 0 '' no
release_case 'committed, made' ':' \
  '' 0 '' yes
release_case 'the right tag, to be made' ':' \
  '--check v2.0.0' 0 '' no
release_case 'the right tag, on this commit' 'git tag v2.0.0' \
  'v2.0.0' 0 '' yes
release_case 'a file that git ignores' 'mkdir build && touch build/file' \
  '--check' 0 '' no
release_case 'a tracked file changed' 'echo more >>CHANGELOG.md' \
  '--check' 1 'CHANGELOG.md' no
release_case 'a change staged, not committed' 'echo more >>CHANGELOG.md && git add CHANGELOG.md' \
  '--check' 1 'CHANGELOG.md' no
release_case 'an untracked file' 'touch notes.txt' \
  '--check' 1 'notes.txt' no
release_case 'an untracked file, git set to hide them' 'git config status.showUntrackedFiles no && touch notes.txt' \
  '--check' 1 'notes.txt' no
release_case 'an untracked file, before the test command' 'touch notes.txt' \
  '' 1 'notes.txt' no
release_case 'no heading for the version' "sed -i '/^## 2.0.0\$/d' CHANGELOG.md && commit" \
  '--check' 1 '"## 2.0.0"' no
release_case 'only "## Unreleased"' "printf '# Changes\n\n## Unreleased\n\nMore.\n' >CHANGELOG.md && commit" \
  '--check' 1 '"## Unreleased"' no
release_case 'changes under "## Unreleased"' "sed -i 's/^## 2.0.0\$/## Unreleased\n\nMore.\n\n&/' CHANGELOG.md && commit" \
  '--check' 1 'turn that heading into "## 2.0.0"' no
release_case 'an empty "## Unreleased"' "sed -i 's/^## 2.0.0\$/## Unreleased\n\n&/' CHANGELOG.md && commit" \
  '--check' 1 '"## Unreleased"' no
release_case 'the heading of the version before' "set_in_version program_version 2.1.0 && commit" \
  '--check' 1 '"## 2.1.0"' no
release_case 'the heading of a pre-release' "sed -i 's/^## 2.0.0\$/## 2.0.0-rc1/' CHANGELOG.md && commit" \
  '--check' 1 '"## 2.0.0"' no
release_case 'no version in cmake/version.cmake' "set_in_version program_version '' && commit" \
  '--check' 1 'no version X.Y.Z' no
release_case 'another Debian release' "set_in_version debian_releases 99 && set_in_version release_debian 99 && commit" \
  '--check' 1 "this machine runs Debian $this_debian; the release files are made on Debian 99" no
release_case 'the tag of another version' ':' \
  '--check v2.1.0' 1 'v2.0.0' no
release_case 'the tag without its v' ':' \
  '--check 2.0.0' 1 'v2.0.0' no
release_case 'the tag of another version, before the test command' ':' \
  'v1.0.0' 1 'v2.0.0' no
release_case 'the right tag, on another commit' 'git tag v2.0.0 && git commit --quiet --allow-empty --message later' \
  '--check v2.0.0' 1 'another commit' no
release_case 'the test command fails' 'stand_in "exit 1"' \
  '' 1 'test command failed' yes
release_case 'a file changed during the test command' 'stand_in "echo more >>CHANGELOG.md"' \
  '' 1 'CHANGELOG.md' yes
release_case 'a commit during the test command' 'stand_in "git commit --quiet --allow-empty --message later"' \
  '' 1 'another commit' yes
release_case 'an unknown option' ':' \
  '--fast' 2 'usage' no
release_case 'two tags' ':' \
  'v2.0.0 v2.0.0' 2 'usage' no
verdict
