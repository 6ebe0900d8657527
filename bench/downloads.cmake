# Prints, for the start-up benchmark, one line per download of
# cmake/downloads.cmake: the download, the configure preset that builds it
# in the source tree SOURCE (none when that tree has none), the qemu-user
# program that runs it where this machine cannot, and that program's -cpu,
# the download's first cpu; fields split by "|".
#
# usage: cmake -DSOURCE=TREE -P bench/downloads.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/downloads.cmake)
if(NOT DEFINED SOURCE)
  message(FATAL_ERROR "usage: cmake -DSOURCE=TREE -P bench/downloads.cmake")
endif()
# A tree's presets name their download in PROGRAM_DOWNLOAD; an older tree
# may call the same download's preset by another name.
file(READ "${SOURCE}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" configurePresets ${i} name)
  string(JSON download ERROR_VARIABLE none GET "${presets}" configurePresets ${i}
    cacheVariables PROGRAM_DOWNLOAD)
  if(NOT none AND NOT download STREQUAL "")
    set(preset_of_${download} ${name})
  endif()
endforeach()
foreach(download IN LISTS downloads)
  set(cpu "")
  if(download_${download}_cpus)
    list(GET download_${download}_cpus 0 first)
    qemu_cpu(cpu ${first})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo
    "${download}|${preset_of_${download}}|${download_${download}_emulator}|${cpu}")
endforeach()
