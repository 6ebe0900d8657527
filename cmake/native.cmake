# The native builds' compiler, named here so that the compiler that a
# builder's environment names (CXX, CMAKE_TOOLCHAIN_FILE) does not change
# what they build.
set(CMAKE_CXX_COMPILER g++)
