# The program's version, and the version that files built from these
# sources carry. Included, it sets:
# - program_version, X.Y.Z: the release that these sources are, or lead to
#   (set here; docs/releasing.md); project() takes it;
# - files_version: X.Y.Z when CHANGELOG.md's first section is "## X.Y.Z",
#   as the sources are then that release; otherwise X.Y.Z-dev, which no
#   release carries;
# - changes_heading: the section of CHANGELOG.md that the release notes
#   take, "## X.Y.Z" or "## Unreleased";
# - last_release: the newest release that CHANGELOG.md names before
#   program_version, X.Y.Z, or nothing;
# - debian_releases: the Debian releases, by number, on which the README's
#   commands work (set here); CI proves each (.ci/run);
# - release_debian: the one of them that makes the release files (set here;
#   docs/releasing.md says why); packaging/release.sh refuses another, and
#   the toolchain file names it;
# - what it reads of CHANGELOG.md (below).
# It is the one reader of CHANGELOG.md, and a build configures again when
# CHANGELOG.md changes. `cmake -P cmake/version.cmake` prints, one a line,
# program_version, files_version, debian_releases separated by spaces,
# release_debian and changelog_unreleased (packaging/build-facts.sh).
set(program_version 1.4.0)
set(debian_releases 12 13)
set(release_debian 12)
list(FIND debian_releases "${release_debian}" index)
if(index EQUAL -1)
  message(FATAL_ERROR "cmake/version.cmake: release_debian, ${release_debian}, is not one of"
    " debian_releases, ${debian_releases}")
endif()

set(changelog ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md)
set(first_section "")
if(EXISTS ${changelog})
  file(STRINGS ${changelog} headings REGEX "^## ")
  if(headings)
    list(GET headings 0 first_section)
  endif()
endif()
if(first_section STREQUAL "## ${program_version}")
  set(files_version ${program_version})
else()
  set(files_version ${program_version}-dev)
endif()
set(last_release "")
foreach(heading IN LISTS headings)
  if(heading MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+)$" AND NOT CMAKE_MATCH_1 STREQUAL program_version)
    set(last_release ${CMAKE_MATCH_1})
    break()
  endif()
endforeach()
set(changes_heading "## Unreleased")
if(files_version STREQUAL program_version)
  set(changes_heading "## ${program_version}")
endif()

# changelog_unreleased: YES when CHANGELOG.md has a section "## Unreleased".
# changes: the text of the section changes_heading, without the blank lines
# around it; changes_found: YES when that section is there.
set(changelog_unreleased NO)
set(changes_found NO)
set(changes "")
if(EXISTS ${changelog})
  list(FIND headings "## Unreleased" index)
  if(NOT index EQUAL -1)
    set(changelog_unreleased YES)
  endif()
  file(READ ${changelog} changelog_text)
  string(FIND "\n${changelog_text}\n" "\n${changes_heading}\n" start)
  if(NOT start EQUAL -1)
    set(changes_found YES)
    string(LENGTH "${changes_heading}\n" length)
    math(EXPR start "${start} + ${length}")
    string(SUBSTRING "${changelog_text}\n" ${start} -1 changes)
    string(FIND "\n${changes}" "\n## " end)
    if(NOT end EQUAL -1)
      string(SUBSTRING "${changes}" 0 ${end} changes)
    endif()
    string(REGEX REPLACE "^\n+" "" changes "${changes}")
    string(REGEX REPLACE "\n+$" "" changes "${changes}")
  endif()
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  list(JOIN debian_releases " " releases)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo
    "${program_version}\n${files_version}\n${releases}\n${release_debian}\n${changelog_unreleased}")
elseif(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
endif()
