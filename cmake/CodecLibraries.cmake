# The codec libraries as imported targets JPEG::JPEG, PNG::PNG, TIFF::TIFF,
# GIF::GIF, WebP::webp, WebP::webpdemux, WebP::webpmux and ZLIB::ZLIB, the
# same names in both trees, visible to the whole project.
include_guard(GLOBAL)

if(NOT WIN32)
    # Debian's own builds of the same versions.
    set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
    find_package(JPEG REQUIRED)
    find_package(PNG REQUIRED)
    find_package(TIFF REQUIRED)
    find_package(ZLIB REQUIRED)
    find_package(GIF 5 REQUIRED)
    unset(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL)
    # Debian's libwebp-dev ships no CMake package, only its libraries.
    find_path(FX_WEBP_INCLUDE_DIR webp/decode.h)
    if(NOT FX_WEBP_INCLUDE_DIR)
        message(FATAL_ERROR "libwebp is missing (Debian package libwebp-dev): run cmake/setup.sh")
    endif()
    foreach(lib webp webpdemux webpmux)
        find_library(FX_WEBP_${lib}_LIBRARY ${lib})
        if(NOT FX_WEBP_${lib}_LIBRARY)
            message(FATAL_ERROR "lib${lib} is missing (Debian package libwebp-dev): run cmake/setup.sh")
        endif()
        add_library(WebP::${lib} UNKNOWN IMPORTED GLOBAL)
        set_target_properties(WebP::${lib} PROPERTIES
            IMPORTED_LOCATION ${FX_WEBP_${lib}_LIBRARY}
            INTERFACE_INCLUDE_DIRECTORIES ${FX_WEBP_INCLUDE_DIR})
    endforeach()
    set_target_properties(WebP::webpdemux WebP::webpmux PROPERTIES INTERFACE_LINK_LIBRARIES WebP::webp)
    return()
endif()

# For Windows: the same releases, from Debian's source packages (fetched by
# cmake/setup.sh), cross-built with this build's toolchain file into a cache
# outside the source and build trees, and linked statically, so fxhost.exe
# reads and writes the same bytes on Windows and under Wine. They are built
# here, at configure time, rather than as ExternalProjects: the cache is
# shared by every build tree and clone on the machine, so a build tree's own
# stamps could not tell whether it is up to date, and with the files in place
# before generation the imported targets are plain static libraries. Built
# once per machine (some 15 s), a configure afterwards only reads a stamp.

if(NOT "$ENV{FX_CACHE_DIR}" STREQUAL "")
    set(fx_cache_default "$ENV{FX_CACHE_DIR}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(fx_cache_default "$ENV{XDG_CACHE_HOME}/gammafx")
else()
    set(fx_cache_default "$ENV{HOME}/.cache/gammafx")
endif()
set(FX_CACHE_DIR "${fx_cache_default}" CACHE PATH
    "Cache of the codec libraries' sources and Windows builds (the same place as cmake/setup.sh's)")

# zlib for mingw is a Debian package; the static archive, not the DLL's
# import library.
find_path(FX_ZLIB_INCLUDE_DIR zlib.h)
find_library(FX_ZLIB_LIBRARY NAMES libz.a)
if(NOT FX_ZLIB_INCLUDE_DIR OR NOT FX_ZLIB_LIBRARY)
    message(FATAL_ERROR "zlib for mingw is missing (Debian package libz-mingw-w64-dev): run cmake/setup.sh")
endif()

# Source package, then each library's build options. Everything static; the
# TIFF codecs are those the host reads and writes (none, LZW, PackBits,
# Deflate, JPEG, LZMA, and the fax codecs of bilevel scans: CCITT RLE, Group
# 3 and 4) and nothing else: fewer decoders for a hostile file to reach, and
# no dependency beyond the libraries built here and zlib. liblzma (from
# xz-utils) is built before libtiff, without its tools.
# libjpeg-turbo with its arithmetic coder both ways, as Debian's own build
# has it: arithmetic-coded files are read and written as they came.
set(fx_jpeg_options
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON)
set(fx_png_options
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
    -DZLIB_LIBRARY=${FX_ZLIB_LIBRARY} -DZLIB_INCLUDE_DIR=${FX_ZLIB_INCLUDE_DIR})
set(fx_lzma_options
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DHAVE_GETOPT_LONG=OFF)
set(fx_tiff_options
    -DBUILD_SHARED_LIBS=OFF
    -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dtiff-deprecated=OFF
    -Dcxx=OFF -Dtiff-opengl=OFF
    -Dlzw=ON -Dpackbits=ON -Dzlib=ON -Djpeg=ON
    -Dccitt=ON -Dthunder=OFF -Dnext=OFF -Dlogluv=OFF -Dmdi=OFF -Dpixarlog=OFF
    -Dold-jpeg=OFF -Djpeg12=OFF -Dlibdeflate=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=ON -Dzstd=OFF -Dwebp=OFF
    -DCMAKE_C_FLAGS=-DLZMA_API_STATIC
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_Deflate=ON -DCMAKE_DISABLE_FIND_PACKAGE_JBIG=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_LERC=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_ZSTD=ON -DCMAKE_DISABLE_FIND_PACKAGE_WebP=ON
    -DZLIB_LIBRARY=${FX_ZLIB_LIBRARY} -DZLIB_INCLUDE_DIR=${FX_ZLIB_INCLUDE_DIR})
# giflib through the project's small build of its library sources
# (cmake/giflib), which the key covers too.
set(fx_gif_build_dir ${CMAKE_CURRENT_LIST_DIR}/giflib)
set(fx_gif_options -DGIFLIB_SOURCE_DIR=${FX_CACHE_DIR}/sources/giflib)
# libwebp with its demux and mux libraries and none of its programs; no
# threads of its own (the host runs files on threads of its own), no image
# libraries of the machine found by its configure.
set(fx_webp_options
    -DBUILD_SHARED_LIBS=OFF -DWEBP_LINK_STATIC=ON -DWEBP_ENABLE_SIMD=ON -DWEBP_USE_THREAD=OFF
    -DWEBP_BUILD_LIBWEBPMUX=ON
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
    -DWEBP_BUILD_WEBP_JS=OFF -DWEBP_NEAR_LOSSLESS=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_SDL=ON)

# Builds the libraries into PREFIX, unless a finished build is there.
function(fx_build_codec_libraries prefix)
    set(done ${prefix}/.complete)
    if(EXISTS ${done})
        return()
    endif()
    # Another build tree may be building the same set right now.
    file(LOCK ${FX_CACHE_DIR}/codecs.lock GUARD FUNCTION TIMEOUT 0 RESULT_VARIABLE busy)
    if(busy)
        message("Codec libraries: waiting for another build tree that is building them")
        file(LOCK ${FX_CACHE_DIR}/codecs.lock GUARD FUNCTION TIMEOUT 1800)
    endif()
    if(EXISTS ${done})
        return()
    endif()

    set(work ${prefix}.work)
    file(REMOVE_RECURSE ${prefix} ${work})
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    set(common -G ${CMAKE_GENERATOR} -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
        -DCMAKE_TOOLCHAIN_FILE=${fx_toolchain}
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${prefix})
    set(tiff_extra -DJPEG_LIBRARY=${prefix}/lib/libjpeg.a -DJPEG_INCLUDE_DIR=${prefix}/include
        -DLIBLZMA_LIBRARY=${prefix}/lib/liblzma.a -DLIBLZMA_INCLUDE_DIR=${prefix}/include)

    foreach(lib jpeg png lzma tiff gif webp)
        set(src ${FX_CACHE_DIR}/sources/${fx_${lib}_source})
        if(DEFINED fx_${lib}_build_dir)
            set(src ${fx_${lib}_build_dir})
        endif()
        set(bin ${work}/${lib})
        set(log ${work}/${lib}.log)
        set(extra)
        if(lib STREQUAL "tiff")
            set(extra ${tiff_extra})
        endif()
        # On stderr: the pause is worth a word even when the configure's
        # output is hidden.
        message("Codec libraries: building ${fx_${lib}_source} ${fx_${lib}_version} for Windows, "
            "once for this machine, into ${prefix}")
        foreach(step configure build install)
            if(step STREQUAL "configure")
                set(cmd ${CMAKE_COMMAND} -S ${src} -B ${bin} ${common} ${fx_${lib}_options} ${extra})
            elseif(step STREQUAL "build")
                set(cmd ${CMAKE_COMMAND} --build ${bin} -j ${cores})
            else()
                set(cmd ${CMAKE_COMMAND} --install ${bin})
            endif()
            file(MAKE_DIRECTORY ${work})
            execute_process(COMMAND ${cmd} OUTPUT_FILE ${log}.${step} ERROR_FILE ${log}.${step}
                RESULT_VARIABLE result)
            if(NOT result EQUAL 0)
                file(READ ${log}.${step} text)
                string(LENGTH "${text}" length)
                if(length GREATER 4000)
                    math(EXPR from "${length} - 4000")
                    string(SUBSTRING "${text}" ${from} -1 text)
                endif()
                message(FATAL_ERROR "Codec libraries: the ${step} step of ${fx_${lib}_source} failed "
                    "(whole log: ${log}.${step}):\n${text}")
            endif()
        endforeach()
    endforeach()
    file(REMOVE_RECURSE ${work})
    file(TOUCH ${done})
endfunction()

set(fx_jpeg_source libjpeg-turbo)
set(fx_png_source libpng1.6)
set(fx_lzma_source xz-utils)
set(fx_tiff_source tiff)
set(fx_gif_source giflib)
set(fx_webp_source libwebp)
# The libraries are built with the toolchain file of this build.
set(fx_toolchain "${CMAKE_TOOLCHAIN_FILE}")
if(NOT IS_ABSOLUTE "${fx_toolchain}" AND EXISTS "${CMAKE_BINARY_DIR}/${fx_toolchain}")
    set(fx_toolchain "${CMAKE_BINARY_DIR}/${fx_toolchain}")
elseif(NOT IS_ABSOLUTE "${fx_toolchain}")
    set(fx_toolchain "${CMAKE_SOURCE_DIR}/${fx_toolchain}")
endif()
if(NOT EXISTS "${fx_toolchain}")
    message(FATAL_ERROR "The Windows build needs a toolchain file (cmake/toolchain-i686-mingw.cmake)")
endif()
file(READ "${fx_toolchain}" toolchain_text)
set(fx_recipe "${CMAKE_C_COMPILER} ${CMAKE_C_COMPILER_VERSION}\n${toolchain_text}")
file(READ ${fx_gif_build_dir}/CMakeLists.txt gif_build_text)
string(APPEND fx_recipe "\n${gif_build_text}")
foreach(lib jpeg png lzma tiff gif webp)
    set(version_file ${FX_CACHE_DIR}/sources/${fx_${lib}_source}.version)
    if(NOT EXISTS ${version_file})
        message(FATAL_ERROR "The source of ${fx_${lib}_source} is not in ${FX_CACHE_DIR}/sources: "
            "run cmake/setup.sh (it fetches Debian's source packages)")
    endif()
    file(STRINGS ${version_file} fx_${lib}_version LIMIT_COUNT 1)
    string(APPEND fx_recipe "\n${fx_${lib}_source} ${fx_${lib}_version} ${fx_${lib}_options}")
endforeach()
# Keyed by the versions, the options and the toolchain: any change builds a
# new set beside the old one.
string(SHA256 fx_recipe_key "${fx_recipe}")
string(SUBSTRING ${fx_recipe_key} 0 16 fx_recipe_key)
set(FX_CODEC_PREFIX ${FX_CACHE_DIR}/win32-i686-${fx_recipe_key})
fx_build_codec_libraries(${FX_CODEC_PREFIX})

set(fx_codec_include ${FX_CODEC_PREFIX}/include)
add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
set_target_properties(ZLIB::ZLIB PROPERTIES
    IMPORTED_LOCATION ${FX_ZLIB_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${FX_ZLIB_INCLUDE_DIR})
add_library(JPEG::JPEG STATIC IMPORTED GLOBAL)
set_target_properties(JPEG::JPEG PROPERTIES
    IMPORTED_LOCATION ${FX_CODEC_PREFIX}/lib/libjpeg.a
    INTERFACE_INCLUDE_DIRECTORIES ${fx_codec_include})
add_library(PNG::PNG STATIC IMPORTED GLOBAL)
set_target_properties(PNG::PNG PROPERTIES
    IMPORTED_LOCATION ${FX_CODEC_PREFIX}/lib/libpng16.a
    INTERFACE_INCLUDE_DIRECTORIES ${fx_codec_include}
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_library(fx_lzma STATIC IMPORTED GLOBAL)
set_target_properties(fx_lzma PROPERTIES IMPORTED_LOCATION ${FX_CODEC_PREFIX}/lib/liblzma.a)
add_library(TIFF::TIFF STATIC IMPORTED GLOBAL)
set_target_properties(TIFF::TIFF PROPERTIES
    IMPORTED_LOCATION ${FX_CODEC_PREFIX}/lib/libtiff.a
    INTERFACE_INCLUDE_DIRECTORIES ${fx_codec_include}
    INTERFACE_LINK_LIBRARIES "JPEG::JPEG;fx_lzma;ZLIB::ZLIB")
add_library(GIF::GIF STATIC IMPORTED GLOBAL)
set_target_properties(GIF::GIF PROPERTIES
    IMPORTED_LOCATION ${FX_CODEC_PREFIX}/lib/libgif.a
    INTERFACE_INCLUDE_DIRECTORIES ${fx_codec_include})
add_library(WebP::webp STATIC IMPORTED GLOBAL)
set_target_properties(WebP::webp PROPERTIES
    IMPORTED_LOCATION ${FX_CODEC_PREFIX}/lib/libwebp.a
    INTERFACE_INCLUDE_DIRECTORIES ${fx_codec_include})
foreach(lib webpdemux webpmux)
    add_library(WebP::${lib} STATIC IMPORTED GLOBAL)
    set_target_properties(WebP::${lib} PROPERTIES
        IMPORTED_LOCATION ${FX_CODEC_PREFIX}/lib/lib${lib}.a
        INTERFACE_INCLUDE_DIRECTORIES ${fx_codec_include}
        INTERFACE_LINK_LIBRARIES WebP::webp)
endforeach()
