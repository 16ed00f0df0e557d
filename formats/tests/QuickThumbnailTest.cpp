// Quick thumbnails by file type (TIFF reduced images, JFXX thumbnails of
// JPEG files, the Photo CD overview through an installed reader, none for
// PCX and GIF), image entries taking them before companion files, and the
// thumbnail picture reader of code 13 (the preview, or the built-in picture).
#include "formats/QuickThumbnail.h"

#include "formats/ImageEntry.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/tests/JpegTestSupport.h"
#include "model/ImageWindowSetup.h"
#include "model/ImagingAppServices.h"
#include "model/PhotoCdReader.h"
#include "platform/testsupport/ProgramResources.h"
#include "services/DibResources.h"

namespace {

class QuickThumbnailTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        resources_ = vl::test::LoadProgramResources();
        ASSERT_NE(resources_, nullptr);
        InitEngineServices(resources_, "Velluna", "");
        SetBitmapResourceInstance(resources_);
    }
    void TearDown() override
    {
        SetPhotoCdThumbnailReader(nullptr);
        SetBitmapResourceInstance(nullptr);
        InitEngineServices(nullptr, "Velluna", "");
        FreeLibrary(resources_);
        CodecEngineTest::TearDown();
    }
    // Saves a ramp image of the depth as `fileType` with the options.
    std::string QuickSave(const std::string& name, int depth, int width, int height, int16_t fileType,
                          uint32_t options)
    {
        const int channels = depth / 8;
        vl::test::CodecBytes pixels(static_cast<size_t>(width) * height * channels);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 7 / 5);
        vl::test::TestImage image(vl::test::MakeImageWithPixels(
            depth, depth == 24 ? kImageTypeRgb : kImageTypeGrey, width, height, pixels));
        int16_t status = 0;
        vl::test::SaveImageFile(image.get(), Path(name), options, &status, fileType);
        EXPECT_EQ(status, 0) << name;
        return Path(name);
    }
    // The quick thumbnail of the file read as `fileType`: its description
    // and whether there was one.
    bool QuickRead(const std::string& path, int16_t fileType, ImagePlaneDescriptor* out)
    {
        const HFILE file = _lopen(path.c_str(), OF_READ);
        EXPECT_NE(file, HFILE_ERROR);
        vl::test::TestImage image(AllocateImageDescriptor());
        image->fileType = fileType;
        image->codecHandle = file;
        std::strncpy(image->path, path.c_str(), sizeof image->path - 1);
        HGLOBAL block = ReadQuickThumbnail(image.get(), out, 0, nullptr);
        _lclose(file);
        if (block == nullptr)
            return false;
        EXPECT_GE(GlobalSize(block), static_cast<size_t>(out->rowBytes) * static_cast<size_t>(out->height));
        GlobalFree(block);
        return true;
    }
    // Opens the file through code 13.
    vl::test::TestImage QuickPicture(const std::string& path, int16_t* status)
    {
        return vl::test::ReadImageFile(path, status, kFileTypeTiffThumbnail);
    }

    HMODULE resources_ = nullptr;
};

TEST_F(QuickThumbnailTest, PreviewsComeFromTheFormatsThatCarryThem)
{
    ImagePlaneDescriptor preview;
    const std::string tiff = QuickSave("photo.tif", 24, 300, 200, kFileTypeTiff, kTiffOptionThumbnail);
    ASSERT_TRUE(QuickRead(tiff, kFileTypeTiff, &preview));
    EXPECT_EQ(preview.width, 96);
    EXPECT_EQ(preview.height, 64);
    EXPECT_EQ(preview.depth, 24);

    const std::string plain = QuickSave("plain.tif", 24, 30, 20, kFileTypeTiff, 0);
    EXPECT_FALSE(QuickRead(plain, kFileTypeTiff, &preview));

    // A JPEG file whose JFXX segment holds a 16 x 12 JPEG thumbnail.
    const vl::test::CodecBytes main = vl::test::ReadBytes(QuickSave("main.jpg", 24, 64, 48, kFileTypeJpeg, 0));
    const vl::test::CodecBytes thumb = vl::test::ReadBytes(QuickSave("thumb.jpg", 24, 16, 12, kFileTypeJpeg, 0));
    const auto segments = vl::test::JpegSegments(main);
    ASSERT_GE(segments.size(), 2u);
    const size_t after = segments[1].at + 2 + segments[1].length;
    const size_t length = 2 + 5 + 1 + thumb.size();
    vl::test::CodecBytes jfxx(main.begin(), main.begin() + static_cast<long>(after));
    const uint8_t head[] = {0xFF, 0xE0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                            'J',  'F',  'X', 'X', 0, 0x10};
    jfxx.insert(jfxx.end(), head, head + sizeof head);
    jfxx.insert(jfxx.end(), thumb.begin(), thumb.end());
    jfxx.insert(jfxx.end(), main.begin() + static_cast<long>(after), main.end());
    const std::string jpeg = vl::test::WriteBytes(Path("jfxx.jpg"), jfxx);
    ASSERT_TRUE(QuickRead(jpeg, kFileTypeJpeg, &preview));
    EXPECT_EQ(preview.width, 16);
    EXPECT_EQ(preview.height, 12);
    EXPECT_FALSE(QuickRead(Path("main.jpg"), kFileTypeJpeg, &preview));

    for (const auto& [name, type] : {std::pair<const char*, int16_t>{"p.pcx", kFileTypePcx}, {"g.gif", kFileTypeGif}}) {
        const std::string path = QuickSave(name, 8, 20, 10, type, 0);
        EXPECT_FALSE(QuickRead(path, type, &preview)) << name;
    }
}

TEST_F(QuickThumbnailTest, PhotoCdPreviewsComeThroughTheOverviewReader)
{
    const std::string path = vl::test::WriteBytes(Path("img0001.pcd"), vl::test::CodecBytes(64, 0));
    ImagePlaneDescriptor preview;
    EXPECT_FALSE(QuickRead(path, kFileTypePhotoCd, &preview));
    SetPhotoCdThumbnailReader([](HFILE, ImagePlaneDescriptor* out, HGLOBAL* block) {
        out->width = 4;
        out->height = 2;
        out->depth = 24;
        out->rowBytes = 12;
        *block = GlobalAlloc(GMEM_MOVEABLE, 24);
        return 1;
    });
    ASSERT_TRUE(QuickRead(path, kFileTypePhotoCd, &preview));
    EXPECT_EQ(preview.width, 4);
}

TEST_F(QuickThumbnailTest, ImageEntriesTakeTheQuickPreview)
{
    const std::string path = QuickSave("entry.tif", 8, 200, 100, kFileTypeTiff, kTiffOptionThumbnail);
    ImageEntry entry(path.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL block = entry.GetThumbnailBits(&width, &rowBytes, &height, &depth);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(width, 96);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(rowBytes, 96);
    GlobalFree(block);
}

TEST_F(QuickThumbnailTest, CodeThirteenOpensThePreviewOrTheBuiltInPicture)
{
    int16_t status = 0;
    // Without a preview: the built-in picture, 24 bits at 72 dpi.
    const std::string plain = QuickSave("plain.tif", 24, 30, 20, kFileTypeTiff, 0);
    vl::test::TestImage none = QuickPicture(plain, &status);
    ASSERT_NE(none, nullptr) << status;
    int32_t width = 0, height = 0;
    HGLOBAL builtIn = LoadDibResourceAsRgb(kNoPreviewBitmap, &width, &height);
    ASSERT_NE(builtIn, nullptr);
    const ImagePlaneDescriptor& picture = none->planes[0];
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    EXPECT_EQ(picture.depth, 24);
    EXPECT_EQ(picture.xResolution, 72);
    EXPECT_EQ(picture.yResolution, 72);
    const vl::test::CodecBytes pixels = vl::test::PlanePixels(picture);
    const auto* argb = static_cast<const uint8_t*>(GlobalLock(builtIn));
    for (int i = 0; i < width * height; i += 97)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(pixels[3 * i + k], argb[4 * i + 1 + k]) << i;
    GlobalUnlock(builtIn);
    GlobalFree(builtIn);

    // An 8-bit preview opens as a grey image of its own size.
    const std::string grey = QuickSave("grey.tif", 8, 200, 100, kFileTypeTiff, kTiffOptionThumbnail);
    vl::test::TestImage small = QuickPicture(grey, &status);
    ASSERT_NE(small, nullptr) << status;
    EXPECT_EQ(small->planes[0].width, 96);
    EXPECT_EQ(small->planes[0].height, 48);
    EXPECT_EQ(small->planes[0].depth, 8);
    EXPECT_EQ(small->planes[0].xResolution, 72);
    EXPECT_EQ(small->type, kImageTypeGrey);

    const std::string colour = QuickSave("colour.tif", 24, 300, 200, kFileTypeTiff, kTiffOptionThumbnail);
    vl::test::TestImage rgb = QuickPicture(colour, &status);
    ASSERT_NE(rgb, nullptr) << status;
    EXPECT_EQ(rgb->planes[0].depth, 24);
    EXPECT_EQ(rgb->planes[0].width, 96);
}

TEST_F(QuickThumbnailTest, WithoutAQuickPreviewTheCompanionIsTaken)
{
    // A GIF carries no preview; the thumbnail set on its entry is saved as
    // the companion and read back from it, in the cube's colours.
    ImagingAppServices services;
    services.SetSaveThumbnails(1);
    const std::string path = QuickSave("scan.gif", 8, 40, 30, kFileTypeGif, 0);
    ImageEntry entry(path.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::vector<uint8_t> thumbnail(static_cast<size_t>(12) * 9 * 3);
    for (size_t i = 0; i < thumbnail.size(); ++i)
        thumbnail[i] = static_cast<uint8_t>(51 * (i % 5));
    entry.SetThumbnailBits(thumbnail.data(), 12, 36, 9, 24);
    ASSERT_FALSE(vl::test::ReadBytes(Path("scan.!gf")).empty());
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL block = entry.GetThumbnailBits(&width, &rowBytes, &height, &depth);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 9);
    EXPECT_EQ(depth, 24);
    const auto* rows = static_cast<const uint8_t*>(GlobalLock(block));
    EXPECT_EQ(std::vector<uint8_t>(rows, rows + thumbnail.size()), thumbnail);
    GlobalUnlock(block);
    GlobalFree(block);
}

} // namespace
