// A CMYK copy saved without keeping the conversion: the file holds the
// separated pixels (libtiff reports it as separated, our reader reads the
// inks back) and the image is left as it was, with no step to redo.
#include <gtest/gtest.h>

#include <string>

#include "formats/codec/CodecFrame.h"
#include "model/FileTypeCodes.h"
#include "formats/save/SaveImageAsCmyk.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageRegistry.h"
#include "model/UndoStore.h"
#include "platform/win/Files.h"

namespace {

using vl::test::CodecBytes;
using vl::test::TestImage;

class SaveImageAsCmykTest : public vl::test::CodecEngineTest {};

TEST_F(SaveImageAsCmykTest, TheFileHoldsInksAndTheImageStaysAsItWas)
{
    struct Case {
        const char* name;
        int depth, type;
    };
    for (const Case& c : {Case{"rgb", 24, kImageTypeRgb}, Case{"indexed", 8, kImageTypeIndexed},
                          Case{"grey", 8, kImageTypeGrey}}) {
        SCOPED_TRACE(c.name);
        const int width = 23, height = 9;
        const CodecBytes pixels =
            vl::test::PatternBytes(static_cast<size_t>(width) * height * vl::test::BytesOfDepth(c.depth), 5);
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, width, height, pixels, 200));
        for (int i = 0; i < 256; ++i) {
            image->palette.entries[i][0] = static_cast<uint8_t>(i);
            image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
            image->palette.entries[i][2] = static_cast<uint8_t>(i * 3);
        }
        image->palette.count = 256;
        // The colours the conversion starts from.
        CodecBytes rgb;
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
            if (c.depth == 24)
                rgb.insert(rgb.end(), pixels.begin() + i * 3, pixels.begin() + i * 3 + 3);
            else if (c.type == kImageTypeIndexed)
                rgb.insert(rgb.end(), image->palette.entries[pixels[i]], image->palette.entries[pixels[i]] + 3);
            else
                rgb.insert(rgb.end(), {pixels[i], pixels[i], pixels[i]});
        }
        CodecBytes inks(static_cast<size_t>(width) * height * 4);
        ConvertRgbPixelsToCmyk(rgb.data(), 3, inks.data(), 4, width * height);
        const int16_t handle = image->planes[0].tmmImage;

        const std::string path = Path("cmyk.tif");
        const HFILE file = _lcreat(path.c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR);
        image->fileType = kFileTypeTiff;
        image->formatOptions = 0;
        image->codecHandle = file;
        const int16_t status = SaveImageAsCmyk(image.get(), nullptr, kSaveImageAsIs);
        _lclose(file);
        ASSERT_EQ(status, 0);

        // The image is back as it was, and nothing redoes the conversion.
        EXPECT_EQ(image->depth, c.depth);
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(image->planes[0].tmmImage, handle);
        EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), pixels);
        EXPECT_FALSE(CanRedo(image.get()));
        EXPECT_FALSE(CanUndo(image.get()));

        int16_t read = 0;
        TestImage back = vl::test::ReadImageFile(path, &read, kFileTypeTiff);
        ASSERT_EQ(read, 0);
        EXPECT_EQ(back->depth, 32);
        EXPECT_EQ(back->type, kImageTypeFourChannel);
        EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), inks);
        std::string info;
        EXPECT_TRUE(vl::test::RunCommand("tiffinfo " + vl::test::Quote(path) + " 2>&1", &info)) << info;
        EXPECT_NE(info.find("Photometric Interpretation: separated"), std::string::npos) << info;
        EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << info;
    }
}

} // namespace
