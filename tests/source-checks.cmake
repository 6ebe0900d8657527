# The checks of the sources: static analysis of the program reports
# nothing, every C++ file keeps its format, every shell script passes
# shellcheck, what the package list names is in its package and used, the
# README's tables are those written from the build's facts, and the release
# script refuses what it must. They check the sources, not the build, so
# one native build runs them (PROGRAM_CHECK_SOURCES).
if(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "PROGRAM_CHECK_SOURCES needs a native build: clang-tidy reads its compile commands")
endif()
find_tool(CLANG_TIDY clang-tidy clang-tidy)
add_test(NAME clang_tidy
  COMMAND ${CLANG_TIDY} --quiet --warnings-as-errors=* -p ${PROJECT_BINARY_DIR}
    ${PROJECT_SOURCE_DIR}/test.cpp)
find_tool(CPPCHECK cppcheck cppcheck)
add_test(NAME cppcheck
  COMMAND ${CPPCHECK} --quiet --error-exitcode=1 --enable=all --inconclusive
    --suppress=missingIncludeSystem --language=c++ ${PROJECT_SOURCE_DIR}/test.cpp)
find_tool(CLANG_FORMAT clang-format clang-format)
# The source folders by name: a glob of the whole tree would take in the
# build tree too.
set(source_dirs ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/packaging
  ${PROJECT_SOURCE_DIR}/setup ${CMAKE_CURRENT_SOURCE_DIR})
list(TRANSFORM source_dirs APPEND /*.cpp OUTPUT_VARIABLE cxx_patterns)
list(TRANSFORM source_dirs APPEND /*.hpp OUTPUT_VARIABLE header_patterns)
file(GLOB_RECURSE cxx_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/test.cpp ${cxx_patterns} ${header_patterns})
add_test(NAME clang_format COMMAND ${CLANG_FORMAT} --dry-run --Werror ${cxx_sources})
find_tool(SHELLCHECK shellcheck shellcheck)
list(TRANSFORM source_dirs APPEND /*.sh OUTPUT_VARIABLE shell_patterns)
file(GLOB_RECURSE shell_scripts CONFIGURE_DEPENDS ${shell_patterns})
add_test(NAME shellcheck COMMAND ${SHELLCHECK} --external-sources
  ${PROJECT_SOURCE_DIR}/.ci/run ${CMAKE_CURRENT_SOURCE_DIR}/guest/init ${shell_scripts})
# What the package list names is in its packages and is used; this build's
# compiler, make and pkg-config count as used.
add_test(NAME packages COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-packages.sh
  ${CMAKE_CXX_COMPILER} ${CMAKE_MAKE_PROGRAM} ${PKG_CONFIG_EXECUTABLE})
# The README's tables of downloads, of what the program does and of the
# builds are those that cmake/readme-tables.cmake writes.
add_test(NAME readme_tables
  COMMAND ${CMAKE_COMMAND} -DCHECK=ON -P ${PROJECT_SOURCE_DIR}/cmake/readme-tables.cmake)
# What the release script refuses, in small git repositories of its own.
add_test(NAME release_script COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-release-script.sh)
