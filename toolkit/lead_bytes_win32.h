#pragma once

// Fills LeadByteTable from the ANSI code page; with no code-page information
// every byte is a character of its own. Run once, by a static initialiser.
void FillLeadByteTable();
