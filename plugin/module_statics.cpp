// The module's static initialisers. They live in one file because their
// order is part of the design: C++ orders initialisers only within a file.
#include "toolkit/lead_bytes_win32.h"

namespace {

struct LeadByteTableInit {
    LeadByteTableInit() { FillLeadByteTable(); }
} leadByteTableInit;

} // namespace
