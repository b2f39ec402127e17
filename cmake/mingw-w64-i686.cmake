# 32-bit or 64-bit Windows: see mingw-w64.cmake.
set(KESTRUM_WINDOWS_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
