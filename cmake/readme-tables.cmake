# Writes README.md's tables of the build's facts, each between its two
# marker lines, and leaves the prose around them alone:
# - "downloads", from cmake/downloads.cmake;
# - "behaviour", what the program does, with its write errors from
#   cmake/behaviour.cmake;
# - "platforms", each configure preset that is not hidden.
# Also checks that the README names the Debian releases of
# cmake/version.cmake.
#
# cmake -P cmake/readme-tables.cmake
#     rewrites the tables in README.md
# cmake -DCHECK=ON -P cmake/readme-tables.cmake
#     fails, saying how to rewrite them, when a table in README.md differs
#     (the test readme_tables)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/downloads.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/behaviour.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/build-facts.cmake)

# platforms_table(VARIABLE): the table of builds, in Markdown: each visible
# configure preset, its displayName, its PROGRAM_DOWNLOAD, and how its tests
# run here: its vendor field "runs here through", else its download's
# emulator, else directly. Each download must be made by exactly one
# visible preset.
function(platforms_table variable)
  file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json" json)
  visible_presets(indexes "${json}" configure)
  set(table "| preset | what it builds | download | runs here through |\n|---|---|---|---|\n")
  set(made "")
  foreach(i IN LISTS indexes)
    string(JSON name GET "${json}" configurePresets ${i} name)
    string(JSON builds ERROR_VARIABLE no_builds GET "${json}" configurePresets ${i} displayName)
    if(no_builds)
      message(FATAL_ERROR "CMakePresets.json: the preset ${name} has no displayName")
    endif()
    string(JSON download ERROR_VARIABLE no_download
      GET "${json}" configurePresets ${i} cacheVariables PROGRAM_DOWNLOAD)
    string(JSON through ERROR_VARIABLE no_through
      GET "${json}" configurePresets ${i} vendor test-program "runs here through")
    set(download_cell "")
    if(NOT no_download)
      if(NOT download IN_LIST downloads)
        message(FATAL_ERROR "CMakePresets.json: the preset ${name} makes the download ${download},"
          " which cmake/downloads.cmake does not name")
      endif()
      list(APPEND made ${download})
      set(download_cell "`${download}` ")
      if(download MATCHES "^linux-" AND NOT builds MATCHES "(^| )${download_${download}_c_library}( |,|$)")
        message(FATAL_ERROR "CMakePresets.json: what the preset ${name} builds, \"${builds}\","
          " does not name the C library that cmake/downloads.cmake gives ${download},"
          " ${download_${download}_c_library}")
      endif()
      if(no_through)
        set(through directly)
        if(download_${download}_emulator)
          set(through ${download_${download}_emulator})
        endif()
        set(no_through "")
      endif()
    endif()
    if(no_through)
      message(FATAL_ERROR "CMakePresets.json: the preset ${name}, which makes no download, has no"
        " vendor field test-program \"runs here through\"")
    endif()
    string(APPEND table "| `${name}` | ${builds} | ${download_cell}| ${through} |\n")
  endforeach()
  foreach(download IN LISTS downloads)
    set(makers ${made})
    list(FILTER makers INCLUDE REGEX "^${download}$")
    list(LENGTH makers count)
    if(count EQUAL 0)
      message(FATAL_ERROR "cmake/downloads.cmake: no visible preset of CMakePresets.json makes the"
        " download ${download} (PROGRAM_DOWNLOAD)")
    elseif(count GREATER 1)
      message(FATAL_ERROR "CMakePresets.json: ${count} presets make the download ${download}")
    endif()
  endforeach()
  set(${variable} "${table}" PARENT_SCOPE)
endfunction()

get_filename_component(readme "${CMAKE_CURRENT_LIST_DIR}/../README.md" ABSOLUTE)
file(READ "${readme}" text)

# The README must name the Debian releases that its commands work on
# (debian_releases) as, say, "Debian 12 and 13".
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)
set(releases ${debian_releases})
list(POP_BACK releases last)
list(JOIN releases ", " releases)
if(releases STREQUAL "")
  set(named "Debian ${last}")
else()
  set(named "Debian ${releases} and ${last}")
endif()
string(REGEX REPLACE "[ \n]+" " " flowing "${text}")
string(FIND "${flowing}" "${named}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${readme} does not say \"${named}\", the Debian releases of"
    " debian_releases in cmake/version.cmake")
endif()
downloads_table(downloads_text "<version>")
behaviour_table(behaviour_text)
platforms_table(platforms_text)
set(differ "")
foreach(name IN ITEMS downloads behaviour platforms)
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
