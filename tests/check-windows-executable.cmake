# Checks a Windows executable without running it: a console program in the
# expected format, whose header asks for no Windows later than the oldest
# that its download names (cmake/downloads.cmake), with printf from
# msvcrt.dll, and importing only what the allow-list beside this file
# (windows-imports.txt) names: functions of KERNEL32.dll and msvcrt.dll, no
# MinGW runtime DLL.
#
# cmake -DOBJDUMP=<objdump> -DEXECUTABLE=<test.exe> -DBUILD=<win32|win64>
#       -DFORMAT=<pei-i386|pei-x86-64> -DOLDEST_WINDOWS=<name>
#       -DOLDEST_WINDOWS_VERSION=<major.minor> -P check-windows-executable.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT BUILD MATCHES "^win(32|64)$")
  message(FATAL_ERROR "check-windows-executable.cmake needs -DBUILD=win32 or -DBUILD=win64")
endif()

# objdump's words, which this check reads, in English whatever the user's
# language; UTF-8, for a path with letters outside ASCII.
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE}
  OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed: ${result}")
endif()

# The header may ask for no later Windows version than that of the oldest
# Windows that the download names.
if(NOT "${OLDEST_WINDOWS_VERSION}" MATCHES "^[0-9]+\\.[0-9]+$" OR "${OLDEST_WINDOWS}" STREQUAL "")
  message(FATAL_ERROR "check-windows-executable.cmake needs -DOLDEST_WINDOWS=NAME"
    " -DOLDEST_WINDOWS_VERSION=MAJOR.MINOR")
endif()
set(latest_version ${OLDEST_WINDOWS_VERSION})
set(oldest_windows "${OLDEST_WINDOWS}")

set(failures "")
if(NOT headers MATCHES "file format ${FORMAT}\n")
  string(APPEND failures "not in format ${FORMAT}\n")
endif()
if(NOT headers MATCHES "Subsystem[\t ]+00000003[\t ]+\\(Windows CUI\\)")
  string(APPEND failures "not a console (CUI) executable\n")
endif()

# The OS version and the subsystem version: objdump prints each as a major
# and a minor number in decimal, each on a line of its own. VERSION_LESS_EQUAL
# compares them as numbers, major first, then minor.
set(fields OSystemVersion SubsystemVersion)
set(names "OS version" "subsystem version")
set(versions "")
foreach(field name IN ZIP_LISTS fields names)
  set(version "")
  foreach(part IN ITEMS Major Minor)
    if(headers MATCHES "\n${part}${field}[\t ]+([0-9]+)\n")
      list(APPEND version ${CMAKE_MATCH_1})
    else()
      string(APPEND failures "${name}: no ${part}${field} in the header\n")
    endif()
  endforeach()
  list(LENGTH version parts)
  if(parts EQUAL 2)
    list(JOIN version "." version)
    if(NOT version VERSION_LESS_EQUAL latest_version)
      string(APPEND failures "${name} (Major${field}.Minor${field}) is ${version}, "
        "later than ${latest_version} (${oldest_windows})\n")
    endif()
    list(APPEND versions "${name} ${version}")
  endif()
endforeach()
list(JOIN versions ", " versions)

# The import tables: a "DLL Name:" line, a line that names the columns
# ("vma:", then "Hint/Ord Member-Name Bound-To" in Debian 12's binutils
# 2.40, "Ordinal Hint Member-Name Bound-To" in Debian 13's 2.44), then one
# line per imported function, its name in the column Member-Name.
string(REPLACE "\n" ";" lines "${headers}")
set(dll "")
set(dlls "")
set(printf_from "")
set(imports "")
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "[^\t ]+" fields "${line}")
  if(line MATCHES "^[\t ]*DLL Name: (.+)$")
    set(dll "${CMAKE_MATCH_1}")
    set(name_column -1)
    list(APPEND dlls "${dll}")
  elseif(dll AND line MATCHES "^[\t ]*vma:")
    list(FIND fields Member-Name name_column)
    if(name_column EQUAL -1)
      string(APPEND failures "the import table of ${dll} has no column Member-Name: ${line}\n")
    endif()
  elseif(dll AND line MATCHES "^[\t ]*[0-9a-f]+[\t ]")
    list(LENGTH fields count)
    if(name_column GREATER 0 AND count GREATER name_column)
      list(GET fields ${name_column} name)
      list(APPEND imports "${dll} ${name}")
      if(name STREQUAL "printf")
        list(APPEND printf_from "${dll}")
      endif()
    else()
      string(APPEND failures "an import of ${dll} without a name: ${line}\n")
    endif()
  elseif(line STREQUAL "")
    set(dll "")
  endif()
endforeach()

# The DLLs are not checked here: the allow-list (below) names each
# function with its DLL.
list(SORT dlls CASE INSENSITIVE)
if(NOT printf_from STREQUAL "msvcrt.dll")
  string(APPEND failures "printf imported from [${printf_from}], expected msvcrt.dll\n")
endif()

# The allow-list's lines for this build: "both" and its own.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/windows-imports.txt lines REGEX "^(both|${BUILD}) ")
list(TRANSFORM lines REPLACE "^[a-z0-9]+ " "" OUTPUT_VARIABLE allowed)
list(LENGTH imports count)
if(count EQUAL 0)
  string(APPEND failures "no imported function found\n")
endif()
foreach(import IN LISTS imports)
  if(NOT import IN_LIST allowed)
    string(APPEND failures "imports ${import}, which windows-imports.txt does not allow for ${BUILD}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${EXECUTABLE}:\n${failures}")
endif()
message(STATUS "${EXECUTABLE}: ${FORMAT} console executable; ${versions} "
  "(at most ${latest_version}, ${oldest_windows}); imports ${count} allowed functions from ${dlls}; printf from msvcrt.dll")
