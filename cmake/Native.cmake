# Settings of the native build of the platform-free code.

option(FX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(FX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(FX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()

if(FX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "FX_FUZZ needs clang (libFuzzer)")
    endif()
    # Coverage feedback for everything, fxcore included; only the fuzz
    # targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
