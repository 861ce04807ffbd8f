# Warnings are errors of taste: keep them at zero in our own code. RVX_WARNINGS_AS_ERRORS makes
# them fail the build (scripts/test sets it).
option(RVX_WARNINGS_AS_ERRORS "Make warnings in the project's own code fail the build" OFF)

function(rvx_enable_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
    if(RVX_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
