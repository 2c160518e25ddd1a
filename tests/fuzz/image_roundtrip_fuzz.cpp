// Every writer on what the readers make of arbitrary bytes: a file read
// whole, written again in its own format (and as TIFF, which holds every
// model) as the host plans it, and read back. A finding is a crash, a
// sanitizer report, an output its own reader refuses, or one whose pages,
// samples or profiles are not the input's where the format keeps them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/imageio/image_reader.h"
#include "host/imageio/image_writer.h"
#include "host/imageio/output_plan.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Pages larger than this are passed over: the run is for the writers'
// logic, not their speed.
const uint64_t kMostPagePixels = 1u << 20;
const int kMostPages = 8;

struct Page {
    ImageHeader header;  // as read
    std::vector<uint8_t> samples;
    std::vector<uint8_t> alpha;
};

// Every page of `file`, whole; false when the reader refuses or the file
// is too large for a round trip.
bool ReadAll(std::FILE* file, std::vector<Page>* pages, std::string* error)
{
    std::unique_ptr<ImageReader> reader = OpenImageReader(file, ReadOptions(), error);
    if (!reader)
        return false;
    do {
        Page page;
        page.header = reader->header();
        const ImageHeader& h = page.header;
        if (pages->size() == kMostPages || uint64_t(h.width) * uint64_t(h.height) > kMostPagePixels)
            return false;
        page.samples.resize(SampleRowBytes(h) * h.height);
        page.alpha.resize(h.alpha ? size_t(h.width) * h.height : 0);
        if (!reader->readRows(h.height, page.samples.data(), h.alpha ? page.alpha.data() : nullptr, error))
            return false;
        pages->push_back(std::move(page));
    } while (reader->nextPage(error));
    return error->empty();
}

// The pages written as `kind` into `out`, as planned for them; false when
// a plan needs the rows converted (the round trip is for what is kept as
// it is) or the writer refuses with its reason.
bool WriteAll(const std::vector<Page>& pages, ImageFileKind kind, std::FILE* out, std::vector<ImageHeader>* written)
{
    std::string error;
    std::unique_ptr<ImageWriter> writer = OpenImageWriter(out, kind, &error);
    FUZZ_CHECK(writer);
    for (size_t i = 0; i < pages.size(); ++i) {
        const OutputPlan plan = PlanOutput(pages[i].header, kind, OutputOptions(), i > 0);
        if (plan.refused || plan.skip || plan.conversion.any())
            return false;
        const Page& page = pages[i];
        if (!writer->beginPage(plan.header, &error) ||
            !writer->writeRows(page.header.height, page.samples.data(),
                               page.header.alpha ? page.alpha.data() : nullptr, &error)) {
            FUZZ_CHECK(!error.empty());
            return false;
        }
        written->push_back(plan.header);
    }
    const bool finished = writer->finish(&error);
    FUZZ_CHECK(finished || !error.empty());
    return finished;
}

bool Lossy(const ImageHeader& h)
{
    return h.form.kind == ImageFileKind::Jpeg || (h.form.kind == ImageFileKind::Webp && !h.form.webp.lossless) ||
           (h.form.kind == ImageFileKind::Tiff && h.form.tiff.compression == 7);  // COMPRESSION_JPEG
}

void RoundTrip(const std::vector<Page>& pages, ImageFileKind kind)
{
    std::FILE* out = std::tmpfile();
    if (!out)
        return;
    std::vector<ImageHeader> written;
    if (WriteAll(pages, kind, out, &written)) {
        std::rewind(out);
        std::vector<Page> again;
        std::string error;
        const bool read = ReadAll(out, &again, &error);
        FUZZ_CHECK(read);
        FUZZ_CHECK(again.size() == written.size());
        for (size_t i = 0; read && i < again.size(); ++i) {
            const ImageHeader& a = pages[i].header;
            const ImageHeader& b = again[i].header;
            FUZZ_CHECK(a.width == b.width && a.height == b.height);
            FUZZ_CHECK(a.colorModel == b.colorModel);
            // libwebp's encoder leaves out an alpha that is opaque throughout,
            // so a WebP output may come back without one, and nothing is lost.
            const bool opaqueAlphaLeftOut = kind == ImageFileKind::Webp && a.alpha && !b.alpha &&
                                            std::all_of(pages[i].alpha.begin(), pages[i].alpha.end(),
                                                        [](uint8_t v) { return v == 255; });
            FUZZ_CHECK(a.alpha == b.alpha || opaqueAlphaLeftOut);
            // A TIFF colour map has an entry for every index its bits can hold.
            FUZZ_CHECK(b.palette.size() >= a.palette.size() &&
                       std::equal(a.palette.begin(), a.palette.end(), b.palette.begin()));
            FUZZ_CHECK(a.metadata->icc == b.metadata->icc);
            FUZZ_CHECK(a.metadata->xmp == b.metadata->xmp);
            if (!Lossy(a) && !Lossy(written[i])) {
                FUZZ_CHECK(pages[i].samples == again[i].samples);
                FUZZ_CHECK(opaqueAlphaLeftOut || pages[i].alpha == again[i].alpha);
            }
        }
    }
    std::fclose(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    std::vector<Page> pages;
    std::string error;
    if (ReadAll(file, &pages, &error) && !pages.empty()) {
        const ImageFileKind own = pages[0].header.form.kind;
        RoundTrip(pages, own);
        if (own != ImageFileKind::Tiff)
            RoundTrip(pages, ImageFileKind::Tiff);
    }
    std::fclose(file);
    return 0;
}
