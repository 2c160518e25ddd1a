/*
 * Turns a page's header into the stored form that the writer hands to libpng, or refuses it with a
 * reason in words. PlanPngWriteForm checks model and size, then takes one of two paths: a palette
 * page gets its type, depth and colours from the palette, another page its type from model and
 * alpha and its depth from the form. The transparent and background colours come last, since they
 * are checked against the type, depth and palette count already put in the stored form. After a
 * refusal that form may be partly filled.
 */
#include "host/imageio/png_write_form.h"

#include "host/imageio/packed_levels.h"
#include "host/imageio/png_codec.h"

namespace {

const int kMaxPaletteEntries = 256;

// The form the page asks for: its own when it is a PNG form, else PNG's
// plainest (8 bits, not interlaced, no transparent colour).
PngForm FormOf(const ImageHeader& h)
{
    return h.form.kind == ImageFileKind::Png ? h.form.png : PngForm{};
}

// Palette indices take the same four depths as grey without alpha, so PlanPalette asks here too.
bool IsGreyDepth(int depth) { return depth == 1 || depth == 2 || depth == 4 || depth == 8; }

// The palette's colours from the frame layout (blue, green, red; or one
// grey level) to PLTE's red, green, blue.
void PlanPaletteColours(const ImageHeader& h, PngWriteForm* stored)
{
    // A one-byte entry is a grey level that goes to red, green and blue alike. A longer one is
    // turned round: bytes 10, 20, 30 become red 30, green 20, blue 10. Colours are appended, so
    // stored->palette has to be empty on entry.
    const int entryBytes = BytesPerPixel(h.colorModel);
    for (int i = 0; i < stored->paletteCount; ++i) {
        const uint8_t* p = &h.palette[static_cast<size_t>(i) * entryBytes];
        png_color c;
        c.red = entryBytes == 1 ? p[0] : p[2];
        c.green = entryBytes == 1 ? p[0] : p[1];
        c.blue = p[0];
        stored->palette.push_back(c);
    }
}

bool PlanPalette(const ImageHeader& h, PngWriteForm* stored, std::string* error)
{
    const size_t entryBytes = static_cast<size_t>(BytesPerPixel(h.colorModel));
    const size_t count = h.palette.size() / entryBytes;
    // The remainder catches a cut last colour: 10 bytes of three-byte entries count as 3 colours
    // with one byte over.
    if (h.palette.size() % entryBytes != 0 || count > kMaxPaletteEntries) {
        *error = "PNG holds a palette of 1 to 256 colours, not " + std::to_string(count);
        return false;
    }
    if (h.alpha) {
        *error = "PNG keeps a palette image's transparency in its palette, not in an alpha plane";
        return false;
    }
    // Fewer alpha values than colours pass: tRNS may be shorter than PLTE, and the colours without
    // a value are opaque.
    if (h.paletteAlpha.size() > count) {
        *error = "the palette has more alpha values than colours";
        return false;
    }
    stored->colorType = PNG_COLOR_TYPE_PALETTE;
    stored->paletteCount = static_cast<int>(count);
    stored->bitDepth = h.form.kind == ImageFileKind::Png ? h.form.png.bitDepth
                                                        : FewestIndexBits(static_cast<size_t>(stored->paletteCount));
    // The depth is tested first, so the shift only sees 1, 2, 4 or 8. A PNG form's own depth may
    // be too small for the palette: 4 bits hold 16 colours, so 17 are refused.
    if (!IsGreyDepth(stored->bitDepth) || (1u << stored->bitDepth) < count) {
        *error = "a palette of " + std::to_string(count) + " colours cannot be stored in " +
                 std::to_string(stored->bitDepth) + " bits per pixel";
        return false;
    }
    PlanPaletteColours(h, stored);
    return true;
}

// A grey or RGB colour in the form's stored levels (grey in [0]), checked
// against the depth's levels.
bool PlanStoredColour(const ImageHeader& h, int bitDepth, const uint16_t levels[3], const char* name,
                      png_color_16* to, std::string* error)
{
    // At 4 bits the highest level is 15. The depth is the shift's count, so callers check it
    // before they come here.
    const unsigned top = (1u << bitDepth) - 1;
    const int components = h.colorModel == kModelGrey ? 1 : 3;
    for (int c = 0; c < components; ++c) {
        if (levels[c] > top) {
            *error = std::string("the ") + name + " lies beyond the image's " + std::to_string(bitDepth) +
                     "-bit levels";
            return false;
        }
    }
    // Both sets of fields are filled whatever the model: libpng reads gray for a grey image and
    // the other three for RGB.
    to->gray = levels[0];
    to->red = levels[0];
    to->green = levels[1];
    to->blue = levels[2];
    return true;
}

bool PlanTransparentColour(const ImageHeader& h, const PngForm& form, PngWriteForm* stored, std::string* error)
{
    if (!form.hasTransparentColour)
        return true;
    if (h.alpha || !h.palette.empty()) {
        *error = "a transparent colour is for grey or RGB images without alpha";
        return false;
    }
    if (!PlanStoredColour(h, stored->bitDepth, form.transparentColour, "transparent colour",
                          &stored->transparentColour, error))
        return false;
    stored->hasTransparentColour = true;
    return true;
}

bool PlanBackground(const ImageHeader& h, const PngForm& form, PngWriteForm* stored, std::string* error)
{
    if (!form.hasBackground)
        return true;
    png_color_16& b = stored->background;
    if (stored->colorType == PNG_COLOR_TYPE_PALETTE) {
        // The count is at most 256, so an index below it fits the byte it is cast to.
        if (form.background[0] >= stored->paletteCount) {
            *error = "the background colour's index lies beyond the palette";
            return false;
        }
        b.index = static_cast<png_byte>(form.background[0]);
    } else if (!PlanStoredColour(h, stored->bitDepth, form.background, "background colour", &b, error)) {
        return false;
    }
    stored->hasBackground = true;
    return true;
}

} // namespace

bool PlanPngWriteForm(const ImageHeader& h, PngWriteForm* stored, std::string* error)
{
    if (h.colorModel != kModelGrey && h.colorModel != kModelRgb) {
        *error = std::string("PNG stores no ") + ColorModelName(h.colorModel) + " samples";
        return false;
    }
    if (h.width < 1 || h.height < 1 || static_cast<png_uint_32>(h.width) > kPngMaxSide ||
        static_cast<png_uint_32>(h.height) > kPngMaxSide) {
        *error = "PNG images here are 1 to " + std::to_string(kPngMaxSide) + " pixels wide and high";
        return false;
    }
    const PngForm form = FormOf(h);
    stored->interlaced = form.interlaced;
    // A palette page is finished here. Its alpha values stay in the header, from where the writer
    // passes them on, so only the background is left to plan.
    if (!h.palette.empty())
        return PlanPalette(h, stored, error) && PlanBackground(h, form, stored, error);
    const bool grey = h.colorModel == kModelGrey;
    stored->colorType = grey ? (h.alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                             : (h.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    stored->bitDepth = form.bitDepth;
    // PNG has depths below 8 only for grey without alpha and for palettes; RGB and anything with
    // alpha start at 8.
    const bool fewerBitsAllowed = grey && !h.alpha;
    if (!(stored->bitDepth == 8 || (fewerBitsAllowed && IsGreyDepth(stored->bitDepth)))) {
        *error = "PNG images are written with " +
                 std::string(fewerBitsAllowed ? "1, 2, 4 or 8" : "8") + " bits per sample here, not " +
                 std::to_string(stored->bitDepth);
        return false;
    }
    return PlanTransparentColour(h, form, stored, error) && PlanBackground(h, form, stored, error);
}

