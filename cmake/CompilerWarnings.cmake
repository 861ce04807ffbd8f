# Warnings are errors of taste, not of build: keep them at zero in our own code.
function(rvx_enable_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
endfunction()
