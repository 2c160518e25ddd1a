#include "host_interface/frame_library.h"

#include <cmath>

namespace {

// One channel of the standard HSL model; hue in turns (0..1).
double HueToChannel(double p, double q, double hue)
{
    if (hue < 0.0)
        hue += 1.0;
    if (hue > 1.0)
        hue -= 1.0;
    if (hue < 1.0 / 6.0)
        return p + (q - p) * 6.0 * hue;
    if (hue < 0.5)
        return q;
    if (hue < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - hue) * 6.0;
    return p;
}

unsigned char ToByte(double unit) { return static_cast<unsigned char>(std::lround(unit * 255.0)); }

} // namespace

// Hue, saturation and lightness on 0..255 scales (hue 255 is a full turn).
extern "C" void __cdecl HSLtoRGB(unsigned char hue, unsigned char saturation, unsigned char lightness, _rgb* rgb)
{
    if (!rgb)
        return;
    double h = hue / 255.0, s = saturation / 255.0, l = lightness / 255.0;
    if (saturation == 0) {
        rgb->red = rgb->green = rgb->blue = lightness;
        return;
    }
    double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    double p = 2.0 * l - q;
    rgb->red = ToByte(HueToChannel(p, q, h + 1.0 / 3.0));
    rgb->green = ToByte(HueToChannel(p, q, h));
    rgb->blue = ToByte(HueToChannel(p, q, h - 1.0 / 3.0));
}
