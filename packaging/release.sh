#!/usr/bin/env bash
# Makes the files of a release from the commit checked out. First it
# refuses, with status 1 and what to do, when:
#   - no commit is checked out, or cmake/version.cmake gives no version;
#   - the working tree differs from the commit, untracked files that git
#     does not ignore included: the files must come from exactly what the
#     commit holds;
#   - CHANGELOG.md has a section "## Unreleased", or its first section is
#     not "## X.Y.Z" for the version X.Y.Z of cmake/version.cmake: the
#     sources are then not that release, and their files would carry
#     X.Y.Z-dev;
#   - this machine does not run the Debian release that makes the release
#     files (release_debian in cmake/version.cmake);
#   - a TAG is given and is not vX.Y.Z, or exists and names another commit.
#     Only the TAG given is checked, not the tags that the commit has.
# Then it runs the test command, tests/run-all.sh, which builds and tests
# every build, collects the release files and notes (packaging/dist.sh),
# checks them against what was tested, and builds them again elsewhere to
# compare. Afterwards the commit checked out and the working tree must be
# as they were. What comes before and after: docs/releasing.md.
#
# usage: packaging/release.sh [--check] [TAG]
#   TAG      the release's tag, vX.Y.Z, made already or to be made
#   --check  the refusals only: runs and makes nothing
# A usage error ends it with status 2.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR/..
source packaging/build-facts.sh

usage() {
  echo "usage: packaging/release.sh [--check] [TAG]" >&2
  exit 2
}
check_only=0
tag=""
for argument; do
  case $argument in
    --check) check_only=1 ;;
    -* | "") usage ;;
    *) [[ -z $tag ]] || usage; tag=$argument ;;
  esac
done

refuse() {
  echo "release.sh: $*" >&2
  exit 1
}

# check_committed: refuses a working tree that differs from the commit.
check_committed() {
  local changes
  changes=$(git status --porcelain --untracked-files=normal) ||
    refuse "git cannot read the working tree: run this in a clone of the repository"
  if [[ -n $changes ]]; then
    refuse "changes that are not committed (commit them, or put them away with" \
      "git stash --include-untracked, then run this again):"$'\n'"$changes"
  fi
}

git rev-parse --verify --quiet HEAD >/dev/null ||
  refuse "no commit checked out: run this in a clone of the repository, at the release's commit"
check_committed
if ! read_versions || [[ ! $program_version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  refuse "cmake/version.cmake gives no version X.Y.Z: set program_version there" \
    "(docs/releasing.md), commit, and run this again"
fi
version=$program_version
if [[ $changelog_unreleased == YES ]]; then
  refuse "CHANGELOG.md holds a section \"## Unreleased\": to release its changes as" \
    "$version, turn that heading into \"## $version\" (docs/releasing.md), commit, and run" \
    "this again"
fi
if [[ $files_version != "$version" ]]; then
  refuse "CHANGELOG.md's first section is not \"## $version\", for the version in" \
    "cmake/version.cmake: head the release's changes with it (docs/releasing.md), commit," \
    "and run this again"
fi
this_debian=$(debian_release)
if [[ $this_debian != "$release_debian" ]]; then
  running="no numbered Debian release"
  [[ -z $this_debian ]] || running="Debian $this_debian"
  refuse "this machine runs $running; the release files are made on Debian $release_debian" \
    "(cmake/version.cmake, docs/releasing.md): run this on Debian $release_debian"
fi
if [[ -n $tag ]]; then
  if [[ $tag != "v$version" ]]; then
    refuse "the tag $tag is not v$version, the tag of the version in cmake/version.cmake:" \
      "give v$version, or set the version that the tag names in cmake/version.cmake and" \
      "CHANGELOG.md and commit"
  fi
  if tagged=$(git rev-parse --verify --quiet "refs/tags/$tag^{commit}"); then
    [[ $tagged == "$(git rev-parse HEAD)" ]] ||
      refuse "the tag $tag names another commit, $tagged: check out $tag" \
        "(git checkout $tag), or move the tag if that commit was never published"
  fi
fi
if ((check_only)); then
  echo "release.sh: the commit checked out can be released as $version${tag:+ ($tag)}"
  exit 0
fi

head=$(git rev-parse HEAD)
bash tests/run-all.sh || refuse "the test command failed (its output above says where): no release"
[[ $(git rev-parse HEAD) == "$head" ]] ||
  refuse "another commit was checked out while the files were made: run this again"
check_committed
echo "release.sh: the release files of $version are in build/dist/, the release notes" \
  "in build/release-notes.md; to publish them: docs/releasing.md"
