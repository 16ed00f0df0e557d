// Companion thumbnail files: nothing without the "Save Thumbnails"
// preference, the companion's name, the bitmap's header bytes and padded
// rows, grey thumbnails widened to colour, a failed write leaving no file,
// and Pillow reading the result with the colour-cube colours.
#include "formats/ThumbnailCompanion.h"

#include <gtest/gtest.h>


#include "formats/ImageEntry.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "model/ImagingAppServices.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/TempFolder.h"
#include "services/ByteOrder.h"

namespace {

// Gives each test its own temporary folder, so companions of the same name from different tests
// can't meet.
class CompanionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp_.Made()); }
    // A thumbnail of a colour ramp, `depth` 24 or 8.
    static std::vector<uint8_t> CompanionRamp(int width, int height, int depth)
    {
        const int channels = depth / 8;
        // Rows are packed without padding, so the row length callers pass is width times channels:
        // 60 bytes for 20 colour pixels.
        std::vector<uint8_t> bits(static_cast<size_t>(width) * height * channels);
        // The first channel grows with x, the second with y, and the third stays at 153. Dividing
        // by width rather than width - 1 keeps the ramp below 255: at width 20 the last column is
        // 19 * 255 / 20 = 242.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    bits[(static_cast<size_t>(y) * width + x) * channels + c] =
                        static_cast<uint8_t>(c == 0 ? x * 255 / width : (c == 1 ? y * 255 / height : 51 * 3));
        return bits;
    }
    std::string CompanionPicture(const std::string& name) { return temp_.Write(name, "picture"); }

    vl::test::TempFolder temp_{"vlcompanion."};
};

TEST_F(CompanionTest, NothingIsWrittenUnlessThumbnailsAreSaved)
{
    ImagingAppServices services;
    const std::string picture = CompanionPicture("photo.TIF");
    ImageEntry entry(picture.c_str());
    const std::vector<uint8_t> bits = CompanionRamp(20, 10, 24);
    // The numbers are width, bytes per source row, height and bits per pixel. The preference
    // hasn't been set yet, so the call returns 0.
    EXPECT_EQ(WriteThumbnailCompanion(&entry, bits.data(), 20, 60, 10, 24), 0);
    EXPECT_TRUE(vl::test::ReadAll(temp_.Path("photo.!TF")).empty());

    services.SetSaveThumbnails(1);
    EXPECT_EQ(WriteThumbnailCompanion(&entry, bits.data(), 20, 60, 10, 24), 1);
    // 1078 is the 14-byte file header, the 40-byte info header and 256 palette entries of 4 bytes.
    // A 24-bit source still gives one byte per pixel, and 20 is already a multiple of 4, so no
    // padding is added.
    EXPECT_EQ(vl::test::ReadAll(temp_.Path("photo.!TF")).size(), 1078u + 20u * 10u);
}

TEST_F(CompanionTest, CompanionNamesFollowThePictureExtension)
{
    ImagingAppServices services;
    services.SetSaveThumbnails(1);
    const std::vector<uint8_t> bits = CompanionRamp(8, 8, 24);
    // The companion extension is "!" with the first and third letters of the picture's: TIF
    // becomes !TF and JPG becomes !JG.
    const std::pair<const char*, const char*> names[] = {{"photo.TIF", "photo.!TF"}, {"scan.JPG", "scan.!JG"}};
    for (const auto& [picture, companion] : names) {
        ImageEntry entry(CompanionPicture(picture).c_str());
        EXPECT_EQ(WriteThumbnailCompanion(&entry, bits.data(), 8, 24, 8, 24), 1) << picture;
        EXPECT_FALSE(vl::test::ReadAll(temp_.Path(companion)).empty()) << companion;
    }
}

TEST_F(CompanionTest, HeaderBytesAndPaddedBottomUpRows)
{
    // An odd width forces padding: 95 index bytes are stored as 96, while the source rows stay at
    // 285 bytes with none.
    const int width = 95, height = 7;
    std::vector<uint8_t> bits = CompanionRamp(width, height, 24);
    const std::string path = temp_.Path("odd.!TF");
    ASSERT_EQ(WriteThumbnailCompanionFile(path.c_str(), bits.data(), width, width * 3, height, 24), 1);
    const std::string text = vl::test::ReadAll(path);
    ASSERT_EQ(text.size(), 1078u + 96u * height);
    const auto* file = reinterpret_cast<const uint8_t*>(text.data());
    // Little-endian fields: file size 0x6D6 = 1750 = 1078 + 96 * 7, pixel offset 0x436 = 1078,
    // info header size 40, 95 by 7 pixels, 1 plane, 8 bits, no compression, image size 0x2A0 =
    // 672, 3700 pixels per metre both ways, and 256 colours used. The height is positive, which in
    // a BMP means the bottom row comes first.
    const uint8_t golden[54] = {'B', 'M', 0xD6, 0x06, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0,
                                40,  0,   0,    0,    95, 0, 0, 0, 7, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0,
                                0xA0, 0x02, 0, 0, 0x74, 0x0E, 0, 0, 0x74, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(file, file + 54), std::vector<uint8_t>(golden, golden + 54));
    // Palette entries are blue, green, red, 0.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(file[54 + 4 * i + 3], 0) << i;
    // The padding byte of every row is zero.
    for (int row = 0; row < height; ++row)
        EXPECT_EQ(file[1078 + row * 96 + 95], 0) << row;
}

TEST_F(CompanionTest, GreyThumbnailsAreWidenedAndKeepTheirRows)
{
    // 8-bit rows are a third of the colour ones; reading them as colour
    // would run past the block (F14).
    const int width = 13, height = 5;
    // The source rows are padded here too, 13 pixels in 16 bytes. Rows 0 and 1 are black and the
    // rest white, so a vertical flip would show.
    std::vector<uint8_t> grey(static_cast<size_t>(16) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey[y * 16 + x] = y < 2 ? 0 : 255;
    const std::string path = temp_.Path("grey.!TF");
    ASSERT_EQ(WriteThumbnailCompanionFile(path.c_str(), grey.data(), width, 16, height, 8), 1);
    const std::string text = vl::test::ReadAll(path);
    ASSERT_EQ(text.size(), 1078u + 16u * height);
    const auto* file = reinterpret_cast<const uint8_t*>(text.data());
    // Turns a top-down position into the stored bottom-up row, then looks the index up in the
    // palette and reverses blue, green, red into RGB. Pixel (0, 0) is read from row 4 of the file,
    // at 1078 + 64 = 1142, and (12, 4) from row 0, at 1090.
    auto colourOf = [&](int x, int y) {
        const uint8_t index = file[1078 + (height - 1 - y) * 16 + x];
        const uint8_t* entry = file + 54 + 4 * index;
        return std::array<int, 3>{entry[2], entry[1], entry[0]};
    };
    EXPECT_EQ(colourOf(0, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(colourOf(12, 4), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(CompanionTest, RefusedThumbnailsWriteNothing)
{
    const std::vector<uint8_t> bits = CompanionRamp(4, 4, 24);
    const std::string path = temp_.Path("refused.!TF");
    // A depth of 1 is refused; the other tests write with 24 and 8. Each call here breaks one
    // argument and leaves the others valid.
    EXPECT_EQ(WriteThumbnailCompanionFile(path.c_str(), bits.data(), 4, 12, 4, 1), 0);
    EXPECT_EQ(WriteThumbnailCompanionFile(path.c_str(), bits.data(), 4, 8, 4, 24), 0); // rows too short
    EXPECT_EQ(WriteThumbnailCompanionFile(path.c_str(), nullptr, 4, 12, 4, 24), 0);
    EXPECT_EQ(WriteThumbnailCompanionFile(path.c_str(), bits.data(), 0, 12, 4, 24), 0);
    EXPECT_TRUE(vl::test::ReadAll(path).empty());
}

TEST_F(CompanionTest, AFailedWriteLeavesNoFile)
{
    // The file-size limit makes every write past the header fail, as a full
    // disk would (F14).
    const std::vector<uint8_t> bits = CompanionRamp(64, 64, 24);
    const std::string path = temp_.Path("full.!TF");
    // Declared outside the block so that the result can be checked after the limit's scope has
    // ended.
    int written = -1;
    {
        // 1500 lies between the 1078 bytes before the pixels and the full 1078 + 64 * 64 = 5174,
        // so the failure comes with the file already begun.
        vl::test::FileSizeLimit limited(1500);
        ASSERT_TRUE(limited.Active());
        written = WriteThumbnailCompanionFile(path.c_str(), bits.data(), 64, 192, 64, 24);
    }
    EXPECT_EQ(written, 0);
    // Checks for the file itself, because reading it as text could not tell an empty leftover from
    // no file.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(CompanionTest, PillowReadsTheCubeColours)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "no Pillow";
    // Pure cube colours survive the reduction unchanged.
    const int width = 6, height = 3;
    std::vector<uint8_t> bits(static_cast<size_t>(width) * height * 3);
    // The first channel runs through all six cube levels along a row, and the second takes 0, 51
    // and 102 down the rows. Pixel 8, for example, is 102, 51, 255.
    for (int i = 0; i < width * height; ++i) {
        bits[3 * i] = static_cast<uint8_t>(51 * (i % 6));
        bits[3 * i + 1] = static_cast<uint8_t>(51 * (i / 6));
        bits[3 * i + 2] = 255;
    }
    const std::string path = temp_.Path("cube.!TF");
    ASSERT_EQ(WriteThumbnailCompanionFile(path.c_str(), bits.data(), width, width * 3, height, 24), 1);
    std::string output;
    // Only the BMP reader is allowed, so the file can't pass as another format. getdata lists
    // pixels from the top row down, so a match also shows that the rows were stored the right way
    // up.
    ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                    "im = Image.open(sys.argv[1], formats=['BMP'])\n"
                                    "print(im.mode, im.size)\n"
                                    "print(' '.join('%d,%d,%d' % p for p in im.convert('RGB').getdata()))\n",
                                    {path}, &output));
    // Mode P means Pillow sees a palette image. The source bytes are listed in their own order
    // against Pillow's RGB, so this also fixes the source channel order as red, green, blue.
    std::string expected = "P (6, 3)\n";
    for (int i = 0; i < width * height; ++i)
        expected += (i ? " " : "") + std::to_string(bits[3 * i]) + "," + std::to_string(bits[3 * i + 1]) + "," +
                    std::to_string(bits[3 * i + 2]);
    EXPECT_EQ(output, expected + "\n");
}

} // namespace
