#include "toolkit/patch_gdi.h"

void CreatePatchGdiSet()
{
    // Filled by the colour patch control.
}
