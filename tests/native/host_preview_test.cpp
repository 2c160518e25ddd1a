// The panel preview's small copy of an image, natively.
#include <gtest/gtest.h>

#include "host/panel_window/preview_image.h"

// Checks the preview's two steps on small images: ScaleToFit shrinks a picture into a 256 by 192
// box, and ScreenPixels turns grey, RGB and CMYK samples into screen values.
TEST(HostPreview, ScalesDownToFitKeepingProportionsAndNeverToNothing)
{
    // The tighter side sets the scale: 100 x 1000 is held by its height, and 100 * 192 / 1000 =
    // 19.2 gives 19. A side that would come to 0 stays at 1, and 3 x 2 is not enlarged.
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {512, 320, 256, 160}, {256, 192, 256, 192}, {100, 1000, 19, 192},
        {5000, 1, 256, 1},    {1, 5000, 1, 192},    {3, 2, 3, 2},
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(AllocateImage(&image, c.width, c.height, kModelRgb));
        const Image small = ScaleToFit(image, 256, 192);
        EXPECT_EQ(c.expectedWidth, small.width) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedHeight, small.height) << c.width << "x" << c.height;
        EXPECT_EQ(static_cast<size_t>(small.width) * small.height * 3, small.samples.size());
    }
}

TEST(HostPreview, ShowsEachModelAsScreenColours)
{
    Image grey, rgb, cmyk;
    ASSERT_TRUE(AllocateImage(&grey, 1, 1, kModelGrey));
    ASSERT_TRUE(AllocateImage(&rgb, 1, 1, kModelRgb));
    ASSERT_TRUE(AllocateImage(&cmyk, 1, 1, kModelCmyk));
    grey.samples = {0x40};
    rgb.samples = {0x11, 0x22, 0x33};       // blue, green, red
    cmyk.samples = {255, 0, 0, 0};          // cyan ink alone
    EXPECT_EQ(0x404040u, ScreenPixels(grey)[0]);
    EXPECT_EQ(0x332211u, ScreenPixels(rgb)[0]);
    EXPECT_EQ(0x00FFFFu, ScreenPixels(cmyk)[0]);
}
