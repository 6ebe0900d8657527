# 32-bit x86 Linux (Debian: g++-i686-linux-gnu). Not every kernel runs
# 32-bit executables, so the tests run them through qemu-i386 everywhere.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
