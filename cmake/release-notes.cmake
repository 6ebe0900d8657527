# Writes the release page's text, in Markdown: the downloads, which file
# fits which computer and how to check one (cmake/downloads.cmake), then the
# version's changes, the section of CHANGELOG.md that cmake/version.cmake
# picks: the release's own, or "## Unreleased".
#
# cmake -DVERSION=X.Y.Z "-DFILES=NAME;..." -DTOOLCHAIN=NAME -DOUTPUT=FILE
#       -P cmake/release-notes.cmake
#   VERSION: the files' version; FILES: the archives collected for the
#   release, which must be the downloads of cmake/downloads.cmake;
#   TOOLCHAIN: the toolchain file's name; OUTPUT: the file to write.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/downloads.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)

foreach(parameter IN ITEMS VERSION FILES TOOLCHAIN OUTPUT)
  if(NOT DEFINED ${parameter})
    message(FATAL_ERROR "release-notes.cmake: no -D${parameter}")
  endif()
endforeach()

# For each download: its name, its row of which file fits, and the commands
# that check it.
set(expected "")
set(linux_rows "")
set(windows_rows "")
set(linux_checks "")
set(windows_cmd "")
set(windows_powershell "")
foreach(download IN LISTS downloads)
  download_file(file ${download} "${VERSION}")
  list(APPEND expected "${file}")
  if(download MATCHES "^linux-")
    string(APPEND linux_rows
      "| ${download_${download}_uname} | ${download_${download}_dpkg} | `${file}` |\n")
    string(REPLACE "@FILE@" "${file}" check "${check_linux}")
    string(APPEND linux_checks "${check}\n")
  else()
    string(APPEND windows_rows "| ${download_${download}_system_type} | `${file}` |\n")
    string(REPLACE "@FILE@" "${file}" check "${check_windows_cmd}")
    string(APPEND windows_cmd "${check}\n")
    string(REPLACE "@FILE@" "${file}" check "${check_windows_powershell}")
    string(APPEND windows_powershell "${check}\n")
  endif()
endforeach()

set(collected ${FILES})
list(SORT expected)
list(SORT collected)
if(NOT collected STREQUAL expected)
  list(JOIN expected " " expected)
  list(JOIN collected " " collected)
  message(FATAL_ERROR "cmake/downloads.cmake names ${expected}; the release holds ${collected}")
endif()

downloads_table(table "${VERSION}")
string(CONCAT notes "test writes the digit 6 to its standard output and ends with status\n"
  "0: run, it shows that a computer runs a program built for it. Each\n"
  "archive holds it, its LICENSE and a README.txt, which says how to run\n"
  "it and what it reports on that system.\n")
if(VERSION MATCHES "-dev$")
  if(last_release)
    set(last "; the last release is ${last_release}")
  else()
    set(last "")
  endif()
  string(APPEND notes "\nThese files are not a release: they are made from sources on their way\n"
    "to ${program_version}${last}.\n")
endif()
string(APPEND notes "\n## Downloads\n\n${table}\n")
string(APPEND notes "`SHA256SUMS` holds the SHA-256 checksum of every file;\n"
  "`${TOOLCHAIN}` names the Debian packages that made each\n"
  "download, for building it again and comparing.\n")

string(APPEND notes "\n## Which file is mine\n\n"
  "On Linux, `uname -m` names the kind of processor, and on Debian and the\n"
  "systems made from it `dpkg --print-architecture` the kind of system;\n"
  "where the two differ (a 64-bit kernel under a 32-bit system), `uname -m`\n"
  "decides:\n\n"
  "| `uname -m` | `dpkg --print-architecture` | file |\n|---|---|---|\n${linux_rows}")
string(APPEND notes "\nOn Windows, the \"System type\" under Settings, System, About (on Windows\n"
  "8.1 and earlier, Control Panel, System; on Windows XP, whose Control\n"
  "Panel, System says \"x64 Edition\" for a 64-bit Windows and nothing of\n"
  "the kind for a 32-bit one):\n\n| System type | file |\n|---|---|\n${windows_rows}")

string(APPEND notes "\n## Checking a download\n\n"
  "A matching checksum shows that a file arrived whole and is the one that\n"
  "the release lists. It does not show who made it: nothing in the release\n"
  "is signed.\n\n"
  "On Linux, go to the folder that holds the download and `SHA256SUMS`\n"
  "(`cd ~/Downloads`, most often) and run the line for that download; it\n"
  "works with the sha256sum of GNU coreutils and with BusyBox's, and prints\n"
  "the file's name and `OK` for a good one, `FAILED` for a damaged one:\n\n"
  "```sh\n${linux_checks}```\n\n"
  "A browser that finds a file of the same name saves the download as\n"
  "`NAME (1).tar.gz` or `NAME(1).tar.gz`: give it its name back with `mv`\n"
  "before checking and unpacking it.\n\n"
  "On Windows, in the folder that holds the zip and `SHA256SUMS`, run the\n"
  "line for that zip in a Command Prompt (Windows 7 or later):\n\n"
  "```bat\n${windows_cmd}```\n\n"
  "or in PowerShell (version 4 or later):\n\n"
  "```powershell\n${windows_powershell}```\n\n"
  "The hash printed must equal, ignoring case and spaces, the one on the\n"
  "zip's line in `SHA256SUMS` (`type SHA256SUMS` shows them). Windows Vista\n"
  "and XP have neither command: check the zip on a later Windows, or on\n"
  "Linux with sha256sum.\n")

if(changes STREQUAL "" AND changes_found AND changes_heading STREQUAL "## Unreleased")
  # Just after a release: no changes yet.
  set(changes "CHANGELOG.md lists no changes since the last release yet.")
elseif(changes STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no section \"${changes_heading}\", or an empty one,"
    " for the release notes of ${VERSION}")
endif()
string(APPEND notes "\n## Changes in ${VERSION}\n\n${changes}\n")
file(WRITE "${OUTPUT}" "${notes}")
