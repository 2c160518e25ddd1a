// What every fuzz target shares: a finding is an abort with a reason, and a
// text is copied into a block that ends exactly at its terminator, so that
// AddressSanitizer sees any read past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/text.h"

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// The input up to its first zero byte, with a terminator and nothing after it.
class ExactText {
public:
    ExactText(const uint8_t* data, size_t size)
    {
        const void* zero = std::memchr(data, 0, size);
        length_ = zero ? static_cast<const uint8_t*>(zero) - data : size;
        bytes_ = static_cast<char*>(std::malloc(length_ + 1));
        std::memcpy(bytes_, data, length_);
        bytes_[length_] = '\0';
    }
    ~ExactText() { std::free(bytes_); }
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;

    char* text() { return bytes_; }
    const char* text() const { return bytes_; }
    const char* end() const { return bytes_ + length_; }  // the terminator
    size_t length() const { return length_; }

private:
    char* bytes_;
    size_t length_;
};

// The code pages every text input is read in: one byte per character, code
// page 932 with its lead-byte ranges, and a table that uses all six ranges
// (no ending pair), as the system may report for other code pages.
inline const CodePageLeadBytes* const* FuzzCodePages()
{
    static const CodePageLeadBytes kSingleByte = {{0}, 0};
    static const CodePageLeadBytes kSixRanges = {
        {0x81, 0x84, 0x88, 0x8F, 0x90, 0x9F, 0xA1, 0xA1, 0xE0, 0xEF, 0xF0, 0xFE}, 1};
    static const CodePageLeadBytes* const pages[] = {&kSingleByte, &kCodePage932LeadBytes, &kSixRanges, nullptr};
    return pages;
}

// Reads little-endian integers off the front of an input; zeros once it runs out.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t u32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(byte()) << (8 * i);
        return value;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    const uint8_t* rest() const { return data_ + pos_; }
    size_t restSize() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
