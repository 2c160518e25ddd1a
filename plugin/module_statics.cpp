// The module's static initialisers. They live in one file because their
// order is part of the design (C++ orders initialisers only within a file):
// first the patch control's drawing objects, then the lead-byte table; both
// run before the entry function's process attach.
#include "toolkit/code_page_lead_bytes.h"
#include "toolkit/patch_gdi.h"

namespace {

struct PatchGdiSetInit {
    PatchGdiSetInit() { CreatePatchGdiSet(); }
} patchGdiSetInit;

struct LeadByteTableInit {
    LeadByteTableInit() { FillLeadByteTable(); }
} leadByteTableInit;

} // namespace
