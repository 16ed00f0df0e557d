// Pictures of photo pages: screen pictures held at 320 pixels, the scaling
// walk's blocks and failures, reduced and full-size loads of print renders,
// copies for screen and print, drawing into a page and the picture record.
#include "imaging/image/ImageWindows.h"
#include "templates/tests/PageTestSupport.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerRender.h"
#include "tools/TextStyle.h"

namespace template_test {
namespace {

// Two colours far apart in the first and third channel, so a sample from the wrong half cannot
// match by chance.
constexpr Rgb kPictureRed{200, 30, 40};
constexpr Rgb kPictureBlue{20, 40, 210};

class TmplImageTest : public PageTest {};

TEST_F(TmplImageTest, ScreenPicturesAreHeldAtMost320PixelsLong)
{
    // The longer side is brought down to 320 and the other follows in proportion: 1500 x 320 /
    // 2000 = 240. Fractions are dropped, as 20 x 320 / 641 = 9.98 gives 9.
    struct Case {
        int width, height;
        int16_t heldWidth, heldHeight;
    } cases[] = {
        {2000, 1500, 320, 240},
        {320, 320, 320, 320}, // not scaled
        {300, 400, 240, 320},
        {641, 20, 320, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::unique_ptr<ITmplImage> picture = MakePicture(c.width, c.height, Halves(kPictureRed, kPictureBlue, c.width));
        EXPECT_EQ(picture->Width(), c.heldWidth);
        EXPECT_EQ(picture->Height(), c.heldHeight);
        EXPECT_EQ(picture->Depth(), 24);
        EXPECT_EQ(picture->IsLoaded(), 1);
        // Nothing has been drawn yet, so there is no cache of a scaled copy.
        EXPECT_EQ(picture->CacheHandle(), 0);
        // The image record and its plane say the same, and the pixels are
        // the picture's, reduced.
        const ImageDescriptorRecord& image = *picture->Image();
        EXPECT_EQ(image.width, c.heldWidth);
        EXPECT_EQ(image.planes[0].height, c.heldHeight);
        // Rows are packed at three bytes per pixel without padding, 720 bytes for a width of 240;
        // the index arithmetic in the lambda below relies on the same packing.
        EXPECT_EQ(image.planes[0].rowBytes, c.heldWidth * 3);
        EXPECT_EQ(image.planes[0].tmmImage, picture->PlaneHandle());
        EXPECT_EQ(image.serial, picture->Serial());
        const std::vector<uint8_t> pixels = ReadPlanePixels(image.planes[0]);
        auto at = [&](int x, int y) {
            const size_t i = (static_cast<size_t>(y) * c.heldWidth + x) * 3;
            return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
        };
        // The samples lie near the left and right ends, away from the middle, where reduction may
        // mix the two colours.
        EXPECT_EQ(at(2, c.heldHeight / 2), kPictureRed);
        EXPECT_EQ(at(c.heldWidth - 3, c.heldHeight / 2), kPictureBlue);
    }
    // Each region buffer opened by the scaling must have been closed again, whatever the picture's
    // size.
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

// A picture whose window carries text objects goes into a frame with its
// text drawn into it.
TEST_F(TmplImageTest, APictureFromAWindowWithTextShowsTheText)
{
    // The text layer and its renderer are put in place before the picture is built, because the
    // picture takes the text in while it is constructed.
    textlayer::InstallTextLayer();
    textlayer::InstallTextLayerRender();
    std::unique_ptr<JournalDocument> journal =
        LoadJournal(WritePicture("text.bmp", 200, 100, [](int, int) { return Rgb{255, 255, 255}; }));
    ASSERT_NE(journal, nullptr);
    ImageWindowRecord* window = AllocateImageWindowRecord();
    ASSERT_NE(window, nullptr);
    // The window only borrows the image; the journal stays its owner.
    window->image = journal->GetImage();
    window->viewMask = kViewAllColorChannels;
    TextStyle object;
    object.SetText("WWWW");
    object.SetRect(ShortRect(10, 10, 190, 90));
    // As in a Windows LOGFONT, a negative height asks for the character height, here 60, rather
    // than the cell height.
    object.logFont.height.Set(-60);
    object.alignment.Set(1);
    const uint8_t black[4] = {0, 0, 0, 0};
    std::memcpy(object.textColor, black, 4);
    textlayer::StoreEditedText(window, &object);
    // The object was stored through the window but is looked up on the journal's image, which is
    // what the picture is made from.
    ASSERT_EQ(textlayer::HasTextObjects(journal->GetImage()), 1);

    ITmplImage picture(journal.get(), 72, 72);
    ASSERT_EQ(picture.GetStatus(), 0);
    const std::vector<uint8_t> pixels = ReadPlanePixels(picture.Image()->planes[0]);
    // Counts pixels by their first channel, which is 255 on the paper and near 0 in the letters.
    // At 200 x 100 the picture stays unreduced, so the limit of 200 is one percent of its 20000
    // pixels.
    int dark = 0;
    for (size_t i = 0; i < pixels.size(); i += 3)
        dark += pixels[i] < 128 ? 1 : 0;
    EXPECT_GT(dark, 200);
    // Detached first, so that freeing the window record cannot touch the journal's image.
    window->image = nullptr;
    FreeImageWindowRecord(window);
}

TEST_F(TmplImageTest, ScalingBlocksShrinkAsTheReductionGrows)
{
    // Block sizes are powers of two. Down to a ratio of 5 the block doubles as the ratio halves
    // (40 gives 1, 20 gives 2, 10 gives 4); 3 gives 16, and from 1 down it stays at 32.
    const std::pair<double, int16_t> cases[] = {{40, 1}, {20, 2}, {10, 4}, {5, 8}, {3, 16}, {1, 32}, {0.5, 32}};
    for (const auto& [ratio, block] : cases)
        EXPECT_EQ(PictureScalingBlockSize(ratio), block) << ratio;
}

TEST_F(TmplImageTest, FailedBlocksAreReportedOncePerWalkAndTheWalkFinishes)
{
    // Each case makes one direction fail and passes null for the other, so the message shows which
    // side failed.
    struct Case {
        PictureRegionTransfer read;
        PictureRegionTransfer write;
        const char* text;
    } cases[] = {
        {[](TmmRegionBuffer*) -> int16_t { return -1; }, nullptr, "Scaling read error"},
        {nullptr, [](TmmRegionBuffer*) -> int16_t { return -1; }, "Scaling write error"},
    };
    // 700 pixels is longer than the 320 limit, so the picture has to go through the scaling walk.
    const std::string path = WritePicture("walk.bmp", 700, 500, Halves(kPictureRed, kPictureBlue, 700));
    std::unique_ptr<JournalDocument> journal = LoadJournal(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        app_->boxes.clear();
        // One answer is supplied for the one message box that is expected.
        app_->answers = {IDOK};
        SetPictureRegionTransfers(c.read, c.write);
        ITmplImage picture(journal.get(), 72, 72);
        // Reset before the first ASSERT, since an early return would leave the failing transfers
        // in place for later tests.
        SetPictureRegionTransfers(nullptr, nullptr);
        ASSERT_EQ(app_->boxes.size(), 1u);
        EXPECT_EQ(app_->boxes[0].text, c.text);
        // Every block failed, yet the picture took its reduced plane.
        EXPECT_EQ(picture.GetStatus(), 0);
        EXPECT_EQ(picture.Width(), 320);
        EXPECT_GT(picture.PlaneHandle(), 0);
    }
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

TEST_F(TmplImageTest, DisplayImageDrawsTheVisiblePartScaledToThePlacedRectangle)
{
    ScreenPage s = MakeScreenPage(200, 120);
    std::unique_ptr<ITmplImage> picture = MakePicture(40, 20, Halves(kPictureRed, kPictureBlue, 40));
    RectFilledShape frame;
    // The frame lives on the stack and is not added to the page. It is only told which page it
    // belongs to, and is detached again at the end.
    frame.SetDatabase(s.page.get());
    frame.SetRect(ShortRect(20, 10, 120, 60));
    s.view->FillRectColour(ShortRect(0, 0, 200, 120), kWhite.data(), 0);

    // Placed 160 x 80 at (-30, -20) of the frame; its visible part is the
    // frame, (30, 20)..(130, 70) of the placed picture.
    EXPECT_EQ(picture->DisplayImage(s.view.get(), &frame, ShortRect(-30, -20, 130, 60), ShortRect(30, 20, 130, 70)),
              1);
    // The cache holds the whole placed picture, 130 + 30 = 160 by 60 + 20 = 80, not just the 100 x
    // 50 part that shows.
    EXPECT_EQ(picture->CacheWidth(), 160);
    EXPECT_EQ(picture->CacheHeight(), 80);
    EXPECT_EQ(picture->DisplayXResolution(), 72);
    EXPECT_TRUE(picture->DisplayRect().Equals(ShortRect(-30, -20, 130, 60)));
    // Left of the picture's middle red, right of it blue, outside the frame
    // untouched. The picture's middle lies at page x = 20 - 30 + 80 = 70.
    EXPECT_EQ(PixelAt(*s.view, 22, 30), kPictureRed);
    // x = 66 and x = 74 lie four pixels either side of the middle at 70, clear of pixels blended
    // by the enlargement.
    EXPECT_EQ(PixelAt(*s.view, 66, 55), kPictureRed);
    EXPECT_EQ(PixelAt(*s.view, 74, 12), kPictureBlue);
    EXPECT_EQ(PixelAt(*s.view, 118, 58), kPictureBlue);
    // One pixel left of the frame and the first row below it: the frame's bottom, 60, is
    // exclusive.
    EXPECT_EQ(PixelAt(*s.view, 19, 30), kWhite);
    EXPECT_EQ(PixelAt(*s.view, 60, 60), kWhite);
    // The same size again reuses the cache; nothing visible draws nothing.
    const int16_t cache = picture->CacheHandle();
    // The position and visible part differ from the first call, but the size is again 160 x 80,
    // and the size is what decides here that the cache can stay.
    EXPECT_EQ(picture->DisplayImage(s.view.get(), &frame, ShortRect(0, 0, 160, 80), ShortRect(0, 0, 10, 10)), 1);
    EXPECT_EQ(picture->CacheHandle(), cache);
    EXPECT_EQ(picture->DisplayImage(s.view.get(), &frame, ShortRect(0, 0, 160, 80), ShortRect()), 0);
    frame.SetDatabase(nullptr);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

// A 1-bit picture of two colours draws in a frame in those colours; its
// light first colour does not turn black.
TEST_F(TmplImageTest, ATwoColourOneBitPictureDrawsInItsColours)
{
    constexpr Rgb kYellow{255, 255, 0};
    ScreenPage s = MakeScreenPage(100, 60);
    vl::test::BmpFields f;
    f.width = 16;
    // A negative height in a BMP header means the rows are stored from the top down.
    f.height = -8;
    f.bits = 1;
    f.palette = {{kYellow[0], kYellow[1], kYellow[2]}, {kPictureBlue[0], kPictureBlue[1], kPictureBlue[2]}};
    for (int y = 0; y < 8; ++y)
        f.rows.insert(f.rows.end(), {0x00, 0xFF}); // left half the first colour, right half the second
    std::unique_ptr<JournalDocument> journal =
        LoadJournal(vl::test::WriteBytes(temp_.Path("two.bmp"), vl::test::MakeBmp(f)));
    ASSERT_NE(journal, nullptr);
    ITmplImage picture(journal.get(), 72, 72);
    ASSERT_EQ(picture.GetStatus(), 0);
    RectFilledShape frame;
    frame.SetDatabase(s.page.get());
    // The frame enlarges the 16 x 8 picture four times, so the colours meet at x = 10 + 32 = 42;
    // the samples at 38 and 46 keep clear of that edge.
    frame.SetRect(ShortRect(10, 10, 74, 42));
    EXPECT_EQ(picture.DisplayImage(s.view.get(), &frame, ShortRect(0, 0, 64, 32), ShortRect(0, 0, 64, 32)), 1);
    EXPECT_EQ(PixelAt(*s.view, 12, 12), kYellow);
    EXPECT_EQ(PixelAt(*s.view, 38, 40), kYellow);
    EXPECT_EQ(PixelAt(*s.view, 46, 12), kPictureBlue);
    EXPECT_EQ(PixelAt(*s.view, 72, 40), kPictureBlue);
    frame.SetDatabase(nullptr);
}

TEST_F(TmplImageTest, CopiesShareTheScreenPictureAndPrintCopiesLoadLater)
{
    std::unique_ptr<ITmplImage> source = MakePicture(400, 300, Halves(kPictureRed, kPictureBlue, 400));
    source->SetDisplayGeometry(72, 72, ShortRect(0, 0, 200, 150));

    // At the source's own resolution of 72 the copy is loaded at once, with a journal of its own
    // and no cache taken over.
    ITmplImage screen(*source, 72, 72, nullptr);
    EXPECT_EQ(screen.GetStatus(), 0);
    EXPECT_EQ(screen.IsLoaded(), 1);
    EXPECT_GT(screen.PlaneHandle(), 0);
    EXPECT_EQ(screen.PlaneHandle(), screen.Image()->planes[0].tmmImage);
    EXPECT_NE(screen.Journal(), source->Journal());
    EXPECT_EQ(ReadPlanePixels(screen.Image()->planes[0]), ReadPlanePixels(source->Image()->planes[0]));
    EXPECT_TRUE(screen.DisplayRect().Equals(ShortRect(0, 0, 200, 150)));
    EXPECT_EQ(screen.CacheHandle(), 0);

    // At another resolution nothing is loaded yet: the plane handle stays 0. Size and display
    // resolution are copied, though.
    ITmplImage print(*source, 150, 150, nullptr);
    EXPECT_EQ(print.GetStatus(), 0);
    EXPECT_EQ(print.IsLoaded(), 0);
    EXPECT_EQ(print.PlaneHandle(), 0);
    EXPECT_EQ(print.Width(), source->Width());
    EXPECT_EQ(print.DisplayXResolution(), 72);

    // A picture made from an image record keeps a private copy.
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 30, 20, 90);
    ITmplImage made(image, 72, 72, 0);
    EXPECT_EQ(made.GetStatus(), 0);
    EXPECT_NE(made.Image(), image);
    EXPECT_NE(made.PlaneHandle(), image->planes[0].tmmImage);
    EXPECT_EQ(ReadPlanePixels(made.Image()->planes[0]), ReadPlanePixels(image->planes[0]));
    ITmplImage madeCopy(made, 72, 72, nullptr);
    EXPECT_EQ(madeCopy.GetStatus(), 0);
    EXPECT_NE(madeCopy.Image(), made.Image());
    // The source image is freed while both pictures made from it are still alive, so they must not
    // depend on it.
    FreeImage(image);
    ImageDescriptorRecord empty;
    EXPECT_EQ(ITmplImage(&empty, 72, 72, 0).GetStatus(), -1);
}

TEST_F(TmplImageTest, PictureRecordsRoundTripAndOlderRecordsLoadAtFullSizeForPrint)
{
    std::unique_ptr<ITmplImage> picture = MakePicture(400, 300, Halves(kPictureRed, kPictureBlue, 400));
    picture->SetDisplayGeometry(72, 72, ShortRect(-10, -5, 190, 145));
    {
        // The page serves here only to carry the file handle; the test opens and closes the file
        // itself.
        TemplateDatabase page;
        page.SetFileHandle(Create("first.rec"));
        EXPECT_EQ(picture->WritePictureRecord(&page), 0);
        _lclose(page.GetFileHandle());
    }
    const std::string first = Bytes("first.rec");
    ASSERT_GT(first.size(), 14u);
    // Seven little-endian 16-bit values: a zero, the two resolutions (0x48 is 72), then the
    // rectangle -10, -5, 190, 145. The length is passed along because the literal contains zero
    // bytes, which would otherwise end the string.
    EXPECT_EQ(first.substr(0, 14), std::string("\0\0\x48\0\x48\0\xf6\xff\xfb\xff\xbe\0\x91\0", 14));

    // Read on a screen page and written again: the same bytes.
    {
        ScreenPage s = MakeScreenPage(300, 200);
        s.page->SetFileHandle(Open("first.rec"));
        ITmplImage back(s.page.get(), 72, 72, nullptr);
        _lclose(s.page->GetFileHandle());
        ASSERT_EQ(back.GetStatus(), 0);
        EXPECT_EQ(back.IsLoaded(), 1);
        EXPECT_EQ(back.Width(), 320);
        EXPECT_TRUE(back.DisplayRect().Equals(ShortRect(-10, -5, 190, 145)));
        s.page->SetFileHandle(Create("second.rec"));
        EXPECT_EQ(back.WritePictureRecord(s.page.get()), 0);
        _lclose(s.page->GetFileHandle());
        EXPECT_EQ(Bytes("second.rec"), first);
    }

    // A print render asks for the display size at its resolution; an older
    // record (the journal first) and a stored resolution of 0 give a
    // full-size load instead of a division.
    Put("older.rec", first.substr(14));
    std::string zero = first;
    // Bytes 2 to 5 hold the two resolutions; the rectangle after them is left as written.
    zero[2] = zero[3] = zero[4] = zero[5] = 0;
    Put("zero.rec", zero);
    struct Case {
        const char* file;
        int32_t requestMode;
        int16_t requestWidth, requestHeight;
    } cases[] = {
        {"first.rec", 1, 417, 313}, // (150 x 200 + 36) / 72, (150 x 150 + 36) / 72
        {"older.rec", 0, 0, 0},
        {"zero.rec", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<ITmplRenderView> print = MakePrintPage(150, 300, 200);
        TemplateDatabase* page = print->GetTemplateDatabase();
        page->SetFileHandle(Open(c.file));
        ITmplImage read(page, 150, 150, nullptr);
        _lclose(page->GetFileHandle());
        ASSERT_EQ(read.GetStatus(), 0);
        // At 150 dpi reading the record only notes what to load; the pixels wait until the picture
        // is drawn.
        EXPECT_EQ(read.IsLoaded(), 0);
        EXPECT_EQ(read.GetReadMode(), kPictureReadReduced);
        EXPECT_EQ(read.Request().mode, c.requestMode);
        EXPECT_EQ(read.Request().width, c.requestWidth);
        EXPECT_EQ(read.Request().height, c.requestHeight);
        if (c.requestMode == 0) {
            // Drawn, it loads the whole file, then lets it go again.
            const int free = FreeSlots();
            RectFilledShape frame;
            EXPECT_EQ(read.DisplayImage(print.get(), &frame, ShortRect(0, 0, 100, 75), ShortRect(0, 0, 100, 75)), 1);
            // The stored picture is 400 x 300, so the load is not held to the 320 pixels of screen
            // pictures.
            EXPECT_EQ(read.Width(), 400);
            EXPECT_EQ(read.Height(), 300);
            EXPECT_EQ(read.IsLoaded(), 0);
            EXPECT_EQ(read.PlaneHandle(), 0);
            EXPECT_EQ(read.CacheHandle(), 0);
            EXPECT_EQ(FreeSlots(), free);
            EXPECT_EQ(PixelAt(*print, 10, 10), kPictureRed);
            EXPECT_EQ(PixelAt(*print, 90, 60), kPictureBlue);
        }
    }

    // Cut records fail.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{14}, size_t{20}, first.size() - 1}) {
        Put("cut.rec", first.substr(0, cut));
        ScreenPage s = MakeScreenPage(300, 200);
        s.page->SetFileHandle(Open("cut.rec"));
        ITmplImage cutRead(s.page.get(), 72, 72, nullptr);
        _lclose(s.page->GetFileHandle());
        EXPECT_EQ(cutRead.GetStatus(), -1) << cut;
    }
}

} // namespace
} // namespace template_test
