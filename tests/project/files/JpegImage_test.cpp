#include "project/files/JpegImage.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// Builds width*height pixels of three bytes each, row by row: red grows with x, green stays 100
// and blue grows with y, so the picture is not flat; at 30 by 20, x*8 peaks at 232 and fits a
// byte.
std::vector<unsigned char> Picture(int width, int height) {
    std::vector<unsigned char> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(),
                       {static_cast<unsigned char>(x * 8), 100, static_cast<unsigned char>(y * 8)});
    return rgb;
}

TEST(JpegImage, EncodedPicturesDecodeToTheirSize) {
    const std::vector<unsigned char> jpeg = EncodeJpeg(30, 20, Picture(30, 20), 95);
    ASSERT_FALSE(jpeg.empty());
    const JpegImage image = DecodeJpeg(jpeg);
    ASSERT_TRUE(image.Valid()) << image.Error;
    EXPECT_EQ(image.Width, 30);
    EXPECT_EQ(image.Height, 20);
    ASSERT_EQ(image.Rgb.size(), 30u * 20 * 3);
    // Byte 1 is the first pixel's green, which was set to 100.
    EXPECT_NEAR(image.Rgb[1], 100, 6); // lossy, but close
}

// A broken file is an error with libjpeg's message, never the end of the program.
TEST(JpegImage, BrokenFilesAreErrors) {
    const std::vector<unsigned char> jpeg = EncodeJpeg(30, 20, Picture(30, 20), 95);
    const std::vector<std::vector<unsigned char>> broken = {
        {},
        {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'},
        std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 20), // the header cut short
    };
    // Empty data, text that is no JPEG and a header cut at 20 bytes must each give an invalid
    // image with a message.
    for (const auto& bytes : broken) {
        const JpegImage image = DecodeJpeg(bytes);
        EXPECT_FALSE(image.Valid());
        EXPECT_FALSE(image.Error.empty());
    }
    TempFolder folder;
    // A missing file and the cut data written to disk fail the same way through LoadJpegFile.
    EXPECT_FALSE(LoadJpegFile(folder.File("missing.jpg")).Valid());
    const std::string cut(jpeg.begin(), jpeg.begin() + 20);
    EXPECT_FALSE(LoadJpegFile(folder.Write("cut.jpg", cut)).Valid());
}

} // namespace
