# The codec libraries as imported targets JPEG::JPEG, PNG::PNG, TIFF::TIFF
# and ZLIB::ZLIB, the same names in both trees.
if(NOT WIN32)
    # Debian's own builds of the same versions.
    find_package(JPEG REQUIRED)
    find_package(PNG REQUIRED)
    find_package(TIFF REQUIRED)
    find_package(ZLIB REQUIRED)
else()
    # Placeholder until the cross-built libraries are wired in.
    foreach(lib JPEG PNG TIFF ZLIB)
        if(NOT TARGET ${lib}::${lib})
            add_library(${lib}::${lib} INTERFACE IMPORTED)
        endif()
    endforeach()
endif()
