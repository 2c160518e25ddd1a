// The metadata one file may bring into memory: its texts, profiles,
// segments, tags and trailers, inflated, all counted against one budget.
// A reader charges what its library is about to hold while it walks the
// file (so that a small file of compressed texts cannot take gigabytes) and
// checks what it keeps at the end; past the budget it refuses the file with
// the reason, since an output without part of its metadata would not be
// the input's. No Windows header.
#pragma once

#include <cstdint>
#include <string>

#include "host/imageio/image_header.h"

// Far beyond what a camera, a scanner or an editor writes into one image.
const uint64_t kMetadataBudgetBytes = 64u << 20;

class MetadataBudget {
public:
    explicit MetadataBudget(uint64_t limit = kMetadataBudgetBytes) : limit_(limit) {}

    // Charges `bytes` more; false, with the reason in `error`, when the
    // file's metadata would pass the budget (nothing is charged then).
    bool take(uint64_t bytes, std::string* error);
    uint64_t left() const { return limit_ - held_; }
    uint64_t limit() const { return limit_; }

private:
    uint64_t limit_;
    uint64_t held_ = 0;
};

// The reason a file is refused for its metadata, in words.
std::string MetadataBudgetText(uint64_t limit);

// Every byte `metadata` holds, in its native and neutral parts alike.
uint64_t MetadataBytes(const ImageMetadata& metadata);

// What a reader may keep of one page's metadata: the file's own within the
// budget, and the neutral parts made from it (a JPEG comment is a segment
// and a text), which are no larger.
const uint64_t kMetadataHeldBytes = 2 * kMetadataBudgetBytes;

// Whether what a reader keeps of a page's metadata fits in
// kMetadataHeldBytes; false with the reason otherwise.
bool MetadataFits(const ImageMetadata& metadata, std::string* error);
