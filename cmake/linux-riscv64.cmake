# 64-bit RISC-V Linux, RV64GC, as Debian and the other distributions for
# RISC-V build (Debian: g++-riscv64-linux-gnu, whose default is
# -march=rv64gc).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)
