# 64-bit x86 Windows (Debian: g++-mingw-w64-x86-64-win32).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
