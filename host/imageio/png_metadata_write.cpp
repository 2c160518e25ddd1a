#include "host/imageio/png_metadata_write.h"

#include <zlib.h>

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

bool HoldsNul(const std::string& s) { return s.find('\0') != std::string::npos; }

void Append(std::vector<uint8_t>* to, const std::string& s, bool nul)
{
    to->insert(to->end(), s.begin(), s.end());
    if (nul)
        to->push_back(0);
}

// A text chunk's data as PNG lays it out: keyword, NUL, then for tEXt the
// text; zTXt the method and the deflated text; iTXt the flag, the method,
// the language and translated keyword each with its NUL, and the text
// (deflated when flagged). False when zlib cannot deflate it.
bool TextChunk(const ImageText& t, std::vector<uint8_t>* data, png_byte type[5])
{
    std::memcpy(type, t.international ? "iTXt" : t.compressed ? "zTXt" : "tEXt", 5);
    Append(data, t.keyword, true);
    if (t.international) {
        data->push_back(t.compressed ? 1 : 0);
        data->push_back(0);
        Append(data, t.language, true);
        Append(data, t.translatedKeyword, true);
    } else if (t.compressed) {
        data->push_back(0);
    }
    if (!t.compressed) {
        Append(data, t.text, false);
        return true;
    }
    uLongf bytes = compressBound(static_cast<uLong>(t.text.size()));
    const size_t at = data->size();
    data->resize(at + bytes);
    if (compress2(&(*data)[at], &bytes, reinterpret_cast<const Bytef*>(t.text.data()),
                  static_cast<uLong>(t.text.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    data->resize(at + bytes);
    return true;
}

// libpng writes a text only up to its first NUL: when a text holds one,
// every text is written as a chunk of the writer's own making, so that
// they keep their order. False when none holds one.
bool PlanWholeTexts(const ImageMetadata& m, PngMetadataPlan* plan)
{
    bool nul = false;
    for (const ImageText& t : m.texts)
        nul = nul || HoldsNul(t.text);
    if (!nul)
        return false;
    plan->textChunks.resize(m.texts.size());
    for (size_t i = 0; i < m.texts.size(); ++i) {
        png_unknown_chunk chunk{};
        if (!TextChunk(m.texts[i], &plan->textChunks[i], chunk.name))
            continue;
        chunk.data = plan->textChunks[i].data();
        chunk.size = plan->textChunks[i].size();
        chunk.location = PNG_HAVE_PLTE;
        plan->verbatim.push_back(chunk);
    }
    return true;
}

void PlanTexts(const ImageMetadata& m, PngMetadataPlan* plan)
{
    bool xmpIsText = false;
    for (const ImageText& t : m.texts)
        xmpIsText = xmpIsText || t.keyword == kPngXmpKeyword;
    if (!PlanWholeTexts(m, plan)) {
        for (const ImageText& t : m.texts)
            plan->texts.push_back(TextOf(t));
    }
    if (m.xmp.empty() || xmpIsText)
        return;
    plan->xmp.assign(m.xmp.begin(), m.xmp.end());
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(kPngXmpKeyword);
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
