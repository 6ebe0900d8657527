# 32-bit ARM Linux, ARMv5TE with soft float, as Debian's armel (Debian:
# g++-arm-linux-gnueabi). A static program of this kind takes no
# floating-point convention from the system, so it runs on armel and armhf
# alike, ARMv6 and ARMv7 included.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
