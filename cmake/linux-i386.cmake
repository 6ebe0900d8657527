# 32-bit x86 Linux, with the host's g++ in 32-bit mode (Debian: g++-multilib).
# Not every kernel runs such executables itself; the tests run them through
# qemu-i386 on every machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
