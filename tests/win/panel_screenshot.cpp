// Opens the module's parameter panel in a host window and writes what the
// window shows as a PNG, for looking at the panel of each colour model:
//
//   panel_screenshot MODEL OUT.png [PARAMETER-TEXT]
//
// MODEL is the host's colour model code (0, 1, 3, 4, 2, ...).
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "tests/win/support/module_under_test.h"

namespace {

// Size of the client area in pixels, and so of the PNG; the frame and caption are added around it.
const int kWidth = 260;
const int kHeight = 300;

// Copies the client area from the window's device context into a bitmap whose bytes can be read,
// then writes these as RGB. The window has to be visible and fully painted by then. Returns false
// if the PNG could not be written.
bool WriteWindowPng(HWND window, const char* path)
{
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom;
    HDC windowDc = GetDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back in a batch; without the flush the bytes read below could be
    // from before the copy.
    GdiFlush();

    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    const unsigned char* bgra = static_cast<const unsigned char*>(bits);
    // A 32-bit row has no padding, so pixel i starts at byte 4 * i, as blue, green, red. For pixel
    // 1 the red byte is at 6 and goes to rgb[3].
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        rgb[3 * i] = bgra[4 * i + 2];
        rgb[3 * i + 1] = bgra[4 * i + 1];
        rgb[3 * i + 2] = bgra[4 * i];
    }
    const int written = stbi_write_png(path, width, height, 3, rgb.data(), width * 3);

    // A bitmap cannot be deleted properly while it is selected, so the old one goes back first.
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    return written != 0;
}

// Handles what is waiting and returns once the queue is empty; it does not wait for more.
void PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

} // namespace

// Exits with 0 when the PNG is written, 1 when loading, opening or writing fails, and 2 for too
// few arguments.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: panel_screenshot MODEL OUT.png [PARAMETER-TEXT]\n");
        return 2;
    }
    // The trackbar class must be registered before the panel creates its sliders.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    HMODULE module = LoadLibraryA((ProgramFolder() + "GAMMA.zfx").c_str());
    // A module that did not load leaves both pointers null, so one check covers that and a missing
    // export.
    auto begin = module ? reinterpret_cast<FXBeginParmsFn>(GetProcAddress(module, "FXBeginParms")) : nullptr;
    auto end = module ? reinterpret_cast<FXEndParmsFn>(GetProcAddress(module, "FXEndParms")) : nullptr;
    if (!begin || !end) {
        std::fprintf(stderr, "panel_screenshot: cannot load GAMMA.zfx\n");
        return 1;
    }

    RECT frameRect = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&frameRect, WS_OVERLAPPEDWINDOW, FALSE);
    // The host's window: its background is what the panel shows between its
    // controls, since the panel erases no background of its own.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = "PanelScreenshotHost";
    RegisterClassA(&wc);
    HWND frame = CreateWindowA(wc.lpszClassName, "Gamma panel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               frameRect.right - frameRect.left, frameRect.bottom - frameRect.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);

    ParmsRecord record;
    record.putPtr(parms_record::kParentWindow, frame);
    // Base 0 accepts decimal and 0x notation; text that is no number gives model 0.
    record.put<uint32_t>(parms_record::kColorModel, static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)));
    std::memset(record.bytes + parms_record::kFontFace, 0, parms_record::kFontFaceBytes);
    std::strcpy(reinterpret_cast<char*>(record.bytes + parms_record::kFontFace), "Tahoma");
    record.put<uint16_t>(parms_record::kFontPointSize, 8);

    const int opened = begin(record.data(), argc > 3 ? argv[3] : nullptr);
    PumpMessages();
    UpdateWindow(frame);
    // Repaints the frame and all its children before returning, so the copy finds finished
    // controls.
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessages();
    const bool written = opened && WriteWindowPng(frame, argv[2]);
    // The module is unloaded last, because the panel's code lives in it.
    end(record.data());
    DestroyWindow(frame);
    FreeLibrary(module);
    if (!opened)
        std::fprintf(stderr, "panel_screenshot: FXBeginParms failed\n");
    return written ? 0 : 1;
}
