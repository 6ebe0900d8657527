# Prints what the scripts need to know of the builds, one item a line, from
# the machine's own files: CMakePresets.json, read as JSON, and a build
# folder's CPackConfig.cmake, read as the CMake that it is. The functions of
# packaging/presets.sh run it.
#
# cmake -DKIND=configure|build|test|package|workflow -P cmake/presets.cmake
#     the names of the presets of that kind that are not hidden, in the
#     order of CMakePresets.json
# cmake -DCPACK_CONFIG=DIR/CPackConfig.cmake -P cmake/presets.cmake
#     the file name of the archive that cpack makes from that
#     configuration, then its generator
cmake_minimum_required(VERSION 3.25)

if(DEFINED CPACK_CONFIG)
  include("${CPACK_CONFIG}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CPACK_PACKAGE_FILE_NAME}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CPACK_GENERATOR}")
  return()
endif()

if(NOT KIND MATCHES "^(configure|build|test|package|workflow)$")
  message(FATAL_ERROR "presets.cmake: -DKIND must be configure, build, test, package or workflow")
endif()
file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json" json)
# A file that is not JSON stops here; a kind that it has no presets of
# gives none.
string(JSON type TYPE "${json}")
string(JSON count ERROR_VARIABLE missing LENGTH "${json}" "${KIND}Presets")
if(missing)
  return()
endif()
set(names "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${json}" "${KIND}Presets" ${i} name)
    string(JSON hidden ERROR_VARIABLE not_hidden GET "${json}" "${KIND}Presets" ${i} hidden)
    if(not_hidden OR NOT hidden)
      list(APPEND names "${name}")
    endif()
  endforeach()
endif()
if(names)
  list(JOIN names "\n" names)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${names}")
endif()
