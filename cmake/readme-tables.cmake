# Writes README.md's tables of facts that the build holds, each between its
# two marker lines; the prose around them stays as it is written:
# - "downloads", the downloads and what each runs on, from
#   cmake/downloads.cmake;
# - "behaviour", what the program does, with the causes of its write errors
#   from cmake/write-errors.cmake.
#
# cmake -P cmake/readme-tables.cmake
#     rewrites the tables in README.md
# cmake -DCHECK=ON -P cmake/readme-tables.cmake
#     fails, saying how to rewrite them, when a table in README.md is not
#     the one written here (the test readme_tables)
# cmake -DVERSION=X.Y.Z -DOUTPUT=FILE -P cmake/readme-tables.cmake
#     writes the table of downloads with the version in the files' names to
#     FILE, for the release notes (packaging/dist.sh)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/downloads.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/write-errors.cmake)

# downloads_table(VARIABLE VERSION): the table of downloads, in Markdown.
function(downloads_table variable version)
  set(table "| file | runs on |\n|---|---|\n")
  foreach(system IN LISTS downloads)
    download_file(file ${system} "${version}")
    string(APPEND table "| `${file}` | ${download_${system}_runs_on} |\n")
  endforeach()
  set(${variable} "${table}" PARENT_SCOPE)
endfunction()

# behaviour_table(VARIABLE): the table of what the program does, in Markdown.
function(behaviour_table variable)
  set(prefix "test: write error: ")
  set(table "| condition | standard output | standard error | exit status |\n|---|---|---|---|\n")
  string(APPEND table
    "| any arguments, any environment, standard input anything or closed | `6` | empty | 0 |\n"
    "| standard output a pipe, a file (exactly one byte), a terminal, `/dev/null` | `6` | empty | 0 |\n"
    "| standard output full (`/dev/full`) | nothing | `${prefix}${write_error_full}` | 1 |\n"
    "| standard output closed | nothing | `${prefix}${write_error_closed}` | 1 |\n"
    "| standard output a file whose system reports the write lost only when it is closed"
    " (a network file system, a disk quota) | `6`, not stored | `${prefix}` and the cause"
    " (`${write_error_lost_musl}` from the Linux downloads) | 1 |\n"
    "| a pipe whose reader has gone, SIGPIPE ignored (always, on Windows) | nothing |"
    " `${prefix}` and the cause (`${write_error_reader_gone}` from the Linux downloads) | 1 |\n"
    "| a pipe whose reader has gone, SIGPIPE at its default (Linux) | nothing | empty |"
    " killed by SIGPIPE |\n")
  set(${variable} "${table}" PARENT_SCOPE)
endfunction()

if(DEFINED VERSION)
  if(NOT DEFINED OUTPUT)
    message(FATAL_ERROR "readme-tables.cmake: -DVERSION needs -DOUTPUT=FILE")
  endif()
  downloads_table(table "${VERSION}")
  file(WRITE "${OUTPUT}" "${table}")
  return()
endif()

get_filename_component(readme "${CMAKE_CURRENT_LIST_DIR}/../README.md" ABSOLUTE)
file(READ "${readme}" text)
downloads_table(downloads_text "<version>")
behaviour_table(behaviour_text)
set(differ "")
foreach(name IN ITEMS downloads behaviour)
  set(begin "<!-- The table \"${name}\": written by cmake -P cmake/readme-tables.cmake -->\n")
  set(end "<!-- The end of the table \"${name}\" -->\n")
  string(FIND "${text}" "${begin}" at_begin)
  string(FIND "${text}" "${end}" at_end)
  if(at_begin EQUAL -1 OR at_end LESS at_begin)
    message(FATAL_ERROR "${readme}: no marker lines for the table \"${name}\":\n${begin}${end}")
  endif()
  string(LENGTH "${begin}" begin_length)
  math(EXPR table_start "${at_begin} + ${begin_length}")
  math(EXPR old_length "${at_end} - ${table_start}")
  string(SUBSTRING "${text}" ${table_start} ${old_length} old_table)
  if(NOT old_table STREQUAL "${${name}_text}")
    list(APPEND differ ${name})
    string(SUBSTRING "${text}" 0 ${table_start} before)
    string(SUBSTRING "${text}" ${at_end} -1 after)
    set(text "${before}${${name}_text}${after}")
  endif()
endforeach()
if(NOT differ)
  return()
endif()
list(JOIN differ ", " differ)
if(CHECK)
  message(FATAL_ERROR "${readme}: the table(s) ${differ} are not the ones that the build's facts"
    " give; rewrite them with: cmake -P cmake/readme-tables.cmake")
endif()
file(WRITE "${readme}" "${text}")
message(STATUS "${readme}: the table(s) ${differ} written")
