# The host, with clang++ in place of g++.
set(CMAKE_CXX_COMPILER clang++)
