# The host, x86-64 Linux, with the program linked statically against musl
# instead of glibc (Debian: musl-tools). g++ compiles against musl's headers
# through the specs file that musl-gcc uses. Debian ships no C++ library
# built for musl; the program needs none, and in a static link nothing of
# libstdc++ is pulled in when nothing refers to it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER g++)
# The compiler flags reach the link too, so the specs are named once.
set(CMAKE_CXX_FLAGS_INIT "-specs /usr/lib/x86_64-linux-musl/musl-gcc.specs")
# musl has no shared C library here, so even the compiler checks link statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Which C library the program is linked against, for the checks that depend
# on what the library does at start-up.
set(TEST_PROGRAM_LIBC musl)
