// The host's panel window: the effect's parameter panel as a child, a
// before/after preview that follows the panel's current parameter text, and
// the host's OK and Cancel buttons.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/driver/effect_driver.h"
#include "host/driver/effect_module.h"
#include "host/panel_window/panel_layout.h"

enum class PanelEnding { Open, Accepted, Cancelled };

class PanelWindow {
public:
    // `preview` is the image the preview shows, already at preview size.
    PanelWindow(const EffectModule& module, const Image& preview);
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Makes the window (hidden) and opens the effect's panel in it with the
    // parameter text (null for the module's defaults).
    bool open(const char* parms, std::string* error);
    // Shows the window and draws it and its children now.
    void show();
    // Runs the window until OK or Cancel; on OK, `text` is the panel's text.
    PanelEnding run(std::string* text);
    HWND handle() const { return window_; }
    // The panel's rectangle in the client area.
    const PanelLayout& layout() const { return layout_; }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool openParms(const char* parms, std::string* error);
    void layOut();
    void updatePreview();
    void onPreviewTimer();
    void paint(HDC dc);
    void end(PanelEnding ending);
    void onCommand(int id);
    void close();

    const EffectModule& module_;
    EffectDriver driver_;
    // The record stays at this one address from FXBeginParms to FXEndParms:
    // the module keeps its address and its dialog reads it on every message.
    FxParmsRecord record_ = {};
    bool parmsOpen_ = false;

    Image before_;
    std::vector<uint32_t> beforePixels_;
    std::vector<uint32_t> afterPixels_;
    std::string previewText_;
    std::string previewProblem_;  // why there is no after image, or empty

    PanelLayout layout_ = {};
    HFONT font_ = nullptr;
    HWND window_ = nullptr;
    HWND area_ = nullptr;    // the parent the effect's panel is created in
    HWND dialog_ = nullptr;  // the effect's panel
    PanelEnding ending_ = PanelEnding::Open;
    std::string acceptedText_;
};
