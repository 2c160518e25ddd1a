// A host that opens the module's parameter panel in a window of its own, as
// a host does: the common controls registered, a frame window holding the
// canvas the panel goes into, an FxParmsRecord filled at its 32-bit offsets,
// and parameter texts freed with the module's release rule.
#pragma once

#include <windows.h>

#include <string>

#include "resources/resource_ids.h"
#include "tests/win/support/module_under_test.h"

typedef INT_PTR(CALLBACK* DlgProcFn)(HWND, UINT, WPARAM, LPARAM);

// The gamma panel's controls, channel by channel where there is one per
// channel.
namespace panel {
const int kDescription = IDC_DESCRIPTION;
const int kLock = IDC_LOCK;
const int kSlider[4] = {IDC_SLIDER0, IDC_SLIDER1, IDC_SLIDER2, IDC_SLIDER3};
const int kReadout[4] = {IDC_READOUT0, IDC_READOUT1, IDC_READOUT2, IDC_READOUT3};
const int kLabel[4] = {IDC_LABEL0, IDC_LABEL1, IDC_LABEL2, IDC_LABEL3};
// The template's style, as the open panel has it (the dialog manager adds
// DS_3DLOOK to every dialog).
const DWORD kDialogStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_SYSMENU | DS_CONTEXTHELP | DS_SETFONT;
} // namespace panel

class PanelHost {
public:
    // The record names `face` at `pointSize`; its other bytes keep the
    // host's fill pattern (the parms field included: a host need not clear it).
    explicit PanelHost(uint32_t colorModel = color_model::kRgb, const char* face = "Tahoma", uint16_t pointSize = 8);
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
    // Whether the window class `name` is registered for the module.
    bool classRegistered(const char* name) const;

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

// The record's bytes the module may write are the parms field's only: every
// other byte is as it was `before`.
void ExpectOnlyParmsFieldWritten(const ParmsRecord& record, const ParmsRecord& before);
