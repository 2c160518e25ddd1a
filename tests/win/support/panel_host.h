// A host that opens the module's parameter panel in a window of its own, as
// a host does: the common controls registered, a frame window holding the
// canvas the panel goes into, an FxParmsRecord filled at its 32-bit offsets,
// and parameter texts freed with the module's release rule.
#pragma once

#include <windows.h>

#include <string>

#include "tests/win/support/module_under_test.h"

typedef INT_PTR(CALLBACK* DlgProcFn)(HWND, UINT, WPARAM, LPARAM);

// The gamma panel's controls.
namespace panel {
const int kDescription = 30000;
const int kLock = 11601;
const int kSlider[4] = {11301, 11303, 11305, 11307};
const int kReadout[4] = {11300, 11302, 11304, 11306};
const int kLabel[4] = {11310, 11311, 11312, 11313};
} // namespace panel

class PanelHost {
public:
    // The record names `face` at `pointSize`; its other bytes keep the
    // host's fill pattern (the parms field included: a host need not clear it).
    explicit PanelHost(uint32_t colorModel = 3, const char* face = "Tahoma", uint16_t pointSize = 8);
    ~PanelHost();
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    int32_t begin(const char* text) { return beginParms(record.data(), text); }
    int32_t end() { return endParms(record.data()); }
    // FXGetParms of `r` (this host's record by default), freed as a host
    // frees it; "(null)" when the module gave nothing.
    std::string parms(ParmsRecord* r = nullptr);

    HWND frame() const { return frame_; }
    HWND canvas() const { return canvas_; }
    // The panel: the dialog among the canvas's children, or null.
    HWND dialog() const;
    HWND item(int id) const { return GetDlgItem(dialog(), id); }
    std::string text(int id) const;
    int32_t sliderPos(int k) const;

    // Keyboard on a focused slider, as a user presses an arrow key: the
    // trackbar sends TB_LINEUP/TB_LINEDOWN, then TB_ENDTRACK, to the panel.
    void pressKey(HWND control, UINT key) const;
    // Puts slider k one line below `position` without any notification,
    // then presses the right arrow key on it: the trackbar's own messages
    // move it to `position`.
    void moveSlider(int k, int32_t position) const;
    // A click on a button, as the mouse makes it.
    void click(int id) const;

    ModuleUnderTest module;
    FXBeginParmsFn beginParms = nullptr;
    FXGetParmsFn getParms = nullptr;
    FXEndParmsFn endParms = nullptr;
    DlgProcFn dlgProc = nullptr;
    ParmsRecord record;

private:
    HWND frame_ = nullptr;
    HWND canvas_ = nullptr;
};

// Fills a parms record as the host does, with a parent window.
void FillParmsRecord(ParmsRecord& record, HWND parent, uint32_t colorModel, const char* face, uint16_t pointSize);
