# Writes the table of downloads, from cmake/downloads.cmake, into README.md,
# between its marker lines; the prose around it stays as it is written.
#
# cmake -P cmake/readme-tables.cmake
#     rewrites the table in README.md
# cmake -DCHECK=ON -P cmake/readme-tables.cmake
#     fails, saying how to rewrite it, when README.md's table is not the one
#     that cmake/downloads.cmake gives (the test readme_tables)
# cmake -DVERSION=X.Y.Z -DOUTPUT=FILE -P cmake/readme-tables.cmake
#     writes the table with the version in the files' names to FILE, for the
#     release notes (packaging/dist.sh)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/downloads.cmake)

# downloads_table(VARIABLE VERSION): the table, in Markdown.
function(downloads_table variable version)
  set(table "| file | runs on |\n|---|---|\n")
  foreach(system IN LISTS downloads)
    download_file(file ${system} "${version}")
    string(APPEND table "| `${file}` | ${download_${system}_runs_on} |\n")
  endforeach()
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
set(begin "<!-- The table of downloads: cmake/downloads.cmake, written by cmake -P cmake/readme-tables.cmake -->\n")
set(end "<!-- The end of the table of downloads -->\n")
file(READ "${readme}" text)
string(FIND "${text}" "${begin}" at_begin)
string(FIND "${text}" "${end}" at_end)
if(at_begin EQUAL -1 OR at_end LESS at_begin)
  message(FATAL_ERROR "${readme}: no marker lines for the table of downloads:\n${begin}${end}")
endif()
string(LENGTH "${begin}" begin_length)
math(EXPR table_start "${at_begin} + ${begin_length}")
math(EXPR old_length "${at_end} - ${table_start}")
string(SUBSTRING "${text}" ${table_start} ${old_length} old_table)
downloads_table(table "<version>")
if(old_table STREQUAL table)
  return()
endif()
if(CHECK)
  message(FATAL_ERROR "${readme}: the table of downloads is not the one that cmake/downloads.cmake"
    " gives; rewrite it with: cmake -P cmake/readme-tables.cmake")
endif()
string(SUBSTRING "${text}" 0 ${table_start} before)
string(SUBSTRING "${text}" ${at_end} -1 after)
file(WRITE "${readme}" "${before}${table}${after}")
message(STATUS "${readme}: the table of downloads written")
