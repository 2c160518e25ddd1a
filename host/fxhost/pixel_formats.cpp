/*
 * Maps a WIC pixel format to the way the host reads it, by searching a constant table from top to
 * bottom. A row carries the route, whether alpha is present and, for refused formats, the reason
 * to show the user. Formats outside the table all share one fallback entry, whose missing name is
 * replaced by the beginning of the GUID when a name is asked for.
 */
#include "host/fxhost/pixel_formats.h"

#include "host/fxhost/image_codec.h"

#include <cstdio>

namespace {

const char kSixteenBits[] = "16 bits per sample; the effect works on 8-bit samples";
const char kNotInteger[] = "samples are not 8-bit integers; the effect works on 8-bit samples";
// Used for the 8-bit and the 16-bit variant alike: for the latter, too, the message names the
// alpha channel and not the sample depth.
const char kCmykAlpha[] = "CMYK with an alpha channel has no colour model of the effect";

// A row has a refusal text exactly when its route is Refused; keep the two together when adding
// one. The alpha flag is true for indexed formats because palette colours can carry alpha, and it
// stays false on refused rows even where the format has alpha, as in 64bppRGBA, so it means
// something only for formats that are read. Row order does not affect the result as long as a
// format appears once.
const PixelFormatEntry kEntries[] = {
    {&GUID_WICPixelFormat8bppGray, "8bppGray", SourceRoute::GreyAsIs, false, nullptr},
    {&GUID_WICPixelFormatBlackWhite, "BlackWhite", SourceRoute::GreyViaBgra, false, nullptr},
    {&GUID_WICPixelFormat2bppGray, "2bppGray", SourceRoute::GreyViaBgra, false, nullptr},
    {&GUID_WICPixelFormat4bppGray, "4bppGray", SourceRoute::GreyViaBgra, false, nullptr},
    {&GUID_WICPixelFormat1bppIndexed, "1bppIndexed", SourceRoute::ColourViaBgra, true, nullptr},
    {&GUID_WICPixelFormat2bppIndexed, "2bppIndexed", SourceRoute::ColourViaBgra, true, nullptr},
    {&GUID_WICPixelFormat4bppIndexed, "4bppIndexed", SourceRoute::ColourViaBgra, true, nullptr},
    {&GUID_WICPixelFormat8bppIndexed, "8bppIndexed", SourceRoute::ColourViaBgra, true, nullptr},
    {&GUID_WICPixelFormat16bppBGR555, "16bppBGR555", SourceRoute::ColourViaBgra, false, nullptr},
    {&GUID_WICPixelFormat16bppBGR565, "16bppBGR565", SourceRoute::ColourViaBgra, false, nullptr},
    {&GUID_WICPixelFormat24bppBGR, "24bppBGR", SourceRoute::ColourViaBgra, false, nullptr},
    {&GUID_WICPixelFormat24bppRGB, "24bppRGB", SourceRoute::ColourViaBgra, false, nullptr},
    {&GUID_WICPixelFormat32bppBGR, "32bppBGR", SourceRoute::ColourViaBgra, false, nullptr},
    {&GUID_WICPixelFormat32bppBGRA, "32bppBGRA", SourceRoute::ColourViaBgra, true, nullptr},
    {&GUID_WICPixelFormat32bppPBGRA, "32bppPBGRA", SourceRoute::ColourViaBgra, true, nullptr},
    {&GUID_WICPixelFormat32bppRGBA, "32bppRGBA", SourceRoute::ColourViaBgra, true, nullptr},
    {&GUID_WICPixelFormat32bppPRGBA, "32bppPRGBA", SourceRoute::ColourViaBgra, true, nullptr},
    {&GUID_WICPixelFormat32bppCMYK, "32bppCMYK", SourceRoute::CmykAsIs, false, nullptr},
    {&GUID_WICPixelFormat16bppGray, "16bppGray", SourceRoute::Refused, false, kSixteenBits},
    {&GUID_WICPixelFormat48bppRGB, "48bppRGB", SourceRoute::Refused, false, kSixteenBits},
    {&GUID_WICPixelFormat48bppBGR, "48bppBGR", SourceRoute::Refused, false, kSixteenBits},
    {&GUID_WICPixelFormat64bppRGBA, "64bppRGBA", SourceRoute::Refused, false, kSixteenBits},
    {&GUID_WICPixelFormat64bppBGRA, "64bppBGRA", SourceRoute::Refused, false, kSixteenBits},
    {&GUID_WICPixelFormat64bppPRGBA, "64bppPRGBA", SourceRoute::Refused, false, kSixteenBits},
    {&GUID_WICPixelFormat64bppCMYK, "64bppCMYK", SourceRoute::Refused, false, kSixteenBits},
    {&GUID_WICPixelFormat40bppCMYKAlpha, "40bppCMYKAlpha", SourceRoute::Refused, false, kCmykAlpha},
    {&GUID_WICPixelFormat80bppCMYKAlpha, "80bppCMYKAlpha", SourceRoute::Refused, false, kCmykAlpha},
    {&GUID_WICPixelFormat32bppGrayFloat, "32bppGrayFloat", SourceRoute::Refused, false, kNotInteger},
    {&GUID_WICPixelFormat16bppGrayHalf, "16bppGrayHalf", SourceRoute::Refused, false, kNotInteger},
    {&GUID_WICPixelFormat128bppRGBAFloat, "128bppRGBAFloat", SourceRoute::Refused, false, kNotInteger},
    {&GUID_WICPixelFormat96bppRGBFloat, "96bppRGBFloat", SourceRoute::Refused, false, kNotInteger},
};

// The null name and format mark a format the table does not know, so test them before use. The
// refusal is set, so code that reports a refused format needs no special case.
const PixelFormatEntry kUnknown = {nullptr, nullptr, SourceRoute::Refused, false,
                                   "the host has no colour model for it"};

} // namespace

const PixelFormatEntry& PixelFormatEntryOf(const GUID& format)
{
    for (const PixelFormatEntry& entry : kEntries) {
        // The table holds addresses of WIC's constants, so the GUIDs are compared by value; the
        // caller's copy lives elsewhere.
        if (IsEqualGUID(*entry.format, format))
            return entry;
    }
    // Like the table rows, this is a constant with static lifetime, so the returned reference
    // stays valid.
    return kUnknown;
}

std::string PixelFormatName(const GUID& format)
{
    const PixelFormatEntry& entry = PixelFormatEntryOf(format);
    if (entry.name)
        return entry.name;
    char text[48];
    // The text has 24 characters plus the zero, well within the buffer. The cast makes Data1 match
    // the lX conversion.
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-...}", static_cast<unsigned long>(format.Data1),
                  format.Data2, format.Data3);
    return text;
}
