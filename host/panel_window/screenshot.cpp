/*
 * Copies a window's client area from the screen into an RGB image. GDI blits the window's device
 * context into a 24-bit bitmap whose pixels the program can read, and the rows then go into the
 * image's samples without their padding.
 */
#include "host/panel_window/screenshot.h"

#include <cstring>

bool CaptureClientArea(HWND window, Image* image)
{
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    if (!AllocateImage(image, width, height, kModelRgb))
        return false;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != 0;
        // GDI may hold the blit back in a batch; it has to be finished before the code below reads
        // the bitmap's memory directly.
        GdiFlush();
        SelectObject(memory, old);
    }
    if (copied) {
        // DIB rows are padded to four bytes; image rows are not.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
        // With a width of 5, a row has 15 bytes of samples and a stride of (15 + 3) & ~3 = 16.
        for (int y = 0; y < height; ++y)
            std::memcpy(&image->samples[static_cast<size_t>(y) * width * 3],
                        static_cast<const uint8_t*>(bits) + y * stride, static_cast<size_t>(width) * 3);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(window, screen);
    return copied;
}
