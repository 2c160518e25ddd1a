# Settings of the cross build for 32-bit Windows.

# Every program and DLL is linked statically (each links this target):
# GAMMA.zfx imports only system DLLs and QTRFRM40.dll, and the test programs
# need no mingw runtime DLLs beside them.
add_library(fx_static_runtime INTERFACE)
target_link_options(fx_static_runtime INTERFACE -static)

# The module, the frame library, the host and the tests sit in one folder, as
# a host installs them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)

# Resources are compiled by llvm-windres: it writes a control's class name
# into a dialog template as the script gives it, where GNU windres writes it
# in upper case. Given as the compile rule rather than as the compiler (the
# toolchain names none), so that a build folder whose resource compiler was
# found before uses it too.
find_program(FX_RC_COMPILER NAMES llvm-windres llvm-windres-14 REQUIRED)
set(CMAKE_RC_COMPILE_OBJECT
    "${FX_RC_COMPILER} --target=${MINGW_PREFIX} -O coff <DEFINES> <INCLUDES> <FLAGS> <SOURCE> <OBJECT>")

# The Wine prefix the programs run in, made once before any test runs.
set(FX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
add_custom_command(OUTPUT ${FX_WINEPREFIX}/.fx-ready
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh ${FX_WINEPREFIX}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh
    COMMENT "Preparing the Wine prefix")
add_custom_target(wineprefix ALL DEPENDS ${FX_WINEPREFIX}/.fx-ready)

# ./fx's prefix, apart from the tests' one: it holds the user's state (the
# text last accepted in the panel, what `register` wrote), and a desktop made
# there by a run without a display never meets the tests' windows.
set(FX_HOST_WINEPREFIX ${CMAKE_BINARY_DIR}/fx-wineprefix)
add_custom_command(OUTPUT ${FX_HOST_WINEPREFIX}/.fx-ready
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh ${FX_HOST_WINEPREFIX}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh
    COMMENT "Preparing the Wine prefix of ./fx")
add_custom_target(fx_wineprefix ALL DEPENDS ${FX_HOST_WINEPREFIX}/.fx-ready)

# The module's code, as objects: linked into GAMMA.zfx and, for the tests of
# its inner parts (the patch renderer with host display contexts, say), into
# test programs. The folders that hold the sources add them.
add_library(gamma_objects OBJECT)
target_include_directories(gamma_objects PUBLIC ${PROJECT_SOURCE_DIR})
# No C++ exception may reach the host, and none is used: without exception
# tables the module links no unwinder and no thread library, so it keeps no
# TLS callback and imports only what its own code calls.
target_compile_options(gamma_objects PRIVATE -fno-exceptions)
target_link_libraries(gamma_objects PRIVATE fx_warnings)
target_link_libraries(gamma_objects PUBLIC fxcore qtrfrm40 user32 gdi32 advapi32 kernel32)

# The effect module: the objects and the export list.
add_library(gamma_module SHARED ${PROJECT_SOURCE_DIR}/plugin/gamma.def)
set_target_properties(gamma_module PROPERTIES
    OUTPUT_NAME GAMMA PREFIX "" SUFFIX ".zfx")
target_link_libraries(gamma_module PRIVATE gamma_objects fx_static_runtime)
