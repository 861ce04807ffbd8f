# The Windows build's libraries (cmake/toolchain-mingw-w64.cmake sets RVX_MINGW_PREFIX, the folder
# scripts/build-windows installs them into):
#   Boost::headers    Boost's headers (only the boost folder, through <prefix>/boost-include),
#                     with the Windows socket libraries Asio needs
#   RvxWindows::zlib, RvxWindows::png, RvxWindows::jpeg   the image libraries JUCE uses
#   RvxWindows::qrencode   the QR code encoder the window's web remote dialog draws with
# googletest is found as on Linux (find_package(GTest CONFIG)), in the prefix.
if(NOT RVX_MINGW_PREFIX OR NOT EXISTS "${RVX_MINGW_PREFIX}/boost-include/boost/version.hpp")
    message(FATAL_ERROR "RVX_MINGW_PREFIX must name the Windows libraries' prefix (scripts/build-windows)")
endif()

add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${RVX_MINGW_PREFIX}/boost-include"
    # Windows 7 and later; Asio's sockets need Winsock 2 and its extensions.
    INTERFACE_COMPILE_DEFINITIONS "_WIN32_WINNT=0x0601;WIN32_LEAN_AND_MEAN"
    INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

# rvx_windows_library(NAME FILE [DEPENDENCY...]): an imported static library of the prefix.
function(rvx_windows_library name file)
    set(path "${RVX_MINGW_PREFIX}/lib/${file}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "${path} is missing: run scripts/build-windows")
    endif()
    add_library(RvxWindows::${name} STATIC IMPORTED)
    set_target_properties(RvxWindows::${name} PROPERTIES
        IMPORTED_LOCATION "${path}"
        INTERFACE_INCLUDE_DIRECTORIES "${RVX_MINGW_PREFIX}/include"
        INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

rvx_windows_library(zlib libz.a)
rvx_windows_library(png libpng16.a RvxWindows::zlib)
rvx_windows_library(jpeg libjpeg.a)
rvx_windows_library(qrencode libqrencode.a)

# Debian's JUCE package links juce_core with zlib by its bare name (`z`): the linker finds the
# prefix's libz.a through the library path.
link_directories("${RVX_MINGW_PREFIX}/lib")
