# Checks that the program's object calls printf, as test.cpp does. Among the
# functions that it calls (nm's undefined symbols) must be printf, or the
# checked printf that glibc's headers make of the call under
# _FORTIFY_SOURCE: __printf_chk, or, for clang, which cannot pass on a
# variable argument list, __vprintf_chk (glibc 2.40 on). None may be one that
# a compiler puts in printf's place for a constant text: putchar, puts,
# fputs, fputc, putc, fwrite.
#
# cmake -DNM=PATH "-DOBJECTS=FILE;..." -P tests/check-printf-call.cmake
cmake_minimum_required(VERSION 3.25)
# Tools' words in English (docs/testing.md, "Paths and languages").
set(ENV{LC_ALL} C.UTF-8)

execute_process(COMMAND ${NM} --undefined-only --format=posix ${OBJECTS}
  OUTPUT_VARIABLE symbols ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECTS} (${result}): ${error}")
endif()
# The POSIX format: one line a symbol, its name, its type and, for a
# defined one, its value.
string(REPLACE "\n" ";" lines "${symbols}")
set(calls "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) U")
    list(APPEND calls "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(failures "")
set(printf_names printf __printf_chk __vprintf_chk)
set(printf_called NO)
foreach(name IN LISTS printf_names)
  if(name IN_LIST calls)
    set(printf_called YES)
  endif()
endforeach()
if(NOT printf_called)
  list(JOIN printf_names ", " printf_names)
  string(APPEND failures "no call of printf (by any of its names: ${printf_names})\n")
endif()
foreach(replacement IN ITEMS putchar puts fputs fputc putc fwrite)
  if(replacement IN_LIST calls)
    string(APPEND failures "a call of ${replacement}, which test.cpp does not make\n")
  endif()
endforeach()
list(JOIN calls " " calls)
if(failures)
  message(FATAL_ERROR "${OBJECTS}:\n${failures}It calls: ${calls}")
endif()
message(STATUS "${OBJECTS} calls: ${calls}")
