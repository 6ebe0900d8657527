# Run by cpack (CPACK_POST_BUILD_SCRIPTS) on each package it has made, before
# the package and its checksum are copied to the build tree: makes the zip
# the same for every build of the same sources. A zip records its files'
# times, including the time the build staged them, and their owner;
# strip-nondeterminism gives every entry one fixed time, drops the owner and
# puts the entries in order.
#
# The time is SOURCE_DATE_EPOCH when it is set, else the time of the commit
# that the sources come from, else 1980-01-01, the earliest a zip can hold.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(
    COMMAND git -C ${CPACK_PROGRAM_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0)
    set(epoch 315532800)
    message(STATUS "No commit to take the files' time from: using 1980-01-01")
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${epoch}'")
endif()

# A zip's own date and time fields hold local time.
set(ENV{TZ} UTC0)
# The configure step found the tool (CMakeLists.txt).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CPACK_STRIP_NONDETERMINISM} --timestamp ${epoch} ${package}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip-nondeterminism failed on ${package}: ${result}")
  endif()
endforeach()
