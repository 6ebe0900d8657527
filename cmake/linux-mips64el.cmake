# 64-bit little-endian MIPS Linux, MIPS64r2, the n64 ABI and hardware
# floating point, as Debian 12's mips64el builds, with Debian's cross
# compiler (Debian: g++-mips64el-linux-gnuabi64), whose default is that base
# (-march=mips64r2).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(CMAKE_CXX_COMPILER mips64el-linux-gnuabi64-g++)
