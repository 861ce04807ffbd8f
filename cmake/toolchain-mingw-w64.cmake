# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DRVX_MINGW_PREFIX=DIR ...
# RVX_MINGW_PREFIX is the folder the Windows builds of zlib, libpng, libjpeg-turbo and googletest were
# installed into (scripts/build-windows makes it); the target's libraries are searched there only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RVX_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RVX_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RVX_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${RVX_MINGW_HOST}-windres)
set(CMAKE_AR ${RVX_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${RVX_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

# Try-compiles see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RVX_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${RVX_MINGW_HOST})
if(RVX_MINGW_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${RVX_MINGW_PREFIX}")
endif()
# Programs run on the build machine; libraries, headers and packages come from the target's tree.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target's prefix only, never with the build machine's libraries.
if(RVX_MINGW_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${RVX_MINGW_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# The programs must start on a Windows machine with nothing installed: the compiler's own
# run-time libraries (libstdc++, libgcc, winpthread) are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
