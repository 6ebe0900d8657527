# Run by cpack on each package it has made (CPACK_POST_BUILD_SCRIPTS),
# before cpack copies it to the build tree: makes the archive the same for
# every build of the same sources. An archive records its files' times (the
# time the build staged them among them), their owner, and its entries in
# the order the disk gave them; a gzip stream records its own time. So every
# entry gets one fixed time, owner and group 0, and a fixed order; a tar.gz
# also fixed modes. A zip goes through strip-nondeterminism; a tar.gz is
# packed again with GNU tar and gzip -n.
#
# The time is SOURCE_DATE_EPOCH when it is set, else the time of the
# commit, else 1980-01-01, the earliest a zip can hold.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(
    COMMAND ${CPACK_GIT} -C ${CPACK_PROGRAM_SOURCE_DIR} log -1 --format=%ct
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
# CPACK_STRIP_NONDETERMINISM, CPACK_TAR, CPACK_GZIP: found at configure
# (packaging.cmake).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND ${CPACK_STRIP_NONDETERMINISM} --timestamp ${epoch} ${package}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "strip-nondeterminism failed on ${package}: ${result}")
    endif()
  elseif(package MATCHES "\\.tar\\.gz$")
    set(unpacked ${package}.unpacked)
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked})
    execute_process(COMMAND ${CPACK_TAR} -xzf ${package} --no-same-owner -C ${unpacked}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "cannot unpack ${package}: ${result}")
    endif()
    file(GLOB top RELATIVE ${unpacked} ${unpacked}/*)
    # Modes too: a folder's depends on the umask of the build.
    execute_process(
      COMMAND ${CPACK_TAR} -C ${unpacked} --sort=name --format=gnu --mtime=@${epoch}
        --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX -cf - ${top}
      COMMAND ${CPACK_GZIP} -9 -n
      OUTPUT_FILE ${package}.tmp
      RESULTS_VARIABLE results)
    if(NOT results STREQUAL "0;0")
      message(FATAL_ERROR "cannot pack ${package} again: ${results}")
    endif()
    file(RENAME ${package}.tmp ${package})
    file(REMOVE_RECURSE ${unpacked})
  else()
    message(FATAL_ERROR "no way to make ${package} reproducible")
  endif()
endforeach()
