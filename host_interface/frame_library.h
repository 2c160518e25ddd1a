// The host's frame library, QTRFRM40.dll, as the module sees it.
//
// This is the whole binary interface the module imports: one member of an
// opaque frame class, the frame type description's constructors and
// destructor, and three C functions. A host's own frame library built with
// the same toolchain replaces ours, so nothing may be added to what the
// module imports from here.
#pragma once

#if defined(QTRFRM40_BUILD)
#define FRM_API __declspec(dllexport)
#else
#define FRM_API __declspec(dllimport)
#endif

struct _frmcolormap;

// Three-byte colour: blue, green, red.
struct _rgb {
    unsigned char blue;
    unsigned char green;
    unsigned char red;
};
static_assert(sizeof(_rgb) == 3, "_rgb is three bytes");

enum FRMDATATYPE {
    FRMDATATYPE_GRAY8 = 1,
    FRMDATATYPE_RGB24 = 3,  // three bytes per pixel: blue, green, red
    FRMDATATYPE_CMYK32 = 4,
};

// A frame of the host. The module never sees inside it.
class CFrame {
public:
    // Row access: the returned pointer addresses the frame's own bytes of
    // `row` from `column` on. `*count` holds the wanted number of pixels; it
    // comes back 0 when the span is not available (then the pointer is not
    // used). access: 0 read, 1 write.
    FRM_API unsigned char* BuildLine(int column, int row, unsigned int access, int* count);

protected:
    CFrame() = default;
    ~CFrame() = default;
};

// Pixel type description: 16 bytes, the data type first, the rest the
// library's own.
struct FRMTYPEINFO {
    FRM_API FRMTYPEINFO();
    FRM_API FRMTYPEINFO(const FRMTYPEINFO& other);
    FRM_API ~FRMTYPEINFO();
    FRMTYPEINFO& operator=(const FRMTYPEINFO&) = delete;

    int dataType;
    unsigned char libraryPart[12];
};
static_assert(sizeof(FRMTYPEINFO) == 16, "FRMTYPEINFO is 16 bytes");

extern "C" {
FRM_API _frmcolormap* __cdecl FrameSetTypeInfo(FRMTYPEINFO* info, int dataType, _frmcolormap* colorMap);
FRM_API char* __cdecl FixedAscii(double value, char* buffer, int digits);
FRM_API void __cdecl HSLtoRGB(unsigned char hue, unsigned char saturation, unsigned char lightness, _rgb* rgb);
}
