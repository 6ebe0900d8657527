# 32-bit ARM Linux, ARMv7 with hard float, as Debian's armhf, with Debian's
# cross compiler (Debian: g++-arm-linux-gnueabihf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
