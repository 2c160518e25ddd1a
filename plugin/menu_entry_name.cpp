/*
 * Two pointer scanners, chained, find a menu entry's second part for a bounded copy.
 */
#include "plugin/menu_entry_name.h"

namespace {

const char kSeparator = '>';

const char* SkipSeparators(const char* p)
{
    while (*p == kSeparator)
        ++p;
    return p;
}

const char* SkipPart(const char* p)
{
    while (*p && *p != kSeparator)
        ++p;
    return p;
}

} // namespace

void CopyEffectEntryName(const char* entry, char* name, size_t size)
{
    if (!name || size == 0)
        return;
    // Written first so a null entry still gives empty text.
    name[0] = '\0';
    if (!entry)
        return;
    // For ">A>>B" the steps reach "A>>B", ">>B", then "B".
    const char* part = SkipSeparators(SkipPart(SkipSeparators(entry)));
    size_t n = 0;
    for (; part[n] && part[n] != kSeparator && n + 1 < size; ++n)
        name[n] = part[n];
    name[n] = '\0';
}
