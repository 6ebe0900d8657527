# Facts of the builds for the shell scripts, read with CMake, since they are
# written in JSON and CMake: CMakePresets.json, a build folder's
# CPackConfig.cmake, cmake/downloads.cmake. Run as a script, it prints one
# item a line (packaging/build-facts.sh runs it); included, it only defines
# visible_presets.
#
# cmake -DKIND=configure|build|test|package|workflow -P cmake/build-facts.cmake
#     the names of the presets of that kind that are not hidden, in the
#     order of CMakePresets.json
# cmake -DCPACK_CONFIG=DIR/CPackConfig.cmake -P cmake/build-facts.cmake
#     the file name of the archive that cpack makes from that
#     configuration, then the programs that write the archive
#     (cmake/packaging.cmake), one a line
# cmake -DCOMPILE_COMMANDS=FILE -DSOURCE=PATH -P cmake/build-facts.cmake
#     from FILE, a compile_commands.json, the folder and the command of the
#     compile of SOURCE, one a line
# cmake -DFACT=NAME -P cmake/build-facts.cmake
#     the value of NAME in cmake/downloads.cmake or cmake/behaviour.cmake,
#     such as check_linux
cmake_minimum_required(VERSION 3.25)

# visible_presets(VARIABLE JSON KIND): the indexes of the presets of kind
# KIND in JSON, the text of CMakePresets.json, that are not hidden. A JSON
# that does not parse stops the script (string(JSON TYPE)).
function(visible_presets variable json kind)
  string(JSON type TYPE "${json}")
  set(indexes "")
  string(JSON count ERROR_VARIABLE missing LENGTH "${json}" "${kind}Presets")
  if(NOT missing AND count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON hidden ERROR_VARIABLE not_hidden GET "${json}" "${kind}Presets" ${i} hidden)
      if(not_hidden OR NOT hidden)
        list(APPEND indexes ${i})
      endif()
    endforeach()
  endif()
  set(${variable} "${indexes}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()

if(DEFINED COMPILE_COMMANDS)
  file(READ "${COMPILE_COMMANDS}" json)
  string(JSON count LENGTH "${json}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    if(file STREQUAL SOURCE)
      string(JSON directory GET "${json}" ${i} directory)
      string(JSON command GET "${json}" ${i} command)
      execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${directory}\n${command}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "build-facts.cmake: ${COMPILE_COMMANDS} has no compile of ${SOURCE}")
endif()

if(DEFINED FACT)
  include(${CMAKE_CURRENT_LIST_DIR}/downloads.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/behaviour.cmake)
  if(NOT DEFINED ${FACT})
    message(FATAL_ERROR "build-facts.cmake: neither cmake/downloads.cmake nor"
      " cmake/behaviour.cmake has ${FACT}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${${FACT}}")
  return()
endif()

if(DEFINED CPACK_CONFIG)
  include("${CPACK_CONFIG}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CPACK_PROGRAM_ARCHIVE}")
  foreach(tool IN LISTS CPACK_PROGRAM_ARCHIVE_TOOLS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${tool}")
  endforeach()
  return()
endif()

if(NOT KIND MATCHES "^(configure|build|test|package|workflow)$")
  message(FATAL_ERROR "build-facts.cmake: -DKIND must be configure, build, test, package or workflow")
endif()
file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json" json)

# The scripts take a build's presets of every kind by one name, and its
# folder as build/<name>: each visible configure preset has a build, test
# and workflow preset of its name that use it, and a package preset uses
# the configure preset of its own name.
set(configure_names "")
visible_presets(indexes "${json}" configure)
foreach(i IN LISTS indexes)
  string(JSON name GET "${json}" configurePresets ${i} name)
  list(APPEND configure_names "${name}")
endforeach()
foreach(kind IN ITEMS build test package workflow)
  visible_presets(indexes "${json}" ${kind})
  set(names "")
  foreach(i IN LISTS indexes)
    string(JSON name GET "${json}" ${kind}Presets ${i} name)
    if(kind STREQUAL "workflow")
      string(JSON uses GET "${json}" ${kind}Presets ${i} steps 0 name)
    else()
      string(JSON uses GET "${json}" ${kind}Presets ${i} configurePreset)
    endif()
    if(NOT uses STREQUAL name OR NOT name IN_LIST configure_names)
      message(FATAL_ERROR "CMakePresets.json: the ${kind} preset ${name} uses the configure"
        " preset ${uses}: each must use the configure preset of its own name")
    endif()
    list(APPEND names "${name}")
  endforeach()
  if(NOT kind STREQUAL "package")
    foreach(name IN LISTS configure_names)
      if(NOT name IN_LIST names)
        message(FATAL_ERROR "CMakePresets.json: the configure preset ${name} has no ${kind}"
          " preset of its name")
      endif()
    endforeach()
  endif()
endforeach()

visible_presets(indexes "${json}" ${KIND})
set(names "")
foreach(i IN LISTS indexes)
  string(JSON name GET "${json}" "${KIND}Presets" ${i} name)
  list(APPEND names "${name}")
endforeach()
if(names)
  list(JOIN names "\n" names)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${names}")
endif()
