# RVX_SANITIZE selects one sanitizer set for the whole build (JUCE included, so that
# instrumented and uninstrumented code never share state):
#   ""                    none
#   "address,undefined"   ASan + UBSan
#   "thread"              TSan
set(RVX_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address,undefined or thread")

if(RVX_SANITIZE)
    message(STATUS "Building with -fsanitize=${RVX_SANITIZE}")
    add_compile_options(-fsanitize=${RVX_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${RVX_SANITIZE})
    if(RVX_SANITIZE STREQUAL "thread")
        # GCC notes that TSan cannot see std::atomic_thread_fence, which Asio's headers use.
        add_compile_options(-Wno-tsan)
    endif()
    if(RVX_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
