/*
 * Computes the panel window's rectangles in client coordinates, in three columns from left to
 * right: the effect's panel, the before image and the after image, with the buttons below at the
 * right edge.
 */
#include "host/panel_window/panel_layout.h"

namespace {

const int kMargin = 8;
const int kGap = 8;
const int kLabelHeight = 16;
const int kButtonWidth = 80;
const int kButtonHeight = 24;

int Larger(int a, int b) { return a > b ? a : b; }

} // namespace

PanelLayout LayOutPanel(int dialogWidth, int dialogHeight, int previewWidth, int previewHeight)
{
    PanelLayout layout;
    layout.panel = {kMargin, kMargin, dialogWidth, dialogHeight};

    // The preview boxes keep their largest size, so the window does not
    // change with the image.
    const int previewLeft = kMargin + dialogWidth + kGap;
    const int imageTop = kMargin + kLabelHeight;
    layout.beforeLabel = {previewLeft, kMargin, kPreviewMaxWidth, kLabelHeight};
    layout.before = {previewLeft, imageTop, previewWidth, previewHeight};
    const int afterLeft = previewLeft + kPreviewMaxWidth + kGap;
    layout.afterLabel = {afterLeft, kMargin, kPreviewMaxWidth, kLabelHeight};
    layout.after = {afterLeft, imageTop, previewWidth, previewHeight};

    // The taller of panel and preview column sets the button row. For a 200 x 100 panel that is
    // the larger of 108 and 216, so the buttons start at 224 and the client height is 256.
    const int contentBottom = Larger(kMargin + dialogHeight, imageTop + kPreviewMaxHeight);
    const int buttonTop = contentBottom + kGap;
    layout.clientWidth = afterLeft + kPreviewMaxWidth + kMargin;
    // Buttons are placed from the right edge inwards, so Cancel must be set before OK, which takes
    // its left from it.
    layout.cancel = {layout.clientWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight};
    layout.ok = {layout.cancel.left - kGap - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight};
    layout.clientHeight = buttonTop + kButtonHeight + kMargin;
    return layout;
}
