# The native build with clang++ (the preset clang).
set(CMAKE_CXX_COMPILER clang++)
