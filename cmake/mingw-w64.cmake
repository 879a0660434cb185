# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and GoogleTest need). Libraries built for Windows
# come from TILEKIT_WIN_DEPS, the prefix packaging/windows.sh fills, and from
# the MinGW system root; programs and build tools always come from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tilekit_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tilekit_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tilekit_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tilekit_mingw}-windres)

if(NOT TILEKIT_WIN_DEPS)
  if(DEFINED ENV{TILEKIT_WIN_DEPS})
    set(TILEKIT_WIN_DEPS "$ENV{TILEKIT_WIN_DEPS}")
  else()
    get_filename_component(TILEKIT_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win/deps" ABSOLUTE)
  endif()
endif()
# try_compile projects read this file again and need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TILEKIT_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH "${TILEKIT_WIN_DEPS}" /usr/${tilekit_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TILEKIT_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
