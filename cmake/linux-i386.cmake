# 32-bit x86 Linux, with Debian's cross compiler (Debian: g++-i686-linux-gnu).
# Not every kernel runs such executables itself; the tests run them through
# qemu-i386 on every machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
