// Every block the module hands to or keeps in host records: movable global
// memory, locked at once and addressed by its locked pointer. Hosts free
// parameter texts with GlobalHandle / GlobalUnlock / GlobalFree, so this is
// part of the contract.
#pragma once

#include <cstdint>

// A block of the next multiple of 16 strictly above `size` (36 -> 48), not
// zero-filled; null when it cannot be allocated or locked.
void* FxAlloc(uint32_t size);
void FxFree(void* block);
