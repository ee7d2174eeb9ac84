# Cross-builds for 64-bit Windows with Debian's MinGW-w64, against the static
# sysroot that scripts/windows-sysroot builds.
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The sysroot is VELMORA_WINDOWS_SYSROOT (a CMake or environment variable),
# else $VELMORA_WINDOWS_CACHE/sysroot, else ~/.cache/velmora-windows/sysroot.
# Everything links statically: a Windows program whose DLLs are missing dies
# before main() without a word, so the exe carries all of its libraries.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA_MINGW_TRIPLE x86_64-w64-mingw32)

# The -posix compilers: the plain x86_64-w64-mingw32-g++ uses the win32
# thread model, which has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${VELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres)
# CMake cannot derive the binutils prefix from a compiler name ending in
# "-posix", and the host's ar and ranlib do not index PE objects.
find_program(CMAKE_AR ${VELMORA_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB ${VELMORA_MINGW_TRIPLE}-ranlib REQUIRED)
find_program(CMAKE_STRIP ${VELMORA_MINGW_TRIPLE}-strip)

if(NOT VELMORA_WINDOWS_SYSROOT)
  if(DEFINED ENV{VELMORA_WINDOWS_SYSROOT})
    set(VELMORA_WINDOWS_SYSROOT "$ENV{VELMORA_WINDOWS_SYSROOT}")
  elseif(DEFINED ENV{VELMORA_WINDOWS_CACHE})
    set(VELMORA_WINDOWS_SYSROOT "$ENV{VELMORA_WINDOWS_CACHE}/sysroot")
  else()
    set(VELMORA_WINDOWS_SYSROOT "$ENV{HOME}/.cache/velmora-windows/sysroot")
  endif()
endif()
# try_compile projects read this file again; they must see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_SYSROOT)

# The sysroot comes first so that its static zlib wins over the import
# library libz.dll.a that Debian ships beside libz.a.
set(CMAKE_FIND_ROOT_PATH "${VELMORA_WINDOWS_SYSROOT}" /usr/${VELMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# pkg-config reads only the sysroot's .pc files, and with --static, since
# every library there is an archive whose own dependencies must be linked too.
set(ENV{PKG_CONFIG_LIBDIR}
    "${VELMORA_WINDOWS_SYSROOT}/lib/pkgconfig:${VELMORA_WINDOWS_SYSROOT}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments given to pkg-config")

# Test programs run under Wine, which ctest and gtest_discover_tests use
# through this emulator. Builds that must not start Wine pass it empty.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VELMORA_WINE wine)
  if(VELMORA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VELMORA_WINE}")
  endif()
endif()
