// The lead bytes of the process's ANSI code page, asked of the system once:
// the system half of toolkit/text.h, which reads only the table.
#pragma once

// Fills LeadByteTable from the ANSI code page; with no code-page information
// every byte is a character of its own. Run once, by a static initialiser.
void FillLeadByteTable();
