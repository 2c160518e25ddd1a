# Settings of the native build of the platform-free code.

option(FX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(FX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(FX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
