# Checks that a Linux executable keeps code and writable data apart, as its
# program headers (readelf -lW) ask the kernel to map it: no segment both
# writable and executable, and a PT_GNU_STACK that asks for a stack that is
# not executable (without one, the kernel of some architectures makes the
# stack executable). A C library's start-up code can ask for an executable
# stack, which the linker then gives the whole program: Debian's glibc for
# MIPS does.
#
# cmake -DREADELF=PATH -DEXECUTABLE=FILE -P tests/check-segments.cmake
cmake_minimum_required(VERSION 3.25)
# Tools' words in English (docs/testing.md, "Paths and languages").
set(ENV{LC_ALL} C.UTF-8)

execute_process(COMMAND ${READELF} -lW ${EXECUTABLE}
  OUTPUT_VARIABLE headers ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${EXECUTABLE} (${result}): ${error}")
endif()
# A program header's line: its type, offset, addresses, sizes, then its
# flags (R, W, E, in that order, each or a space) and its alignment.
string(REPLACE "\n" ";" lines "${headers}")
set(stack "")
set(segments 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^ +([A-Z_]+) +0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+ ([RWE ]+) 0x[0-9a-f]+$")
    set(type ${CMAKE_MATCH_1})
    set(flags ${CMAKE_MATCH_2})
    math(EXPR segments "${segments} + 1")
    if(type STREQUAL "GNU_STACK")
      set(stack "${flags}")
    elseif(flags MATCHES "W" AND flags MATCHES "E")
      message(FATAL_ERROR "${EXECUTABLE}: a ${type} segment is both writable and executable:\n${line}")
    endif()
  endif()
endforeach()
if(segments EQUAL 0)
  message(FATAL_ERROR "${READELF} -lW ${EXECUTABLE} shows no program header that this check reads:\n${headers}")
endif()
if(stack STREQUAL "")
  message(FATAL_ERROR "${EXECUTABLE} has no GNU_STACK program header")
elseif(stack MATCHES "E")
  message(FATAL_ERROR "${EXECUTABLE} asks for an executable stack (GNU_STACK ${stack})")
endif()
