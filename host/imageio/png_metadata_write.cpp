/*
 * Turns an image's neutral metadata into a plan of libpng structs, without handing anything to
 * libpng yet. The resolution is planned first, as the one step that can refuse; the texts and the
 * chunks carried over verbatim follow and cannot. Hardly any bytes are copied: the structs point
 * into the metadata, and an added XMP text into the plan's own string, so neither may move or
 * change while the plan is in use.
 */
#include "host/imageio/png_metadata_write.h"

#include <cstring>

#include "host/imageio/png_codec.h"
#include "host/imageio/resolution.h"

namespace {

png_text TextOf(const ImageText& t)
{
    // Starting from zeros leaves the lengths at 0, as libpng measures the strings itself, and the
    // language pointers null for a tEXt or zTXt.
    png_text text{};
    text.key = const_cast<char*>(t.keyword.c_str());
    text.text = const_cast<char*>(t.text.c_str());
    if (t.international) {
        text.compression = t.compressed ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
        text.lang = const_cast<char*>(t.language.c_str());
        text.lang_key = const_cast<char*>(t.translatedKeyword.c_str());
    } else {
        text.compression = t.compressed ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
    }
    return text;
}

void PlanTexts(const ImageMetadata& m, PngMetadataPlan* plan)
{
    bool xmpIsText = false;
    for (const ImageText& t : m.texts) {
        plan->texts.push_back(TextOf(t));
        xmpIsText = xmpIsText || t.keyword == kPngXmpKeyword;
    }
    // A text already under the XMP keyword wins over m.xmp, so the packet is not stored twice.
    if (m.xmp.empty() || xmpIsText)
        return;
    plan->xmp.assign(m.xmp.begin(), m.xmp.end());
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(kPngXmpKeyword);
    // Taken only after the assign above, which may reallocate the string.
    text.text = const_cast<char*>(plan->xmp.c_str());
    text.lang = const_cast<char*>("");
    text.lang_key = const_cast<char*>("");
    plan->texts.push_back(text);
}

// sRGB, gAMA and cHRM go before the palette, tIME after it.
void PlanVerbatim(const ImageMetadata& m, PngMetadataPlan* plan)
{
    if (m.from != ImageFileKind::Png)
        return;
    for (const PngChunk& c : m.pngChunks) {
        const bool before = !std::strcmp(c.type, "sRGB") || !std::strcmp(c.type, "gAMA") || !std::strcmp(c.type, "cHRM");
        if (!before && std::strcmp(c.type, "tIME") != 0)
            continue;
        png_unknown_chunk chunk{};
        // Five bytes: the four letters of the type and the closing zero.
        std::memcpy(chunk.name, c.type, 5);
        chunk.data = const_cast<png_byte*>(c.data.data());
        chunk.size = c.data.size();
        chunk.location = before ? PNG_HAVE_IHDR : PNG_HAVE_PLTE;
        plan->verbatim.push_back(chunk);
    }
}

bool PlanResolution(const ImageMetadata& m, PngMetadataPlan* plan, std::string* error)
{
    if (!m.hasResolution)
        return true;
    plan->physUnit = m.resolutionUnit == ResolutionUnit::None ? PNG_RESOLUTION_UNKNOWN : PNG_RESOLUTION_METER;
    // hasPhys is set only once both axes convert, so a refusal does not turn it on.
    if (!PixelsPerMetre(m.xResolution, m.resolutionUnit, &plan->physX) ||
        !PixelsPerMetre(m.yResolution, m.resolutionUnit, &plan->physY)) {
        *error = "the resolution lies beyond what PNG stores";
        return false;
    }
    plan->hasPhys = true;
    return true;
}

} // namespace

bool PlanPngMetadata(const ImageMetadata& metadata, PngMetadataPlan* plan, std::string* error)
{
    if (!PlanResolution(metadata, plan, error))
        return false;
    PlanTexts(metadata, plan);
    PlanVerbatim(metadata, plan);
    return true;
}
