// Every resource id of the module, named once. Included by the .rc and by
// the code, so it holds preprocessor definitions only.
//
// Rules between the ids:
//   * channel k (0..3) of the gamma panel: read-out 11300 + 2k,
//     slider = read-out + 1, label 11310 + k;
//   * a button's description strings follow the button: caption = button + 1,
//     text = button + 2;
//   * the description cursor has the id of the button it is shown over.
#pragma once

// Strings
#define IDS_PARMS_FORMAT 102          // "%d %d %d %d %d": lock, then the four levels
#define IDS_EFFECT_ENTRY 9998         // "Color Adjust>Gamma Correction"
#define IDS_EFFECT_CATEGORY 9999      // "Color Adjust"
#define IDS_LABEL_LEVEL 11320         // grey
#define IDS_LABEL_RED 11321           // RGB, channels 0..2
#define IDS_LABEL_GREEN 11322
#define IDS_LABEL_BLUE 11323
#define IDS_LABEL_CYAN 11324          // CMYK, channels 0..3
#define IDS_LABEL_MAGENTA 11325
#define IDS_LABEL_YELLOW 11326
#define IDS_LABEL_BLACK 11327
#define IDS_DESCRIPTION_CAPTION 30001 // IDC_DESCRIPTION + 1
#define IDS_DESCRIPTION_TEXT 30002    // IDC_DESCRIPTION + 2

// Dialog templates
#define IDD_GAMMA 101

// Controls of IDD_GAMMA
#define IDC_READOUT0 11300
#define IDC_SLIDER0 11301
#define IDC_READOUT1 11302
#define IDC_SLIDER1 11303
#define IDC_READOUT2 11304
#define IDC_SLIDER2 11305
#define IDC_READOUT3 11306
#define IDC_SLIDER3 11307
#define IDC_LABEL0 11310
#define IDC_LABEL1 11311
#define IDC_LABEL2 11312
#define IDC_LABEL3 11313
#define IDC_LOCK 11601
#define IDC_DESCRIPTION 30000

// Cursors
#define IDC_DESCRIPTION_CURSOR 30000  // shown over IDC_DESCRIPTION
