#include "host_interface/frame_library.h"

#include <cstring>

// The library's part of the description is unused by this substitute; it is
// kept zeroed so copies compare equal.
FRMTYPEINFO::FRMTYPEINFO() : dataType(0) { std::memset(libraryPart, 0, sizeof libraryPart); }

FRMTYPEINFO::FRMTYPEINFO(const FRMTYPEINFO& other) : dataType(other.dataType)
{
    std::memcpy(libraryPart, other.libraryPart, sizeof libraryPart);
}

FRMTYPEINFO::~FRMTYPEINFO() = default;

extern "C" _frmcolormap* __cdecl FrameSetTypeInfo(FRMTYPEINFO* info, int dataType, _frmcolormap* colorMap)
{
    if (info)
        info->dataType = dataType;
    return colorMap;
}
