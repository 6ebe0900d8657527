# 64-bit little-endian POWER Linux, POWER8 and later, as Debian's ppc64el
# builds, with Debian's cross compiler (Debian: g++-powerpc64le-linux-gnu),
# whose default is that base (no -mcpu: it defines _ARCH_PWR8).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_CXX_COMPILER powerpc64le-linux-gnu-g++)
