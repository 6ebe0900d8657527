# Warning and sanitizer options for the program, its case table and the
# benchmark's floor. Warnings become errors through
# CMAKE_COMPILE_WARNING_AS_ERROR, which the presets set; turn it off with a
# compiler newer than the code.

add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic)

set(PROGRAM_SANITIZERS "" CACHE STRING
  "Comma-separated -fsanitize= list for the program and its case table")
add_library(project_sanitizers INTERFACE)
if(PROGRAM_SANITIZERS)
  target_compile_options(project_sanitizers INTERFACE
    -fsanitize=${PROGRAM_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_sanitizers INTERFACE -fsanitize=${PROGRAM_SANITIZERS})
endif()

# find_tool(VARIABLE NAME PACKAGE [find_program options]): finds a program,
# or stops the configure, naming the Debian package that provides it.
function(find_tool variable name package)
  find_program(${variable} ${name} ${ARGN})
  if(NOT ${variable})
    message(FATAL_ERROR "${name} not found: install the Debian package ${package}"
      " (bash setup/debian-packages.sh all, as root)")
  endif()
endfunction()
