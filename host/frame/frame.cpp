/*
 * Holds a frame as one block of pixel rows without padding and gives out pointers into it.
 * FrameCreate makes the block and FrameDestroy frees it, so a pointer from BuildLine or FrameRow
 * is valid only until then. BuildLine asks the frame's line hook and checks the span first;
 * FrameRow checks the row alone and does not ask the hook.
 */
#include "host/frame/frame_api.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "host_interface/color_models.h"

namespace {

struct FrameStore : CFrame {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    size_t rowBytes = 0;
    unsigned char* pixels = nullptr;
    FrameLineHook hook = nullptr;
    void* hookContext = nullptr;
};

// The cast is unchecked: it holds only for a CFrame that FrameCreate made.
FrameStore* Store(CFrame* frame) { return static_cast<FrameStore*>(frame); }
const FrameStore* Store(const CFrame* frame) { return static_cast<const FrameStore*>(frame); }

// The span [column, column + count) of a row lies inside the frame.
bool SpanFits(const FrameStore* f, int column, int row, int count)
{
    // Comparing the count with what is left of the row avoids an overflow in column + count: at
    // width 10 and column 7, a count of 3 fits and 4 does not.
    return row >= 0 && row < f->height && column >= 0 && count > 0 && count <= f->width - column;
}

} // namespace

unsigned char* CFrame::BuildLine(int column, int row, unsigned int access, int* count)
{
    FrameStore* f = Store(this);
    if (!count)
        return nullptr;
    // The hook gets the count asked for, while *count is already 0, so each refusal below leaves 0
    // beside the null pointer.
    int wanted = *count;
    *count = 0;
    if (f->hook && !f->hook(f->hookContext, this, column, row, access, wanted))
        return nullptr;
    if (access > 1 || !SpanFits(f, column, row, wanted))
        return nullptr;
    *count = wanted;
    return f->pixels + static_cast<size_t>(row) * f->rowBytes + static_cast<size_t>(column) * f->bytesPerPixel;
}

extern "C" {

CFrame* __cdecl FrameCreate(int width, int height, unsigned int colorModel)
{
    int bpp = ChannelsOf(colorModel);
    if (bpp == 0 || width < 1 || height < 1)
        return nullptr;
    size_t rowBytes = static_cast<size_t>(width) * bpp;
    // Dividing back finds a row size that wrapped around; the second test keeps height x rowBytes
    // within size_t.
    if (rowBytes / bpp != static_cast<size_t>(width) || static_cast<size_t>(height) > SIZE_MAX / rowBytes)
        return nullptr;
    FrameStore* f = new (std::nothrow) FrameStore;
    if (!f)
        return nullptr;
    f->pixels = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(height), rowBytes));
    if (!f->pixels) {
        delete f;
        return nullptr;
    }
    f->width = width;
    f->height = height;
    f->bytesPerPixel = bpp;
    f->rowBytes = rowBytes;
    return f;
}

void __cdecl FrameDestroy(CFrame* frame)
{
    if (!frame)
        return;
    FrameStore* f = Store(frame);
    std::free(f->pixels);
    delete f;
}

int __cdecl FrameWidth(const CFrame* frame) { return frame ? Store(frame)->width : 0; }
int __cdecl FrameHeight(const CFrame* frame) { return frame ? Store(frame)->height : 0; }
int __cdecl FrameBytesPerPixel(const CFrame* frame) { return frame ? Store(frame)->bytesPerPixel : 0; }

unsigned char* __cdecl FrameRow(CFrame* frame, int row)
{
    if (!frame)
        return nullptr;
    FrameStore* f = Store(frame);
    if (row < 0 || row >= f->height)
        return nullptr;
    return f->pixels + static_cast<size_t>(row) * f->rowBytes;
}

void __cdecl FrameSetLineHook(CFrame* frame, FrameLineHook hook, void* context)
{
    if (!frame)
        return;
    Store(frame)->hook = hook;
    Store(frame)->hookContext = context;
}

}
