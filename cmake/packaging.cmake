# The release archives, made by cpack: test.exe in a zip for each Windows
# build, test in a tar.gz for each Linux one, each with a README for the
# person who has just downloaded it and the license. They unpack to a folder
# named like the archive: test-<version>-<system>.

if(WIN32)
  set(CPACK_SYSTEM_NAME ${windows_build})
  set(CPACK_GENERATOR ZIP)
  set(archive_extension zip)
else()
  # The processor as CMake names it: the toolchain file's, or this machine's.
  set(linux_architecture ${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_SYSTEM_NAME linux-${linux_architecture})
  set(CPACK_GENERATOR TGZ)
  set(archive_extension tar.gz)
endif()

# wrap_words(VARIABLE TEXT INDENT WIDTH): TEXT with its words filled into
# lines of at most WIDTH characters, each line after the first starting with
# INDENT, which the template puts before the first. A word longer than a line
# stands on a line of its own (tests/check-release-files.sh then fails). A
# text with ;, [, ] or \ is refused: CMake's lists would change it.
function(wrap_words variable text indent width)
  if(text MATCHES "[][;\\]")
    message(FATAL_ERROR "Cannot wrap a text with ;, [, ] or \\ in it: ${text}")
  endif()
  string(REGEX MATCHALL "[^ ]+" words "${text}")
  set(wrapped "")
  set(line "")
  foreach(word IN LISTS words)
    if(line STREQUAL "")
      set(line "${word}")
    else()
      string(LENGTH "${indent}${line} ${word}" length)
      if(length GREATER width)
        string(APPEND wrapped "${line}\n${indent}")
        set(line "${word}")
      else()
        string(APPEND line " ${word}")
      endif()
    endif()
  endforeach()
  set(${variable} "${wrapped}${line}" PARENT_SCOPE)
endfunction()

# The archive's README.txt, for the person who has just downloaded it, is
# packaging/README-<system>.txt.in: how to run the program on that system and
# what it does there. What the archive runs on is its row of the README's
# table of downloads, written there once; the template indents it by four
# spaces, and it is wrapped to the same width as the rest of the text, 79
# columns. A Windows text file ends its lines with CR LF, which every Notepad
# shows.
function(write_archive_texts)
  if(WIN32)
    set(template ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in)
    set(newline_style CRLF)
    if(windows_build STREQUAL "win32")
      set(TITLE "test ${PROJECT_VERSION} for 32-bit Windows")
    else()
      set(TITLE "test ${PROJECT_VERSION} for 64-bit Windows")
    endif()
  else()
    set(template ${PROJECT_SOURCE_DIR}/packaging/README-linux.txt.in)
    set(newline_style UNIX)
    set(TITLE "test ${PROJECT_VERSION} for Linux ${linux_architecture}")
  endif()
  string(LENGTH "${TITLE}" title_length)
  string(REPEAT "=" ${title_length} UNDERLINE)

  set(readme ${PROJECT_SOURCE_DIR}/README.md)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
  file(READ ${readme} text)
  set(row "\n\\| `test-<version>-${CPACK_SYSTEM_NAME}\\.[a-z.]+` \\| ([^|\n]+) \\|\n")
  if(NOT text MATCHES "${row}")
    message(FATAL_ERROR "README.md's table of downloads has no row for test-<version>-${CPACK_SYSTEM_NAME}")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" runs_on)
  if(runs_on STREQUAL "")
    message(FATAL_ERROR "README.md's table of downloads says nothing under \"runs on\" for test-<version>-${CPACK_SYSTEM_NAME}")
  endif()
  wrap_words(RUNS_ON "${runs_on}" "    " 79)

  configure_file(${template} ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE ${newline_style})
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE @ONLY
    NEWLINE_STYLE ${newline_style})
endfunction()
write_archive_texts()

install(TARGETS program RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME test)
set(CPACK_PACKAGE_FILE_NAME test-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
# Where cpack leaves the archive; the tests remove an earlier one before
# they run (tests/CMakeLists.txt).
set(program_archive ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.${archive_extension})
# Every build of the same sources gives the same archive
# (normalize-package.cmake). The tools are looked for now, not after the
# tests have run.
find_tool(GIT git git)
set(CPACK_GIT ${GIT})
if(WIN32)
  find_tool(STRIP_NONDETERMINISM strip-nondeterminism strip-nondeterminism)
  set(CPACK_STRIP_NONDETERMINISM ${STRIP_NONDETERMINISM})
else()
  find_tool(TAR tar tar)
  find_tool(GZIP gzip gzip)
  set(CPACK_TAR ${TAR})
  set(CPACK_GZIP ${GZIP})
endif()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalize-package.cmake)
set(CPACK_PROGRAM_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
