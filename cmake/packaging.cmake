# The release archive, made by cpack: the executable, README.txt and
# LICENSE, in a zip for Windows and a tar.gz for Linux. It unpacks to a
# folder named like the archive, test-<version>-<download>.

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
download_file(archive_file ${CPACK_SYSTEM_NAME} ${files_version})
if(NOT archive_file STREQUAL "${CPACK_PACKAGE_FILE_NAME}.${archive_extension}")
  message(FATAL_ERROR "cmake/downloads.cmake names the download ${archive_file}; cpack makes"
    " ${CPACK_PACKAGE_FILE_NAME}.${archive_extension}")
endif()

include(${PROJECT_SOURCE_DIR}/cmake/archive-texts.cmake)

# Install does not depend on all, so cpack builds nothing and packages the
# executable that the tests ran on; a missing file stops it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The executable goes at the top of the archive's folder, not in bin/: a
# test early on PATH would take the place of /usr/bin/test for every
# program that runs test through PATH.
install(TARGETS program RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE DESTINATION .)

# Where cpack leaves the archive. The tests remove an old one before they
# run (tests/CMakeLists.txt).
set(program_archive ${PROJECT_BINARY_DIR}/${archive_file})
# The archive's file name, which cmake/build-facts.cmake reads from
# CPackConfig.cmake for the scripts.
set(CPACK_PROGRAM_ARCHIVE ${archive_file})
# normalize-package.cmake makes every build of the same sources give the
# same archive. Its tools are found now, not after the tests have run, and
# reach it as CPACK_<NAME> (CPACK_GIT, ...). CPACK_PROGRAM_ARCHIVE_TOOLS
# lists cpack and these tools, the programs that write the archive, for
# the toolchain file (packaging/dist.sh).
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
