# Writes the archive's README.txt and LICENSE into the build folder.
# packaging.cmake includes it once it has set CPACK_SYSTEM_NAME, download
# and archive_extension.

# wrap_words(VARIABLE TEXT INDENT WIDTH): TEXT filled into lines of at most
# WIDTH characters, INDENT starting each line after the first (the template
# indents the first). A word longer than a line gets a line of its own, and
# tests/check-release-files.sh then fails. A text with ;, [, ] or \ is
# refused: CMake's lists would change it.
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

# column_lines(VARIABLE TEXT WIDTH): TEXT wrapped as wrap_words does, as a
# list of its lines.
function(column_lines variable text width)
  wrap_words(wrapped "${text}" "" ${width})
  string(REPLACE "\n" ";" lines "${wrapped}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

# which_linux_download(VARIABLE): the Linux README's table of which download
# fits: what uname -m and dpkg print, and the download (ARCHIVE_<download>,
# set by the caller), in columns, indented as the template's commands are.
function(which_linux_download variable)
  set(columns uname dpkg)
  set(widths 22 14)
  set(headings "uname -m" dpkg)
  set(table "    ")
  foreach(heading width IN ZIP_LISTS headings widths)
    string(LENGTH "${heading}" length)
    math(EXPR padding "${width} - ${length}")
    string(REPEAT " " ${padding} spaces)
    string(APPEND table "${heading}${spaces}")
  endforeach()
  string(APPEND table "download")
  foreach(download IN LISTS downloads)
    if(NOT download MATCHES "^linux-")
      continue()
    endif()
    column_lines(uname "${download_${download}_uname}" 21)
    column_lines(dpkg "${download_${download}_dpkg}" 13)
    list(LENGTH uname count)
    list(LENGTH dpkg dpkg_count)
    if(dpkg_count GREATER count)
      set(count ${dpkg_count})
    endif()
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      set(row "    ")
      foreach(column width IN ZIP_LISTS columns widths)
        list(LENGTH ${column} length)
        set(cell "")
        if(i LESS length)
          list(GET ${column} ${i} cell)
        endif()
        string(LENGTH "${cell}" cell_length)
        math(EXPR padding "${width} - ${cell_length}")
        string(REPEAT " " ${padding} spaces)
        string(APPEND row "${cell}${spaces}")
      endforeach()
      # The download on every line of a row, so that each line names it.
      string(APPEND row "${ARCHIVE_${download}}")
      string(REGEX REPLACE " +$" "" row "${row}")
      string(APPEND table "\n${row}")
    endforeach()
  endforeach()
  set(${variable} "${table}" PARENT_SCOPE)
endfunction()

# which_windows_zip(VARIABLE COLUMNS): the Windows README's list of which
# zip fits: each System type and its zip (ARCHIVE_<download>), wrapped to
# COLUMNS, indented as the template's commands are.
function(which_windows_zip variable columns)
  set(list "")
  foreach(download IN LISTS downloads)
    if(download MATCHES "^win")
      wrap_words(row "${download_${download}_system_type}: ${ARCHIVE_${download}}" "        " ${columns})
      string(APPEND list "    ${row}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" list "${list}")
  set(${variable} "${list}" PARENT_SCOPE)
endfunction()

# windows_dlls(VARIABLE): the DLLs that tests/windows-imports.txt lets this
# Windows build import from (tests/check-windows-executable.cmake holds the
# build to that list), in lower case, joined for a sentence.
function(windows_dlls variable)
  set(imports ${PROJECT_SOURCE_DIR}/tests/windows-imports.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${imports})
  file(STRINGS ${imports} lines REGEX "^(both|${windows_build}) ")
  list(TRANSFORM lines REPLACE "^[^ ]+ ([^ ]+) .*$" "\\1")
  list(TRANSFORM lines TOLOWER)
  list(REMOVE_DUPLICATES lines)
  list(SORT lines)
  list(POP_BACK lines last)
  if(lines)
    list(JOIN lines ", " lines)
    set(last "${lines} and ${last}")
  endif()
  set(${variable} "${last}" PARENT_SCOPE)
endfunction()

# write_archive_texts(): fills README.txt from
# packaging/README-<system>.txt.in with values written once elsewhere:
# - RUNS_ON: what the download runs on (cmake/downloads.cmake), which names
#   each processor that this build's tests ran on;
# - ARCHIVE_<download>: each download for the same kind of system, for the
#   list of which fits, WHICH_DOWNLOAD on Linux and WHICH_ZIP on Windows;
#   README.txt must name every one;
# - CHECK_* and RENAME_LINUX: the commands that check a download against
#   SHA256SUMS and give a renamed one its name back (cmake/downloads.cmake);
# - WRITE_ERROR_PREFIX and CAUSE_*: the write errors
#   (cmake/behaviour.cmake), as the case table expects them, except
#   CAUSE_READER_GONE_WINDOWS, where the case table accepts any cause;
#   CAUSE_LOST in the words of C_LIBRARY, the download's C library;
# - WINDOWS_DLLS: the DLLs that a Windows build may import from
#   (tests/windows-imports.txt);
# - TESTED: how the case table ran this build, directly or under the
#   download's emulator on its cpus.
# The texts are wrapped to the templates' width, packaging/readme-columns.txt,
# which tests/check-release-files.sh holds them to. A Windows text file ends
# its lines with CR LF, which every Notepad shows.
function(write_archive_texts)
  if(WIN32)
    set(template ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in)
    set(newline_style CRLF)
    if(windows_build STREQUAL "win32")
      set(TITLE "test ${files_version} for 32-bit Windows")
    else()
      set(TITLE "test ${files_version} for 64-bit Windows")
    endif()
  else()
    set(template ${PROJECT_SOURCE_DIR}/packaging/README-linux.txt.in)
    set(newline_style UNIX)
    set(TITLE "test ${files_version} for Linux ${linux_architecture}")
  endif()
  string(LENGTH "${TITLE}" title_length)
  string(REPEAT "=" ${title_length} UNDERLINE)

  set(columns_file ${PROJECT_SOURCE_DIR}/packaging/readme-columns.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${columns_file})
  file(STRINGS ${columns_file} columns REGEX "^[^#]")
  if(NOT columns MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${columns_file} holds \"${columns}\", not a number of columns")
  endif()

  set(runs_on "${download_${CPACK_SYSTEM_NAME}_runs_on}")
  wrap_words(RUNS_ON "${runs_on}" "    " ${columns})

  file(READ ${template} template_text)
  set(kind_files "")
  foreach(download IN LISTS downloads)
    download_file(file ${download} ${files_version})
    if(file MATCHES "\\.${archive_extension}$")
      set(ARCHIVE_${download} ${file})
      list(APPEND kind_files ${file})
    endif()
  endforeach()

  foreach(check IN ITEMS linux windows_cmd windows_powershell)
    string(TOUPPER "${check}" name)
    string(REPLACE "@FILE@" "${archive_file}" CHECK_${name} "${check_${check}}")
  endforeach()
  string(REPLACE "@NAME@" "${CPACK_PACKAGE_FILE_NAME}" RENAME_LINUX "${rename_linux}")
  if(WIN32)
    which_windows_zip(WHICH_ZIP ${columns})
    windows_dlls(WINDOWS_DLLS)
  else()
    which_linux_download(WHICH_DOWNLOAD)
  endif()

  include(${PROJECT_SOURCE_DIR}/cmake/behaviour.cmake)
  set(WRITE_ERROR_PREFIX "${write_error_prefix}")
  set(CAUSE_FULL "${write_error_full}")
  set(CAUSE_CLOSED "${write_error_closed}")
  if(NOT WIN32)
    set(C_LIBRARY ${download_${CPACK_SYSTEM_NAME}_c_library})
    set(CAUSE_LOST "${write_error_lost_${C_LIBRARY}}")
  endif()
  set(CAUSE_READER_GONE "${write_error_reader_gone}")
  set(PIPE_IGNORED "${pipe_ignored_command}")
  set(PIPE_DEFAULT "${pipe_default_command}")
  set(CAUSE_READER_GONE_WINDOWS "${write_error_reader_gone_windows}")

  if(WIN32)
    # The Windows template says where it was tested in its own words.
  elseif(download_${CPACK_SYSTEM_NAME}_emulator)
    # cmake/downloads.cmake has checked that the words name each processor.
    set(emulator ${download_${CPACK_SYSTEM_NAME}_emulator})
    set(cpus ${download_${CPACK_SYSTEM_NAME}_cpus})
    list(POP_BACK cpus last)
    if(cpus)
      list(JOIN cpus ", " cpus)
      set(processors "the processors that qemu calls ${cpus} and ${last}, in turn")
    else()
      set(processors "the processor that qemu calls ${last}")
    endif()
    wrap_words(TESTED "Its tests ran on ${CMAKE_HOST_SYSTEM_PROCESSOR} Linux, under the emulator ${emulator} emulating ${processors}." "" ${columns})
  else()
    wrap_words(TESTED "Its tests ran directly on ${CMAKE_HOST_SYSTEM_PROCESSOR} Linux." "" ${columns})
  endif()

  # NEWLINE_STYLE applies to the template's own lines, not to the line
  # breaks inside a value.
  if(newline_style STREQUAL "CRLF")
    foreach(value IN ITEMS RUNS_ON WHICH_ZIP)
      string(REPLACE "\n" "\r\n" ${value} "${${value}}")
    endforeach()
  endif()

  # A placeholder that nothing here sets would come out empty.
  string(REGEX MATCHALL "@[A-Za-z0-9_-]+@" placeholders "${template_text}")
  foreach(placeholder IN LISTS placeholders)
    string(REGEX REPLACE "^@(.*)@$" "\\1" name "${placeholder}")
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${template}: nothing sets ${placeholder}")
    endif()
  endforeach()

  configure_file(${template} ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE ${newline_style})
  # The list of which download fits names every download of its kind.
  file(READ ${PROJECT_BINARY_DIR}/README.txt text)
  foreach(file IN LISTS kind_files)
    string(FIND "${text}" "${file}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${template} does not name the download ${file} of"
        " cmake/downloads.cmake (@WHICH_DOWNLOAD@ or @WHICH_ZIP@)")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE @ONLY
    NEWLINE_STYLE ${newline_style})
endfunction()
write_archive_texts()
