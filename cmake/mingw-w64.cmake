# Cross build for Windows with Debian's mingw-w64 compilers (posix threads).
# KESTRUM_WINDOWS_ARCH picks the target: i686 (32-bit) or x86_64 (64-bit); the toolchain files
# mingw-w64-i686.cmake and mingw-w64-x86_64.cmake set it. Libraries built for the target
# (bzip2, LZO) are looked for under KESTRUM_WINDOWS_DEPS (environment or cache).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KESTRUM_WINDOWS_ARCH})
set(triple ${KESTRUM_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT KESTRUM_WINDOWS_DEPS AND DEFINED ENV{KESTRUM_WINDOWS_DEPS})
  set(KESTRUM_WINDOWS_DEPS $ENV{KESTRUM_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${KESTRUM_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: the DLL and the tool need nothing beside them but Windows itself.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# zlib from libz-mingw-w64-dev, whose import library (libz.dll.a) FindZLIB would otherwise pick.
set(ZLIB_LIBRARY /usr/${triple}/lib/libz.a CACHE FILEPATH "Static zlib for Windows")
