# The Windows executables' version resource and icon (cmake/windows/version.rc.in):
#   rvx_add_windows_resources(TARGET DESCRIPTION "what the program is")
#   rvx_version_numbers(VERSION OUT)   "2.02" -> "2,2,0,0", as VERSIONINFO and the installer take it
# The version, company and product name come from the top CMakeLists.txt; the icon is the one JUCE
# makes for the application from its ICON_BIG and ICON_SMALL (app/CMakeLists.txt), so every
# executable shows the same icon and no .ico is kept in the tree. The application target must be
# defined before the first call.
enable_language(RC)

# The four 16-bit numbers of VERSIONINFO, without leading zeros (which the resource compiler would
# read as octal: "2.08" must not become 2,08).
function(rvx_version_numbers version out)
    string(REPLACE "." ";" parts "${version}")
    set(numbers)
    foreach(part IN LISTS parts)
        if(NOT part MATCHES "^[0-9]+$")
            message(FATAL_ERROR "version ${version}: '${part}' is not a number")
        endif()
        string(REGEX REPLACE "^0+([0-9])" "\\1" part "${part}")
        list(APPEND numbers "${part}")
    endforeach()
    list(LENGTH numbers count)
    if(count GREATER 4)
        message(FATAL_ERROR "version ${version} has more than four parts")
    endif()
    while(count LESS 4)
        list(APPEND numbers 0)
        math(EXPR count "${count} + 1")
    endwhile()
    string(REPLACE ";" "," numbers "${numbers}")
    set(${out} "${numbers}" PARENT_SCOPE)
endfunction()

function(rvx_add_windows_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
    if(NOT arg_DESCRIPTION)
        message(FATAL_ERROR "rvx_add_windows_resources(${target}): DESCRIPTION is missing")
    endif()
    get_target_property(rc_icon ${RVX_APPLICATION_NAME} JUCE_ICON_FILE)
    if(NOT rc_icon OR NOT EXISTS "${rc_icon}")
        message(FATAL_ERROR "rvx_add_windows_resources(${target}): JUCE made no icon for ${RVX_APPLICATION_NAME}")
    endif()
    # The file's name: a JUCE target's product name (its OUTPUT_NAME is a generator expression of
    # it), else the target's own.
    get_target_property(rc_internal_name ${target} JUCE_PRODUCT_NAME)
    if(NOT rc_internal_name)
        set(rc_internal_name "${target}")
    endif()
    set(rc_file_name "${rc_internal_name}.exe")
    set(rc_description "${arg_DESCRIPTION}")
    rvx_version_numbers("${RVX_APPLICATION_VERSION}" rc_version_numbers)
    set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in" "${rc_file}" @ONLY)
    target_sources(${target} PRIVATE "${rc_file}")
endfunction()
