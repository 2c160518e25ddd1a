/*
 * Copies the system's lead-byte ranges and double-byte flag into the shared table.
 */
#include "toolkit/code_page_lead_bytes.h"

#include <windows.h>

#include <cstring>

#include "toolkit/text.h"

void FillLeadByteTable()
{
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info)) {
        // A zero first byte ends the range list at once, leaving no lead bytes.
        LeadByteTable.leadRanges[0] = 0;
        LeadByteTable.doubleByte = 0;
        return;
    }
    static_assert(sizeof info.LeadByte == sizeof LeadByteTable.leadRanges, "twelve lead-byte bytes");
    std::memcpy(LeadByteTable.leadRanges, info.LeadByte, sizeof LeadByteTable.leadRanges);
    LeadByteTable.doubleByte = info.MaxCharSize > 1 ? 1 : 0;
}
