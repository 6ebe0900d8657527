# Build options shared by the program, its test harness and the benchmark:
# link a target to these interface libraries to take them on.

# Warnings are errors for everything this project compiles.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)

# Sanitizers named here (for example "address,undefined") instrument the
# program and the test harness alike.
set(SANITIZERS "" CACHE STRING "Comma-separated -fsanitize= list for the program and its tests")
add_library(project_sanitizers INTERFACE)
if(SANITIZERS)
  target_compile_options(project_sanitizers INTERFACE
    -fsanitize=${SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_sanitizers INTERFACE -fsanitize=${SANITIZERS})
endif()
