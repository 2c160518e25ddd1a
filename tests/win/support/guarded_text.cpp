/*
 * Builds the text at the end of freshly committed pages and leaves the page after them
 * uncommitted; c_str() is null if the allocation failed.
 */
#include "tests/win/support/guarded_text.h"

#include <windows.h>

#include <cstring>

GuardedText::GuardedText(const std::string& bytes)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds text and terminator up to whole pages: with 4096-byte pages, 4095 characters take one
    // page and 4096 take two.
    const size_t readable = (bytes.size() + 1 + page - 1) / page * page;
    // Reserve one page more than is committed: that page is the guard.
    region_ = VirtualAlloc(nullptr, readable + page, MEM_RESERVE, PAGE_NOACCESS);
    if (!region_ || !VirtualAlloc(region_, readable, MEM_COMMIT, PAGE_READWRITE))
        return;
    char* text = static_cast<char*>(region_) + readable - (bytes.size() + 1);
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    text_ = text;
}

GuardedText::~GuardedText()
{
    if (region_)
        VirtualFree(region_, 0, MEM_RELEASE);
}
