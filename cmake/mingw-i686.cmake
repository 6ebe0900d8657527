# 32-bit x86 Windows (Debian: g++-mingw-w64-i686-win32).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
