# Included before project(), where CMake identifies the compiler and reads
# what it can do; project() then includes after-project.cmake
# (CMAKE_PROJECT_INCLUDE).

# CMake 3.25 with make cannot build in a folder whose path holds one of
# these characters (tried each: its own compiler checks fail, or make does,
# or, for "$", compile_commands.json names another path, which clang-tidy
# cannot find); said here, before they fail in words that do not say why.
foreach(folder IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
  if(folder MATCHES "[][\"\\;?:#|<>$]")
    message(FATAL_ERROR "${folder}: a path with the character '${CMAKE_MATCH_0}', which CMake"
      " cannot build in (nor any of [ ] \" \\ ; ? : # | < > $); clone or build in a folder"
      " whose path has none")
  endif()
endforeach()

# CMake identifies the compiler once per build folder and keeps what it
# found in CMakeFiles/<version>/; every later configure trusts that record.
# A configure that ran at the same time as another in the same folder can
# leave a record without a compiler, and every configure after it then
# fails ("No CMAKE_CXX_COMPILER could be found"). Such a record is removed
# here, so that project() identifies the compiler again.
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

# CMake learns the compiler's libraries and their folders from its link
# line, which names the compiler's temporary files, in TMPDIR. CMake 3.25
# splits that line as a shell would, so a quote in TMPDIR leaves it
# unread, and find_package then misses what is in the architecture's
# library folder (GoogleTest). While project() runs, the compiler's
# temporary files go to its working folder, a scratch folder of the build
# tree, by a relative path that holds no quote.
if("$ENV{TMPDIR}" MATCHES "['\"\\\\]")
  set(user_tmpdir "$ENV{TMPDIR}")
  set(ENV{TMPDIR} .)
endif()
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/after-project.cmake")
