// The output plan: from an input page's header, the output's format and the
// user's options, the header the output's writer gets, what the rows need
// between the effect and that writer, and the words the output line says
// about the form. Pure rules on headers: no file, no Windows header.
//
// Same format as the input: the input's form and metadata as they are; the
// only changes are the ones the user asks for or the writer cannot avoid:
//   JPEG, TIFF with JPEG compression   --quality N replaces the quality
//   PNG, TIFF of 16 bits (reduced)      stored at 8 bits, said in the note
//   PNG, TIFF grey of 2 or 4 bits       stored at 8 bits, said in the note: the
//                                       corrected greys fall between its levels
//   BMP of 16 bits (555, 565)           stored at 24 bits, said in the note
//   BMP of run-length rows              stored uncompressed, said in the note
//   WebP, lossy                         --quality N replaces the quality
//   GIF, WebP                           every frame, each a page
//
// Another format: the nearest form that format holds (columns: the output's
// format; "conv" is the row conversion, "drop a" an alpha plane not written):
//
//   input            JPEG             PNG              TIFF              BMP
//   grey             grey             grey, 1/2/4/8 b  MINISBLACK 1/2/4/8 8-bit grey palette
//   grey + alpha     grey, drop a     grey + alpha     grey + alpha      32-bit, conv grey->BGR
//   RGB              RGB              RGB              RGB               24-bit
//   RGB + alpha      RGB, drop a      RGBA             RGB + alpha       32-bit with alpha
//   palette          conv to colours  palette          palette           palette 1/4/8-bit
//   palette + tRNS   conv, drop a     palette + tRNS   conv to RGB + a   conv to 32-bit + a
//   grey palette     conv to grey     conv to grey     conv to grey      grey palette
//   CMYK (+ alpha)   CMYK, drop a     refused          CMYK (+ alpha)    refused
//
// 1-bit grey keeps its depth where the format stores it (PNG, TIFF), as
// black and white stay so under every gamma; 2- and 4-bit grey becomes 8-bit
// everywhere, said in the note; a palette keeps its index depth (BMP rounds 2 up to 4). The
// forms a format gets from another: JPEG at quality 90 (or --quality), 4:4:4
// for RGB, since the input was stored losslessly and halving the chroma
// would blur every colour edge it holds; not progressive. PNG at 8 bits (or
// the kept low-bit depth), not interlaced. TIFF with LZW, the horizontal
// predictor on 8-bit samples (lossless and small; a palette or low-bit grey
// gains nothing from it), strips of the writer's choice, chunky.
//
// GIF takes only a palette image (as it is; a palette's alpha as its first
// fully transparent entry) and refuses others: it holds 256 colours. WebP
// takes every model but CMYK as blue, green, red (a palette expanded, grey
// made colour, alpha kept), lossless, or lossy at a JPEG input's quality.
//
// Transparency into JPEG is dropped rather than refused: an opaque JPEG is
// the nearest form JPEG holds, and the output line says what was lost. So
// is a PNG's one transparent colour (tRNS of grey or RGB) in any other
// format: it names stored levels, which only a PNG output keeps.
//
// Only TIFF holds more than one page, and GIF and WebP the frames of their
// own animations: into any other format, the first page is written and the
// others are read and let go.
//
// Metadata travels whole: a writer of the metadata's own format writes its
// native parts, any other the neutral parts it can hold. The note names
// what the output cannot hold: BMP holds only the ICC profile and the
// resolution, PNG no IPTC, JPEG of the texts only a comment, GIF only
// comments and XMP, WebP only ICC, EXIF and XMP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/imageio/image_header.h"

struct OutputOptions {
    // --quality N: 1..100 (the command line checks the range); 0 when the
    // user did not ask, so a JPEG keeps its own.
    int quality = 0;
};

// JPEG's quality for an output of another format when the user asks for none.
const int kDefaultJpegQuality = 90;

// What the rows need between the effect and the writer, in this order.
struct RowConversion {
    // The index rows become the palette's colours (the corrected palette:
    // the effect has run on it by then), in the input's colour model; the
    // palette's alpha becomes the alpha plane when the output keeps alpha.
    bool expandPalette = false;
    // Grey samples become blue = green = red.
    bool greyToBgr = false;
    // The input's alpha (its plane, or its palette's alpha) is not written.
    bool dropAlpha = false;
    // The alpha plane is made from a PNG's transparent colour: 0 where a
    // pixel as read (before the effect) equals `key` (grey in [0], or blue,
    // green, red), else 255.
    bool keyToAlpha = false;
    uint8_t key[3] = {0, 0, 0};
    // With expandPalette: the palette the indices become, in the input's
    // colour model; the corrected one once TakeCorrectedColours has run.
    std::vector<uint8_t> palette;

    bool any() const { return expandPalette || greyToBgr || dropAlpha || keyToAlpha; }
};

// Colours beside the samples that the effect corrects as it corrects the
// samples, so that they keep meaning what they meant: an indexed page's
// palette; a PNG output's transparent colour, with the colours one channel
// away from it (when one of them meets the corrected key, the key becomes
// an alpha channel), and its background colour; a GIF output's global
// colour table (also that of frames with a table of their own); a WebP
// animation's background colour. One pixel each, in frame layout, the parts
// one after another; empty when the page has none.
struct ColoursToCorrect {
    enum class Role { Palette, KeyAndNeighbours, TransparentColour, Background, GifGlobalTable, WebpBackground };
    struct Part {
        Role role;
        size_t bytes;
    };
    uint32_t colorModel = kModelRgb;
    std::vector<uint8_t> samples;
    std::vector<Part> parts;
};

struct OutputPlan {
    // The output's format cannot hold this page; `note` says why.
    bool refused = false;
    // For the output line: empty when the output has the input's form;
    // else "as 32-bit BMP with alpha: BMP holds no grey with alpha". When
    // refused, the reason ("PNG holds no CMYK").
    std::string note;
    // The output's format holds no further page: this one is read and let
    // go, and `note` says so.
    bool skip = false;
    // For the writer's beginPage. Its palette and PNG colours are the
    // input's as they were until TakeCorrectedColours puts the corrected
    // ones in their place.
    ImageHeader header;
    RowConversion conversion;
    // What the host runs through the effect before the page's rows.
    ColoursToCorrect colours;
};

// `laterPage`: a page after the input's first.
OutputPlan PlanOutput(const ImageHeader& input, ImageFileKind output, const OutputOptions& options,
                      bool laterPage = false);

// `corrected`: plan->colours.samples as the effect corrected them, as many
// bytes, for the page `input` the plan was made from. Puts each colour where
// the writer and the row conversion take it, and says in the note when the
// key became an alpha channel.
void TakeCorrectedColours(const ImageHeader& input, const std::vector<uint8_t>& corrected, OutputPlan* plan);
