# Included before project(), which identifies the compiler: stops on, or
# mends, what would make that go wrong.

# CMake 3.25 with make cannot build in a path with one of these characters
# (each tried: CMake's compiler checks fail, or make does, or, for "$",
# compile_commands.json names another path, which clang-tidy cannot find).
# Stop here, with a message that says why.
foreach(folder IN ITEMS "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
  if(folder MATCHES "[][\"\\;?:#|<>$]")
    message(FATAL_ERROR "${folder}: a path with the character '${CMAKE_MATCH_0}', which CMake"
      " cannot build in (nor any of [ ] \" \\ ; ? : # | < > $); clone or build in a folder"
      " whose path has none")
  endif()
endforeach()

# CMake records the compiler that it found in CMakeFiles/<version>/ and
# trusts that record in every later configure. Two configures at once in
# one folder can leave a record without a compiler, and every later
# configure then fails ("No CMAKE_CXX_COMPILER could be found"). Removing
# the record makes project() identify the compiler again.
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

# CMake learns the compiler's library folders from its link line, which
# names temporary files in TMPDIR. CMake 3.25 splits that line as a shell
# would, and as a CMake list, so a quote, backslash or ";" in TMPDIR
# leaves it unread, and find_package then misses GoogleTest in the
# architecture's library folder.
# While project() runs, TMPDIR is ".", the compiler's working folder in the
# build tree; after-project.cmake gives the user's back.
if("$ENV{TMPDIR}" MATCHES "['\";\\\\]")
  set(user_tmpdir "$ENV{TMPDIR}")
  set(ENV{TMPDIR} .)
endif()
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/after-project.cmake")

# The presets name each build's generator, compiler (its toolchain file),
# flags and build type, so that what a builder's environment sets of them
# changes no download's bytes: say which of them the environment set for
# nothing.
set(unused "")
foreach(variable IN ITEMS CC CFLAGS)
  if(NOT "$ENV{${variable}}" STREQUAL "")
    list(APPEND unused ${variable})
  endif()
endforeach()
if(NOT "$ENV{CXX}" STREQUAL "" AND DEFINED CACHE{CMAKE_TOOLCHAIN_FILE})
  list(APPEND unused CXX)
endif()
# Each variable of the environment, and the cache entry that the preset
# sets in its place.
set(variables CXXFLAGS LDFLAGS CMAKE_TOOLCHAIN_FILE CMAKE_BUILD_TYPE
  CMAKE_EXPORT_COMPILE_COMMANDS)
set(settings CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_TOOLCHAIN_FILE CMAKE_BUILD_TYPE
  CMAKE_EXPORT_COMPILE_COMMANDS)
foreach(variable setting IN ZIP_LISTS variables settings)
  if(NOT "$ENV{${variable}}" STREQUAL "" AND DEFINED CACHE{${setting}}
      AND NOT "$ENV{${variable}}" STREQUAL "$CACHE{${setting}}")
    list(APPEND unused ${variable})
  endif()
endforeach()
if(NOT "$ENV{CMAKE_GENERATOR}" STREQUAL "" AND NOT "$ENV{CMAKE_GENERATOR}" STREQUAL CMAKE_GENERATOR)
  foreach(variable IN ITEMS CMAKE_GENERATOR CMAKE_GENERATOR_PLATFORM CMAKE_GENERATOR_TOOLSET
      CMAKE_GENERATOR_INSTANCE)
    if(NOT "$ENV{${variable}}" STREQUAL "")
      list(APPEND unused ${variable})
    endif()
  endforeach()
endif()
if(unused)
  list(JOIN unused ", " unused)
  message(STATUS "Not used, though the environment sets them: ${unused}. The project builds"
    " C++ alone, and this build's preset names its generator, compiler, flags and build type"
    " (CMakePresets.json).")
endif()
unset(unused)
unset(variables)
unset(settings)
