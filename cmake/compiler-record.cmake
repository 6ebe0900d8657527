# Included before project(). CMake identifies the compiler once per build
# folder and keeps what it found in CMakeFiles/<version>/; every later
# configure trusts that record. A configure that ran at the same time as
# another in the same folder can leave a record without a compiler, and
# every configure after it then fails ("No CMAKE_CXX_COMPILER could be
# found"). Such a record is removed here, so that project() identifies the
# compiler again.
set(compiler_record "${CMAKE_BINARY_DIR}/CMakeFiles/${CMAKE_VERSION}/CMakeCXXCompiler.cmake")
if(EXISTS "${compiler_record}")
  file(STRINGS "${compiler_record}" compiler_found REGEX "^set\\(CMAKE_CXX_COMPILER(_ID)? \"[^\"]+\"\\)$")
  list(LENGTH compiler_found compiler_found)
  if(NOT compiler_found EQUAL 2)
    message(STATUS "${compiler_record} names no compiler, as an interrupted or concurrent"
      " configure can leave it: identifying the compiler again")
    file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/CMakeFiles/${CMAKE_VERSION}")
  endif()
endif()
