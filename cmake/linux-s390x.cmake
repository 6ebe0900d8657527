# IBM Z Linux (s390x), z196 and later, as Debian's s390x builds, with
# Debian's cross compiler (Debian: g++-s390x-linux-gnu), whose default is
# that base (-march=z196).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
