// Image records made ready for windows: new images within the side limits
// and their title numbers, attaching images to windows and releasing them,
// opening image files through the codec frame, and loading a file by path
// into a typed image.
#include "model/ImageWindowSetup.h"

#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/TypedImage.h"

namespace imagedoc_test {
namespace {

// True only when all four sides agree. Callers wrap it in EXPECT_TRUE, so a failure says that the
// rectangles differ but not which side does.
bool SetupSameRect(const ShortRect& a, const ShortRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class ImageWindowSetupTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        // One test below takes the format calls away with SetFileFormatCalls(nullptr), so they are
        // installed anew before every test of this fixture.
        InstallCodecFrame();
        // The counter lives outside the fixture and attaching images moves it on. Without this
        // reset the numbers the title test expects would depend on which tests ran before.
        SetImageTitleCounter(1);
    }

    // A new image of the type and size, set up as the New Image dialog
    // leaves it.
    vl::test::TestImage NewImage(int16_t type, int16_t width, int16_t height, int16_t* status)
    {
        vl::test::TestImage image(AllocateImageDescriptor());
        // Type, sides and resolution must be in the record before the planes are allocated, since
        // the depth, the row size and the side check are worked out from them.
        image->type = type;
        image->width = width;
        image->height = height;
        image->xResolution = image->yResolution = 150;
        // Twips are 1440 to the inch. Multiplying before dividing keeps the precision: 8 pixels at
        // 150 per inch give 11520 / 150 = 76, while 1440 / 150 first would give 9 and then 72.
        image->widthTwips = width * 1440 / 150;
        image->heightTwips = height * 1440 / 150;
        *status = AllocateNewImagePlanes(image.get());
        // The record is handed back even when the status is not 0, so that a test can look at what
        // a refused image was left with.
        return image;
    }
};

TEST_F(ImageWindowSetupTest, NewImagesStayBelowTheSideLimitsOfTheirDepth)
{
    // The first side refused is 12288 for grey and 32767 for a bitmap, and one pixel less is
    // accepted. The 20000 wide pair shows that the limit goes by type: the bitmap passes, the RGB
    // image does not. The grey rows reach the limit by height, the others by width.
    struct Case {
        int16_t type;
        int16_t width;
        int16_t height;
        int16_t status;
        int16_t depth;
    } cases[] = {
        {kImageTypeBitmap, 20000, 4, 0, 1},
        {kImageTypeRgb, 20000, 4, -1, 24},
        {kImageTypeGrey, 4, 12288, -1, 8},
        {kImageTypeGrey, 4, 12287, 0, 8},
        {kImageTypeBitmap, 32767, 2, -1, 1},
        {kImageTypeBitmap, 32766, 2, 0, 1},
        {kImageTypeIndexed, 7, 5, 0, 8},
        {kImageTypeFourChannel, 7, 5, 0, 32},
        {kImageTypeBitmapPair, 9, 5, 0, 1},
    };
    for (const Case& c : cases) {
        // Codes left from a refused case would otherwise fail the next accepted case, which
        // expects none.
        reported_.clear();
        int16_t status = 0;
        vl::test::TestImage image = NewImage(c.type, c.width, c.height, &status);
        EXPECT_EQ(status, c.status) << c.type << " " << c.width << " x " << c.height;
        EXPECT_EQ(image->depth, c.depth) << c.type;
        // Rows are rounded up to whole bytes and not padded further: 9 pixels of 1 bit take (9 +
        // 7) / 8 = 2 bytes, 7 pixels of 8 bits take 7. Depth and row size are filled in for
        // refused images too.
        EXPECT_EQ(image->planes[0].rowBytes, (c.depth * c.width + 7) / 8) << c.type;
        if (c.status == 0) {
            EXPECT_GT(image->planes[0].tmmImage, 0);
            EXPECT_TRUE(reported_.empty());
        } else {
            // A refusal leaves no pixel handle. The return value is a plain -1, and the reason
            // arrives once through the reported codes.
            EXPECT_EQ(image->planes[0].tmmImage, 0);
            EXPECT_EQ(reported_, std::vector<int16_t>{kStatusImageSideTooLarge});
        }
    }
}

TEST_F(ImageWindowSetupTest, NewImagesTakeTheTitleCounterThatAttachingMovesOn)
{
    int16_t status = 0;
    vl::test::TestImage first = NewImage(kImageTypeRgb, 8, 8, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(first->untitledNumber, 1);
    EXPECT_EQ(first->currentPlane, 1);
    // NewImage sets the resolution on the record alone, so the plane's value shows that allocation
    // passes it down.
    EXPECT_EQ(first->planes[0].xResolution, 150);
    EXPECT_TRUE(SetupSameRect(first->planes[0].selection, ShortRect(0, 0, 8, 8)));
    // Until a window shows it, the next new image gets the same number.
    vl::test::TestImage second = NewImage(kImageTypeGrey, 8, 8, &status);
    EXPECT_EQ(second->untitledNumber, 1);

    ImageWindowRecord* window = AllocateImageWindowRecord();
    ASSERT_NE(window, nullptr);
    window->image = first.get();
    // A zoom of 3 and an offset of 40 are leftovers put in on purpose: InitWindowZoom has to
    // replace them with 1:1 and the origin.
    window->zoomNumerator = 3;
    window->visible.left = 40;
    InitWindowZoom(window);
    EXPECT_EQ(first->useCount, 1);
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(window->zoomDenominator, 1);
    EXPECT_EQ(window->zoomedWidth, 8);
    EXPECT_EQ(window->visible.left, 0);
    EXPECT_EQ(GetActiveImageWindow(), window);
    EXPECT_EQ(GetImageTitleCounter(), 2);
    vl::test::TestImage third = NewImage(kImageTypeGrey, 8, 8, &status);
    EXPECT_EQ(third->untitledNumber, 2);

    // An image read from a file has no title number and moves nothing.
    third->untitledNumber = 0;
    // The window moves to the third image without releasing the first, whose use count stays at 1.
    // That is why the first is put back below and released in its turn.
    window->image = third.get();
    InitWindowZoom(window);
    EXPECT_EQ(GetImageTitleCounter(), 2);
    EXPECT_EQ(ReleaseWindowImage(window), 1);
    window->image = first.get();
    EXPECT_EQ(ReleaseWindowImage(window), 1);
    FreeImageWindowRecord(window);
}

TEST_F(ImageWindowSetupTest, ReleasingOneOfTwoWindowsKeepsThePixels)
{
    int16_t status = 0;
    vl::test::TestImage image = NewImage(kImageTypeRgb, 16, 16, &status);
    ASSERT_EQ(status, 0);
    ImageWindowRecord* a = AllocateImageWindowRecord();
    ImageWindowRecord* b = AllocateImageWindowRecord();
    // Both windows point at one record, and each InitWindowZoom call adds one use to it.
    a->image = b->image = image.get();
    InitWindowZoom(a);
    InitWindowZoom(b);
    EXPECT_EQ(image->useCount, 2);
    // The result is 0 while another window still uses the image and 1 once no use is left. Only
    // then are the pixels freed and the handle cleared.
    EXPECT_EQ(ReleaseWindowImage(a), 0);
    EXPECT_EQ(image->useCount, 1);
    EXPECT_GT(image->planes[0].tmmImage, 0);
    EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    EXPECT_EQ(ReleaseWindowImage(b), 1);
    EXPECT_EQ(image->useCount, 0);
    EXPECT_EQ(image->planes[0].tmmImage, 0);
    // A further release does not go below 0 and frees nothing twice.
    EXPECT_EQ(ReleaseWindowImage(b), 1);
    EXPECT_EQ(image->useCount, 0);
    FreeImageWindowRecord(a);
    FreeImageWindowRecord(b);
}

TEST_F(ImageWindowSetupTest, OpeningAFileFillsTheRecordFromItsHeader)
{
    vl::test::BmpFields f;
    f.width = 5;
    f.height = 3;
    // These check the rounding to pixels per inch: 3799 x 0.0254 = 96.49 becomes 96, and 11811 x
    // 0.0254 = 299.9994 becomes 300, where cutting off the fraction would give 299.
    f.xPixelsPerMetre = 3799;
    f.yPixelsPerMetre = 11811;
    f.rows = vl::test::PatternBytes(45, 8);
    const std::string path = vl::test::WriteBytes(temp_.Path("open.bmp"), vl::test::MakeBmp(f));
    const HFILE file = _lopen(path.c_str(), OF_READ);
    vl::test::TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypeBmp;
    image->codecHandle = file;
    // Stale values again: opening must set both the title number and the use count back to 0.
    image->untitledNumber = 4;
    image->useCount = 3;
    ASSERT_EQ(OpenImageAndAllocate(image.get()), 0);
    EXPECT_EQ(image->type, kImageTypeRgb);
    EXPECT_EQ(image->depth, 24);
    EXPECT_EQ(image->width, 5);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->xResolution, 96);
    EXPECT_EQ(image->yResolution, 300);
    EXPECT_EQ(image->widthTwips, 5 * 1440 / 96);
    EXPECT_EQ(image->heightTwips, 3 * 1440 / 300);
    EXPECT_EQ(image->planes[0].widthTwips, image->widthTwips);
    EXPECT_TRUE(SetupSameRect(image->planes[0].selection, ShortRect(0, 0, 5, 3)));
    EXPECT_EQ(image->untitledNumber, 0);
    EXPECT_EQ(image->useCount, 0);
    EXPECT_EQ(image->currentPlane, 1);
    ASSERT_EQ(ReadOpenedImage(image.get()), 0);
    // The test opened the file and closes it itself, and only now, because the pixels are read
    // through this handle after the header.
    _lclose(file);
    // Stored pixels run blue, green, red, so the plane's first byte is the third byte of the first
    // stored pixel.
    EXPECT_EQ(Pixels(image->planes[0], 0x07)[0], f.rows[2]);
}

TEST_F(ImageWindowSetupTest, WithoutTheCodecFrameNothingOpens)
{
    SetFileFormatCalls(nullptr);
    vl::test::TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypeBmp;
    EXPECT_EQ(OpenImageAndAllocate(image.get()), kStatusNotSupported);
    EXPECT_EQ(ReadOpenedImage(image.get()), kStatusNotSupported);
}

// ---- Loading a file as a typed image ------------------------------------------------

TEST_F(ImageWindowSetupTest, AFileLoadsAsATypedImageWithItsPixels)
{
    vl::test::BmpFields f;
    f.width = 6;
    f.height = 4;
    f.rows = vl::test::PatternBytes(6 * 4 * 3, 12);
    const std::string path = vl::test::WriteBytes(temp_.Path("picture.bmp"), vl::test::MakeBmp(f));
    // Taken before the load and compared while the typed image is still alive, which shows that
    // the pixels changed owner and the temporary record is gone.
    const int16_t records = CountImageDescriptors();
    CVellunaMFCDoc document;
    std::unique_ptr<TmmTypedImage> typed(document.LoadImageFileAsTypedImage(path.c_str()));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->Width(), 6);
    EXPECT_EQ(typed->Height(), 4);
    EXPECT_EQ(typed->GetDescriptor().depth, 24);
    vl::test::CodecBytes rgb = f.rows; // as stored: blue, green, red
    for (size_t i = 0; i < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);
    EXPECT_EQ(vl::test::PlanePixels(typed->GetPlane()), rgb);
    EXPECT_EQ(CountImageDescriptors(), records) << "the record outlived the load";
    // Released before the last check, so that an error reported while freeing would be seen there.
    typed.reset(); // frees the pixels it took over
    EXPECT_TRUE(reported_.empty());
}

TEST_F(ImageWindowSetupTest, MissingDamagedAndUnknownFilesLoadAsNothing)
{
    CVellunaMFCDoc document;
    const int16_t records = CountImageDescriptors();
    EXPECT_EQ(document.LoadImageFileAsTypedImage(temp_.Path("missing.bmp").c_str()), nullptr);
    vl::test::BmpFields f;
    f.width = 6;
    f.height = 4;
    f.rows = vl::test::PatternBytes(6 * 4 * 3, 12);
    vl::test::CodecBytes damaged = vl::test::MakeBmp(f);
    // The header still promises 6 x 4 pixels but the data ends 5 bytes early. Such a file gives
    // null, not a partly filled image.
    damaged.resize(damaged.size() - 5);
    const std::string cut = vl::test::WriteBytes(temp_.Path("damaged.bmp"), damaged);
    EXPECT_EQ(document.LoadImageFileAsTypedImage(cut.c_str()), nullptr);
    // A BMP under a name whose extension says nothing is not guessed at.
    const std::string unnamed = vl::test::WriteBytes(temp_.Path("picture.dat"), vl::test::MakeBmp(f));
    EXPECT_EQ(document.LoadImageFileAsTypedImage(unnamed.c_str()), nullptr);
    // The extension is compared without regard to case.
    const std::string upper = vl::test::WriteBytes(temp_.Path("PICTURE.Bmp"), vl::test::MakeBmp(f));
    std::unique_ptr<TmmTypedImage> typed(document.LoadImageFileAsTypedImage(upper.c_str()));
    EXPECT_NE(typed, nullptr);
    typed.reset();
    EXPECT_EQ(CountImageDescriptors(), records);
    // The failed loads above report no code either, so the null result is all a caller gets to go
    // by.
    EXPECT_TRUE(reported_.empty());
}

} // namespace
} // namespace imagedoc_test
