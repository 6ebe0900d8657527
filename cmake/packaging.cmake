# The release archives, made by cpack: test.exe in a zip for each Windows
# build, test in a tar.gz for each Linux one, each with a README for the
# person who has just downloaded it and the license. They unpack to a folder
# named like the archive: test-<version>-<system>.

# The download (PROGRAM_DOWNLOAD, cmake/downloads.cmake) names the archive.
set(CPACK_SYSTEM_NAME ${PROGRAM_DOWNLOAD})
if(WIN32)
  if(NOT PROGRAM_DOWNLOAD STREQUAL windows_build)
    message(FATAL_ERROR "PROGRAM_DOWNLOAD is ${PROGRAM_DOWNLOAD}; this is a ${windows_build} build")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(archive_extension zip)
else()
  if(NOT PROGRAM_DOWNLOAD MATCHES "^linux-(.+)$")
    message(FATAL_ERROR "PROGRAM_DOWNLOAD is ${PROGRAM_DOWNLOAD}; this is a Linux build")
  endif()
  # The processor as the download names it, for README.txt's title.
  set(linux_architecture ${CMAKE_MATCH_1})
  set(CPACK_GENERATOR TGZ)
  set(archive_extension tar.gz)
endif()
set(CPACK_PACKAGE_NAME test)
# X.Y.Z for a release, X.Y.Z-dev for other sources (cmake/version.cmake).
set(CPACK_PACKAGE_VERSION ${files_version})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${files_version}-${CPACK_SYSTEM_NAME})
download_file(download ${CPACK_SYSTEM_NAME} ${files_version})
if(NOT download STREQUAL "${CPACK_PACKAGE_FILE_NAME}.${archive_extension}")
  message(FATAL_ERROR "cmake/downloads.cmake names the download ${download}; cpack makes"
    " ${CPACK_PACKAGE_FILE_NAME}.${archive_extension}")
endif()

# The archive's README.txt and LICENSE (cmake/archive-texts.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/archive-texts.cmake)

# The package step packages what the build step made, the executable that
# the tests ran on: cpack builds nothing first (install does not depend on
# all), and stops when a file is missing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS program RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE DESTINATION .)

# Where cpack leaves the archive; the tests remove an earlier one before
# they run (tests/CMakeLists.txt).
set(program_archive ${PROJECT_BINARY_DIR}/${download})
# The archive's file name, for the scripts (packaging/build-facts.sh).
set(CPACK_PROGRAM_ARCHIVE ${download})
# Every build of the same sources gives the same archive
# (normalize-package.cmake). The tools that it runs are looked for now, not
# after the tests have run, and each goes to cpack with CPACK_ before its
# name (CPACK_GIT, ...).
# CPACK_PROGRAM_ARCHIVE_TOOLS lists the programs that write the archive,
# cpack and those, for the toolchain file (packaging/dist.sh).
find_tool(GIT git git)
if(WIN32)
  find_tool(STRIP_NONDETERMINISM strip-nondeterminism strip-nondeterminism)
  set(archive_tools GIT STRIP_NONDETERMINISM)
else()
  find_tool(TAR tar tar)
  find_tool(GZIP gzip gzip)
  set(archive_tools GIT TAR GZIP)
endif()
set(CPACK_PROGRAM_ARCHIVE_TOOLS ${CMAKE_CPACK_COMMAND})
foreach(tool IN LISTS archive_tools)
  set(CPACK_${tool} ${${tool}})
  list(APPEND CPACK_PROGRAM_ARCHIVE_TOOLS ${${tool}})
endforeach()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalize-package.cmake)
set(CPACK_PROGRAM_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
