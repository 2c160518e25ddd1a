// Where the panel window puts the effect's panel, the before/after preview
// and its buttons. No Windows header.
#pragma once

struct LayoutRect {
    int left, top, width, height;
};

struct PanelLayout {
    LayoutRect panel;        // the effect's parameter panel, at its own size
    LayoutRect beforeLabel;  // "Before" above the image as it is
    LayoutRect before;
    LayoutRect afterLabel;   // "After" above the image as the effect leaves it
    LayoutRect after;
    LayoutRect ok;
    LayoutRect cancel;
    int clientWidth, clientHeight;
};

// The largest preview image, both ways; images are scaled down to fit.
const int kPreviewMaxWidth = 256;
const int kPreviewMaxHeight = 192;

// The layout for a panel of dialogWidth x dialogHeight pixels and preview
// images of previewWidth x previewHeight (each at most the maximum).
PanelLayout LayOutPanel(int dialogWidth, int dialogHeight, int previewWidth, int previewHeight);
