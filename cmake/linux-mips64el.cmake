# 64-bit little-endian MIPS Linux, MIPS64r2, the n64 ABI and hardware
# floating point, as Debian 12's mips64el builds, with Debian's cross
# compiler (Debian: g++-mips64el-linux-gnuabi64), whose default is that base
# (-march=mips64r2).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(CMAKE_CXX_COMPILER mips64el-linux-gnuabi64-g++)
# Debian's glibc for MIPS, built to run on kernels from 3.2 on, marks its
# objects (crt1.o among them) as needing an executable stack: kernels before
# 4.8 ran their emulation of a floating-point instruction in a branch's
# delay slot on the stack. The program does no floating point, and its
# stack stays not executable, as every other download's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-z,noexecstack")
