#include "panel/gamma_panel.h"

#include <iterator>

#include "panel/panel_helpers.h"
#include "host_interface/frame_library.h"
#include "host_interface/module_resources.h"
#include "host_interface/panel_state.h"
#include "parameters/gamma_parms.h"
#include "resources/resource_ids.h"

namespace {

const int kChannelCount = 4;

struct ChannelControls {
    int slider;
    int readout;
    int label;
};

const ChannelControls kChannels[kChannelCount] = {
    {IDC_SLIDER0, IDC_READOUT0, IDC_LABEL0},
    {IDC_SLIDER1, IDC_READOUT1, IDC_LABEL1},
    {IDC_SLIDER2, IDC_READOUT2, IDC_LABEL2},
    {IDC_SLIDER3, IDC_READOUT3, IDC_LABEL3},
};

// A level L stands for a gamma of L / 10.
const double kGammaPerLevel = 0.1;
// Locking the sliders at the panel's start puts every channel at gamma 1.0.
const int32_t kLockedStartLevel = 10;

const int kNumberTextBytes = 32;  // what FixedAscii is given
const int kFixedAsciiDigits = 3;
const int kLabelChars = 260;

// What the panel shows for a colour model: controls disabled first, then
// hidden, then the labels given their strings, each in this order.
struct ChannelLabel {
    int label;
    uint32_t string;
};

struct ModelLayout {
    const int* disabled;
    size_t disabledCount;
    const int* hidden;
    size_t hiddenCount;
    const ChannelLabel* labels;
    size_t labelCount;
};

const int kGreyDisabled[] = {IDC_LOCK, IDC_SLIDER3, IDC_READOUT3};
const int kGreyHidden[] = {IDC_SLIDER1, IDC_READOUT1, IDC_LABEL1, IDC_SLIDER2, IDC_READOUT2,
                           IDC_LABEL2,  IDC_SLIDER3, IDC_READOUT3, IDC_LABEL3};
const ChannelLabel kGreyLabels[] = {{IDC_LABEL0, IDS_LABEL_LEVEL}};

const int kRgbDisabled[] = {IDC_SLIDER3, IDC_READOUT3};
const int kRgbHidden[] = {IDC_SLIDER3, IDC_READOUT3, IDC_LABEL3};
const ChannelLabel kRgbLabels[] = {
    {IDC_LABEL0, IDS_LABEL_RED}, {IDC_LABEL1, IDS_LABEL_GREEN}, {IDC_LABEL2, IDS_LABEL_BLUE}};

const ChannelLabel kCmykLabels[] = {{IDC_LABEL0, IDS_LABEL_CYAN},
                                    {IDC_LABEL1, IDS_LABEL_MAGENTA},
                                    {IDC_LABEL2, IDS_LABEL_YELLOW},
                                    {IDC_LABEL3, IDS_LABEL_BLACK}};

const ModelLayout kGreyLayout = {kGreyDisabled, std::size(kGreyDisabled), kGreyHidden, std::size(kGreyHidden),
                                 kGreyLabels,   std::size(kGreyLabels)};
const ModelLayout kRgbLayout = {kRgbDisabled, std::size(kRgbDisabled), kRgbHidden, std::size(kRgbHidden),
                                kRgbLabels,   std::size(kRgbLabels)};
const ModelLayout kCmykLayout = {nullptr, 0, nullptr, 0, kCmykLabels, std::size(kCmykLabels)};

// Model 2 and unknown codes keep the template as it is: four sliders, each
// labelled as the template labels them.
const ModelLayout* LayoutFor(uint32_t colorModel)
{
    switch (colorModel) {
    case kColorModelGrey0:
    case kColorModelGrey: return &kGreyLayout;
    case kColorModelRgb: return &kRgbLayout;
    case kColorModelCmyk: return &kCmykLayout;
    default: return nullptr;
    }
}

void LayOut(HWND dialog, const ModelLayout& layout)
{
    for (size_t i = 0; i < layout.disabledCount; ++i)
        EnableDlgControl(dialog, layout.disabled[i], 0);
    for (size_t i = 0; i < layout.hiddenCount; ++i) {
        if (HWND control = GetDlgItem(dialog, layout.hidden[i]))
            ShowWindow(control, SW_HIDE);
    }
    for (size_t i = 0; i < layout.labelCount; ++i) {
        char text[kLabelChars];
        LoadResString(layout.labels[i].string, text, kLabelChars);
        SetDlgItemTextA(dialog, layout.labels[i].label, text);
    }
}

// A read-out shows the gamma its slider shows, which is also the gamma the
// effect applies: a level outside the range stands for the end it is
// clamped to.
double ShownGamma(int32_t level) { return ClampGammaLevel(level) * kGammaPerLevel; }

// The block the panel edits, or null when no panel is open (a window made
// from DlgProc without FXBeginParms).
GammaParms* PanelParms() { return currentParmsRecord ? currentParmsRecord->parms : nullptr; }

int SliderChannel(uint16_t id)
{
    for (int k = 0; k < kChannelCount; ++k) {
        if (kChannels[k].slider == id)
            return k;
    }
    return -1;
}

void MoveSlider(HWND dialog, GammaParms& parms, int k)
{
    parms.level[k] = GetTrackbarPos(dialog, kChannels[k].slider);
    const int32_t lock = parms.lock;
    SetGammaSliders(dialog, k == 0 || lock, k == 1 || lock, k == 2 || lock, k == 3 || lock, parms.level[k]);
}

void ToggleLock(HWND dialog, GammaParms& parms)
{
    parms.lock = parms.lock ? 0 : 1;
    CheckDlgButton(dialog, IDC_LOCK, parms.lock ? BST_CHECKED : BST_UNCHECKED);
    if (parms.lock)
        SetGammaSliders(dialog, 1, 1, 1, 1, parms.level[0]);
}

} // namespace

extern "C" INT_PTR CALLBACK DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return InitGammaDialog(dialog);
    case WM_COMMAND:
        GammaDialogCommand(dialog, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 1;
    default:
        return CommonDlgMessage(dialog, message, wParam, lParam);
    }
}

INT_PTR InitGammaDialog(HWND dialog)
{
    GammaParms shown;
    SetDefaultGammaParms(&shown);
    if (const GammaParms* parms = PanelParms())
        shown = *parms;

    for (int k = 0; k < kChannelCount; ++k)
        SetupTrackbar(dialog, kChannels[k].slider, shown.level[k], kMinGammaLevel, kMaxGammaLevel);
    const int32_t lock = shown.lock;
    if (lock) {
        SetGammaSliders(dialog, lock, lock, lock, lock, kLockedStartLevel);
    } else {
        // Each read-out agrees with its slider from the start.
        for (int k = 0; k < kChannelCount; ++k)
            SetNumberText(dialog, kChannels[k].readout, ShownGamma(shown.level[k]));
    }
    CheckDlgButton(dialog, IDC_LOCK, lock ? BST_CHECKED : BST_UNCHECKED);
    if (const ModelLayout* layout = currentParmsRecord ? LayoutFor(currentParmsRecord->colorModel) : nullptr)
        LayOut(dialog, *layout);
    return 0;
}

// The notification code is not looked at: a slider's drag and its release
// both set the level, and the buttons only ever send clicks.
void GammaDialogCommand(HWND dialog, uint16_t id, HWND, uint16_t)
{
    if (id == IDC_DESCRIPTION) {
        ShowEffectDescription(dialog, IDC_DESCRIPTION);
        return;
    }
    GammaParms* parms = PanelParms();
    if (!parms)
        return;
    const int k = SliderChannel(id);
    if (k >= 0)
        MoveSlider(dialog, *parms, k);
    else if (id == IDC_LOCK)
        ToggleLock(dialog, *parms);
    // Anything else, IDOK and IDCANCEL from Enter and Escape among them,
    // does nothing: the panel never ends itself.
}

void SetGammaSliders(HWND dialog, int32_t set0, int32_t set1, int32_t set2, int32_t set3, int32_t level)
{
    const int32_t set[kChannelCount] = {set0, set1, set2, set3};
    const double gamma = ShownGamma(level);
    GammaParms* parms = PanelParms();
    for (int k = 0; k < kChannelCount; ++k) {
        if (!set[k])
            continue;
        if (parms)
            parms->level[k] = level;
        SetTrackbarPos(dialog, kChannels[k].slider, level);
        SetNumberText(dialog, kChannels[k].readout, gamma);
    }
}

void SetNumberText(HWND dialog, int id, double value)
{
    char text[kNumberTextBytes] = "";
    FixedAscii(value, text, kFixedAsciiDigits);
    SetDlgItemTextA(dialog, id, text);
}
