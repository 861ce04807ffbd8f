# The JUCE modules are compiled once, into two static libraries:
#   rvx_juce_core  juce_core only; the non-GUI subsystems link this and nothing more
#   rvx_juce_data  juce_events, juce_data_structures (the message loop, the settings file), on
#                  top of rvx_juce_core; no GUI
#   rvx_juce_crypto juce_cryptography (hashes), on top of rvx_juce_core; no GUI
#   rvx_juce_gui   juce_graphics, juce_gui_basics, on top of rvx_juce_data; the application and
#                  the GUI tests link it
# The module targets that JUCE's CMake package defines carry their sources as INTERFACE sources,
# which would compile them again into every target that links them; here each module's sources
# are built exactly once.

set(RVX_JUCE_SETTINGS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DEBUG_XERRORS=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_APPLICATION_NAME_STRING="${RVX_APPLICATION_NAME}"
    JUCE_APPLICATION_VERSION_STRING="${RVX_APPLICATION_VERSION}")

add_library(rvx_juce_core STATIC)
target_link_libraries(rvx_juce_core
    PRIVATE juce::juce_core
    PUBLIC juce::juce_recommended_config_flags Threads::Threads)
target_compile_definitions(rvx_juce_core
    PUBLIC ${RVX_JUCE_SETTINGS}
    INTERFACE $<TARGET_PROPERTY:rvx_juce_core,COMPILE_DEFINITIONS>)
target_include_directories(rvx_juce_core
    INTERFACE $<TARGET_PROPERTY:rvx_juce_core,INCLUDE_DIRECTORIES>)
# JUCE's own sources are not ours to keep warning-free.
target_compile_options(rvx_juce_core PRIVATE -w)
if(WIN32)
    # Debian's JUCE uses the system's zlib, on Windows the prefix's.
    target_link_libraries(rvx_juce_core PUBLIC RvxWindows::zlib)
endif()

# rvx_juce_modules(TARGET MODULE...): builds the modules' sources into TARGET once.
function(rvx_juce_modules target)
    foreach(module IN LISTS ARGN)
        get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${module_sources})
        target_compile_definitions(${target} PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_compile_options(${target} PRIVATE -w)
    if(WIN32)
        # A module's object has more sections than the PE/COFF default allows (juce_gui_basics).
        target_compile_options(${target} PRIVATE -Wa,-mbig-obj)
    endif()
endfunction()

add_library(rvx_juce_data STATIC)
rvx_juce_modules(rvx_juce_data juce_events juce_data_structures)
target_link_libraries(rvx_juce_data PUBLIC rvx_juce_core)

add_library(rvx_juce_crypto STATIC)
rvx_juce_modules(rvx_juce_crypto juce_cryptography)
target_link_libraries(rvx_juce_crypto PUBLIC rvx_juce_core)

add_library(rvx_juce_gui STATIC)
rvx_juce_modules(rvx_juce_gui juce_graphics juce_gui_basics)
if(WIN32)
    # JUCE's image loaders use the prefix's libpng and libjpeg-turbo (Debian's JUCE carries no
    # copies of its own); the Windows libraries the GUI module names for MinGW.
    target_link_libraries(rvx_juce_gui PUBLIC rvx_juce_data RvxWindows::png RvxWindows::jpeg dxgi)
else()
    target_link_libraries(rvx_juce_gui
        PUBLIC rvx_juce_data
               juce::pkgconfig_juce_graphics_LINUX_DEPS
               juce::pkgconfig_JUCE_IMG_LINUX_DEPS
               # JUCE loads libX11 at run time and unloads it at shutdown, which hides the
               # library from leak reports; linking it keeps it mapped.
               "-Wl,--no-as-needed" X11::X11 "-Wl,--as-needed"
               ${CMAKE_DL_LIBS})
endif()
