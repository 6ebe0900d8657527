# 32-bit ARM Linux, ARMv7 with hard float, as Debian's armhf, with Debian's
# cross compiler (Debian: g++-arm-linux-gnueabihf). The processor is named
# as Debian names the architecture, and so is the release archive.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armhf)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
