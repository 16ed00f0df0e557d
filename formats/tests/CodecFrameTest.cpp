// The codec frame with readers and writers of the tests' own in a codec's
// slot: the band heights the region budget gives, the callback order, a
// reader that stores its page itself, Cancel and failures while reading,
// the table of file-type codes, the grey map, the palette of indexed pages,
// refused DCS saves, device output and the sharpening around it.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/DeviceOutputWriters.h"
#include "model/ReductionPalette.h"
#include "model/UndoStore.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Clock.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "prefs/PreferencesBlock.h"
#include "services/ProgressWindow.h"

namespace {

using vl::test::CodecBytes;
using vl::test::CodecReports;
using vl::test::TestImage;

// ---- A reader of the tests' own --------------------------------------------------

struct FrameFakeReader {
    // What the reader pretends to find: by default one page of 8 by 8 RGB pixels.
    int16_t width = 8;
    int16_t height = 8;
    int16_t depth = 24;
    int16_t type = kImageTypeRgb;
    int16_t layout = kPageLayoutRgb;
    int16_t pages = 1;
    // A negative value makes the open callback fail with it.
    int16_t openStatus = 0;
    // The band (0 first) whose rows callback answers `answer` instead.
    int failingBand = -1;
    // Either a failure or kCodecRowsDone, which ends the page early without an error.
    int16_t answer = 0;
    // The number of bands already read at which the pump asks for Cancel; -1 matches no count.
    int cancelBeforeBand = -1;
    // The names of the callbacks other than the rows callback, whose calls are recorded in bands.
    std::vector<std::string> calls;
    std::vector<std::pair<int16_t, int16_t>> bands; // start, rows
    std::vector<int16_t> bandHeights;               // bandRows at begin page
};
// Global because the callbacks get nothing but the codec's context. SetUp resets it, and tests
// that loop over cases reset it themselves.
FrameFakeReader g_frameReader;
int g_framePumps = 0;

int16_t FrameFakeOpen(ImageCodecContext* c)
{
    FrameFakeReader& f = g_frameReader;
    f.calls.push_back("open");
    // Fails before the context is touched, as a codec does that rejects its file at once.
    if (f.openStatus < 0)
        return f.openStatus;
    c->image = ImagePlaneDescriptor{};
    c->image.width = f.width;
    c->image.height = f.height;
    c->image.depth = f.depth;
    c->image.type = f.type;
    c->image.xResolution = c->image.yResolution = 150;
    // Rounded up to whole bytes: 12 bilevel pixels take (12 + 7) / 8 = 2.
    c->image.rowBytes = (f.depth * f.width + 7) / 8;
    c->pageCount = f.pages;
    // Every page repeats the image's description and gets the layout the test chose.
    for (int p = 0; p < f.pages; ++p) {
        c->pages[p].Assign(c->image);
        c->pageLayouts[p] = f.layout;
    }
    return 0;
}

int16_t FrameFakeBeginPage(ImageCodecContext* c)
{
    g_frameReader.calls.push_back("begin");
    // This is the full band height. The rows callback may see fewer rows in the last band, as 20
    // rows in bands of 8 end with 4.
    g_frameReader.bandHeights.push_back(c->bandRows);
    return 0;
}

// Every byte of a row is its page row.
int16_t FrameFakeRows(ImageCodecContext* c)
{
    FrameFakeReader& f = g_frameReader;
    // The number of bands recorded so far is the index of this one.
    const int band = static_cast<int>(f.bands.size());
    // Recorded before the failure check, so a band that fails is counted too.
    f.bands.emplace_back(c->bandStart, c->bandRows);
    if (band == f.failingBand)
        return f.answer;
    const int32_t rowBytes = c->pages[c->currentPage].rowBytes;
    // bandStart counts from the top of the page while the buffer starts at the band, so row r of
    // the band holds bandStart + r. The value wraps at row 256.
    for (int r = 0; r < c->bandRows; ++r)
        std::memset(c->rows + static_cast<size_t>(r) * rowBytes, (c->bandStart + r) & 0xFF, rowBytes);
    // A good answer is the number of rows delivered.
    return c->bandRows;
}

int16_t FrameFakeEndPage(ImageCodecContext*)
{
    g_frameReader.calls.push_back("end");
    return 0;
}

int16_t FrameFakeClose(ImageCodecContext*)
{
    g_frameReader.calls.push_back("close");
    return 0;
}

// The order is fixed: open, begin page, rows, end page, close.
const CodecCallbackSet kFrameFakeReader{FrameFakeOpen, FrameFakeBeginPage, FrameFakeRows, FrameFakeEndPage,
                                        FrameFakeClose};

// Answers 1 to cancel. It compares the bands read so far, so with cancelBeforeBand at 2 the third
// band is not asked for.
int FrameCountingPump()
{
    const int band = static_cast<int>(g_frameReader.bands.size());
    ++g_framePumps;
    return band == g_frameReader.cancelBeforeBand ? 1 : 0;
}
// The frame needs an update function as well, but the tests do not look at the gauge.
void FrameQuietUpdate(int) {}

// ---- A writer of the tests' own -------------------------------------------------

struct FrameFakeWriter {
    int16_t pageDepth = 0; // 0: the image's
    int16_t layout = kPageLayoutRgb;
    int16_t openStatus = 0;
    // Both start at -1, so a value seen later must have come from an open callback.
    int16_t outputKind = -1;
    int16_t asciiData = -1;
    std::string title;
    std::vector<std::string> calls;
    CodecBytes rows;        // everything handed over, in order
    CodecBytes sharpenedSeen; // the first band's first bytes
};
// Shared by every slot the fixture fills, so a test sees the save whichever file type it went
// through.
FrameFakeWriter g_frameWriter;

int16_t FrameWriterOpen(ImageCodecContext* c)
{
    FrameFakeWriter& w = g_frameWriter;
    // Output settings and title are noted before a possible failure, because they are what the
    // frame prepares for a codec's open.
    w.calls.push_back("open");
    w.outputKind = c->output.outputKind;
    w.asciiData = c->output.asciiData;
    w.title = GetCodecDocumentTitle();
    if (w.openStatus < 0)
        return w.openStatus;
    c->pageCount = 1;
    c->pages[0].Assign(c->image);
    // A page depth other than the image's makes the frame convert the pixels before it hands them
    // over.
    if (w.pageDepth != 0)
        c->pages[0].depth = w.pageDepth;
    c->pageLayouts[0] = w.layout;
    return 0;
}

int16_t FrameWriterRows(ImageCodecContext* c)
{
    const ImagePlaneDescriptor& page = c->pages[c->currentPage];
    // Computed from the page, not the image, since the rows arrive in the page's depth. Ten
    // bilevel pixels give 2 bytes.
    const size_t rowBytes = static_cast<size_t>((page.depth * page.width + 7) / 8);
    // Bands are appended, so the result does not depend on the band height. A second save without
    // a reset would add to the first.
    g_frameWriter.rows.insert(g_frameWriter.rows.end(), c->rows, c->rows + rowBytes * c->bandRows);
    return c->bandRows;
}

int16_t FrameWriterClose(ImageCodecContext*)
{
    g_frameWriter.calls.push_back("close");
    return 0;
}

// Serves as both the begin-page and the end-page callback, which have nothing to do here.
int16_t FrameWriterPage(ImageCodecContext*) { return 0; }

const CodecCallbackSet kFrameFakeWriter{FrameWriterOpen, FrameWriterPage, FrameWriterRows, FrameWriterPage,
                                        FrameWriterClose};

// A sharpener as the operations install one: it changes every pixel of the
// image, then looks for Cancel as a long filter does and fails when it was
// pressed (the image then holds the changed pixels).
int16_t FrameTestSharpener(ImageDescriptorRecord* image, uint16_t, int amount, int radius, int)
{
    // The frame turns the print sharpening level into these numbers, and the tests use levels 1
    // and 2.
    EXPECT_EQ(amount, 50);
    EXPECT_TRUE(radius == 4 || radius == 8);
    const ImagePlaneDescriptor& plane = image->planes[0];
    CodecBytes pixels = vl::test::PlanePixels(plane);
    // Inverting turns 100 into 155 and 150 into 105. No byte is its own inverse, so any pixel left
    // unsharpened or not restored is visible.
    for (uint8_t& value : pixels)
        value = static_cast<uint8_t>(255 - value);
    vl::test::PutPlanePixels(plane, pixels);
    UpdateProgress(kProgressBegin, 0);
    const int16_t status = UpdateProgress(kProgressUpdateCancellable, 50);
    // Progress is ended on both paths, so a cancelled run does not leave it open for the output
    // that follows.
    UpdateProgress(kProgressEnd, 0);
    return status == kStatusAlreadyReported ? status : int16_t{0};
}

// Puts the fake reader and writer into the codec slots around each test. The codec tables, the
// progress functions and the sharpener are global, so whatever SetUp installs has to be taken out
// again.
class CodecFrameTest : public vl::test::CodecEngineTest {
protected:
    // The page count sets the memory the engine works with, and with it the region budget that
    // decides the band height: 589824 bytes for 256 pages.
    explicit CodecFrameTest(uint32_t pages = 256) : CodecEngineTest(pages) {}

    void SetUp() override
    {
        CodecEngineTest::SetUp();
        // The callbacks append to these records, so leftovers from an earlier test would change
        // the calls and band numbers seen here.
        g_frameReader = FrameFakeReader{};
        g_frameWriter = FrameFakeWriter{};
        g_framePumps = 0;
        ASSERT_TRUE(SetCodecReader(kFileTypeTiff, &kFrameFakeReader));
        ASSERT_TRUE(SetCodecWriter(kFileTypeTiff, &kFrameFakeWriter));
        ASSERT_TRUE(SetCodecWriter(kFileTypePict, &kFrameFakeWriter));
        ASSERT_TRUE(SetCodecWriter(kFileTypeEps, &kFrameFakeWriter));
        const CodecFrameProgress counting{FrameCountingPump, FrameQuietUpdate};
        SetCodecFrameProgress(&counting);
        SetOutputSharpener(FrameTestSharpener);
    }
    void TearDown() override
    {
        SetCodecReader(kFileTypeTiff, nullptr);
        SetCodecWriter(kFileTypeTiff, nullptr);
        SetCodecWriter(kFileTypePict, nullptr);
        SetCodecWriter(kFileTypeEps, nullptr);
        // All three kinds are cleared whether or not the test installed one, so a test need not
        // clean up after itself, even when it fails early.
        for (int16_t kind : {kDeviceOutputBitmap, kDeviceOutputRgb, kDeviceOutputGrey})
            SetDeviceOutputWriters(kind, nullptr);
        SetOutputSharpener(nullptr);
        // The base goes last, after the fakes have left the engine it shuts down.
        CodecEngineTest::TearDown();
    }

    // Opens and reads an image through the fake reader.
    TestImage Read(int16_t* status, int16_t fileType = kFileTypeTiff)
    {
        TestImage image(AllocateImageDescriptor());
        image->fileType = fileType;
        *status = OpenImageAndAllocate(image.get());
        // Rows are read only after a good open, so the status holds the first failure. The image
        // is returned either way for the test to inspect.
        if (*status >= 0)
            *status = ReadOpenedImage(image.get());
        return image;
    }
};

// With 64 pages the budget is a quarter, 147456 bytes, so the same page is read in lower bands.
class SmallBudgetFrameTest : public CodecFrameTest {
protected:
    SmallBudgetFrameTest() : CodecFrameTest(64) {}
};

// ---- Band heights --------------------------------------------------------------------

TEST(CodecBandHeight, IsThePowerOfTwoThatFitsTheBudget)
{
    // The height is the largest power of two, from 1 to 64, whose rows fit the budget. 589824 /
    // 12000 leaves room for 49 rows, which gives 32. One row is used even when it exceeds the
    // budget, and a row size of 0 must not lead to a division.
    struct Case {
        int32_t rowBytes;
        uint32_t budget;
        int16_t rows;
    } cases[] = {
        {6000, 589824, 64},   // 2000 pixels of RGB
        {12000, 589824, 32},  // 4000 pixels
        {12000, 147456, 8},   //   with the small budget
        {600000, 589824, 1},  // a row above the budget
        {1, 589824, 64},      // never more than 64
        {4608, 589824, 64},   // exactly 128 rows fit
        {5000, 147456, 16},   // 29 rows fit
        {147456, 147456, 1},  // exactly one
        {0, 147456, 64},      // no row size: the start value
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodecBandHeight(c.rowBytes, c.budget), c.rows) << c.rowBytes << " / " << c.budget;
}

TEST_F(CodecFrameTest, WideRgbPagesReadInBandsOfTheBudget)
{
    // The heights expected below are worked out from this budget, so a changed default stops the
    // test here and not with puzzling band numbers.
    ASSERT_EQ(DefaultRegionBufferSize(), 589824u);
    // 2000 pixels are 6000 bytes a row, so 98 rows would fit and the limit of 64 applies. 4000
    // pixels are 12000 bytes, which gives 32.
    for (auto [width, band] : {std::pair<int16_t, int16_t>{2000, 64}, {4000, 32}}) {
        g_frameReader = FrameFakeReader{};
        g_frameReader.width = width;
        // 70 is no multiple of either height, so the last band is short: 64 + 6 or 32 + 32 + 6.
        g_frameReader.height = 70;
        int16_t status = 0;
        TestImage image = Read(&status);
        ASSERT_EQ(status, 0);
        // The page is begun once, however many bands follow.
        ASSERT_EQ(g_frameReader.bandHeights.size(), 1u);
        EXPECT_EQ(g_frameReader.bandHeights[0], band);
        ASSERT_GE(g_frameReader.bands.size(), 2u);
        EXPECT_EQ(g_frameReader.bands[0], (std::pair<int16_t, int16_t>{0, band}));
        EXPECT_EQ(g_frameReader.bands.back().first + g_frameReader.bands.back().second, 70);
        // Each band went to its rows.
        const CodecBytes pixels = vl::test::PlanePixels(image->planes[0]);
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        // These rows lie at both sides of the first band boundary and at the page's ends. The last
        // byte of each is tested, so a row cut short is noticed as well.
        for (int r : {0, band - 1, static_cast<int>(band), 69})
            EXPECT_EQ(pixels[r * rowBytes + rowBytes - 1], r) << width << " row " << r;
    }
}

TEST_F(SmallBudgetFrameTest, WideRgbPagesReadInBandsOfEightWithTheSmallBudget)
{
    ASSERT_EQ(DefaultRegionBufferSize(), 147456u);
    // 20 rows in bands of 8 leave a last band of 4.
    g_frameReader.width = 4000;
    g_frameReader.height = 20;
    int16_t status = 0;
    TestImage image = Read(&status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(g_frameReader.bandHeights, std::vector<int16_t>{8});
    EXPECT_EQ(g_frameReader.bands, (std::vector<std::pair<int16_t, int16_t>>{{0, 8}, {8, 8}, {16, 4}}));
}

TEST_F(CodecFrameTest, ReadingCallsEveryCallbackInOrderAndSettlesTheImage)
{
    g_frameReader.depth = 8;
    g_frameReader.type = 8; // the second grey kind is kept
    g_frameReader.layout = kPageLayoutOneByte;
    g_frameReader.width = 5;
    g_frameReader.height = 3;
    int16_t status = 0;
    TestImage image = Read(&status);
    ASSERT_EQ(status, 0);
    // Reading closes the codec by itself, so the caller has nothing to abandon afterwards.
    EXPECT_EQ(g_frameReader.calls, (std::vector<std::string>{"open", "begin", "end", "close"}));
    EXPECT_EQ(image->type, 8);
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(image->width, 5);
    EXPECT_EQ(image->xResolution, 150);
    // There are 1440 twips to the inch, so 5 pixels at 150 per inch are 48 twips.
    EXPECT_EQ(image->widthTwips, 5 * 1440 / 150);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), (CodecBytes{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    EXPECT_FALSE(IsImageReadOpen());
    EXPECT_TRUE(CodecReports().empty());
}

TEST_F(CodecFrameTest, TheReaderTypeFollowsTheDepth)
{
    // The frame replaces a type that contradicts the depth, such as RGB at 8 bits, by the plain
    // type for that depth. Indexed stays at 8 bits, and so does type 9 at 24.
    struct Case {
        int16_t depth, type, layout, settled;
    } cases[] = {
        {1, kImageTypeGrey, 1, kImageTypeBitmap},
        {8, kImageTypeRgb, 1, kImageTypeGrey},
        {8, kImageTypeIndexed, 1, kImageTypeIndexed},
        {24, kImageTypeGrey, 7, kImageTypeRgb},
        {24, 9, 7, 9},
        {32, kImageTypeRgb, 15, kImageTypeFourChannel},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so that bands of the previous one are not counted.
        g_frameReader = FrameFakeReader{};
        g_frameReader.depth = c.depth;
        g_frameReader.type = c.type;
        g_frameReader.layout = c.layout;
        int16_t status = 0;
        TestImage image = Read(&status);
        ASSERT_EQ(status, 0) << c.depth;
        EXPECT_EQ(image->type, c.settled) << c.depth << "/" << c.type;
    }
}

TEST_F(CodecFrameTest, RowsDoneAfterTheFirstBandEndsThePageWell)
{
    g_frameReader.width = 4000;
    // 100 rows of 4000 pixels would take four bands of 32, so ending after the second is an early
    // end.
    g_frameReader.height = 100;
    g_frameReader.failingBand = 1;
    g_frameReader.answer = kCodecRowsDone;
    int16_t status = 0;
    TestImage image = Read(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_frameReader.bands.size(), 2u);
    // An early end is a good one: the page is ended and the codec closed as after a full read.
    EXPECT_EQ(g_frameReader.calls, (std::vector<std::string>{"open", "begin", "end", "close"}));
    EXPECT_TRUE(CodecReports().empty());
}

TEST_F(CodecFrameTest, CancelEndsTheReadSilentlyAndStillCloses)
{
    g_frameReader.width = 4000;
    g_frameReader.height = 100;
    // Bands 0 and 1 are read, then the pump cancels.
    g_frameReader.cancelBeforeBand = 2;
    int16_t status = 0;
    TestImage image = Read(&status);
    EXPECT_EQ(status, kStatusAlreadyReported);
    EXPECT_EQ(g_frameReader.bands.size(), 2u);
    // Cancel skips the remaining rows but not the end and close callbacks, where a codec lets go
    // of what it holds.
    EXPECT_EQ(g_frameReader.calls, (std::vector<std::string>{"open", "begin", "end", "close"}));
    EXPECT_TRUE(CodecReports().empty());
    EXPECT_FALSE(IsImageReadOpen());
}

TEST_F(CodecFrameTest, ARowsFailureIsReportedOnceAndTheCodecsCancelIsSilent)
{
    for (int16_t answer : {int16_t{-3}, kStatusAlreadyReported}) {
        g_frameReader = FrameFakeReader{};
        // Rows of 24 bytes give bands of 64, so 300 rows take five and band 1 is neither the first
        // nor the last.
        g_frameReader.height = 300;
        g_frameReader.failingBand = 1;
        g_frameReader.answer = answer;
        // Reports gather across the loop, and the second case expects none.
        CodecReports().clear();
        int16_t status = 0;
        TestImage image = Read(&status);
        // Both answers reach the caller as the same status, which says there is nothing left to
        // report. For -3 the frame has already shown the message; for the codec's own Cancel it
        // shows none.
        EXPECT_EQ(status, kStatusAlreadyReported) << answer;
        EXPECT_EQ(g_frameReader.calls, (std::vector<std::string>{"open", "begin", "end", "close"})) << answer;
        if (answer == kStatusAlreadyReported)
            EXPECT_TRUE(CodecReports().empty());
        else
            EXPECT_EQ(CodecReports(), (std::vector<std::pair<int16_t, int16_t>>{{-6015, -6015}}));
    }
}

TEST_F(CodecFrameTest, AFailedOpenLeavesTheImageAsItWas)
{
    g_frameReader.openStatus = -6015;
    TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypeTiff;
    // A mark that would be lost if the frame copied the codec's description before knowing that
    // the open had succeeded.
    image->width = 17;
    EXPECT_EQ(OpenImageAndAllocate(image.get()), -6015);
    EXPECT_EQ(image->width, 17);
    EXPECT_EQ(image->planes[0].tmmImage, 0);
    EXPECT_FALSE(IsImageReadOpen());
    // There is no close after a failed open, so a codec has to release what it took before it
    // answers with a failure.
    EXPECT_EQ(g_frameReader.calls, std::vector<std::string>{"open"});
}

TEST_F(CodecFrameTest, AnOpenedReadThatIsNotReadIsClosed)
{
    TestImage first(AllocateImageDescriptor());
    first->fileType = kFileTypeTiff;
    // This opens the codec and leaves the read pending, where the other tests go straight on to
    // the rows.
    ASSERT_EQ(OpenImageByType(first.get()), 0);
    EXPECT_TRUE(IsImageReadOpen());
    // A second open closes the first read rather than dropping it.
    TestImage second(AllocateImageDescriptor());
    second->fileType = kFileTypeTiff;
    ASSERT_EQ(OpenImageByType(second.get()), 0);
    EXPECT_EQ(g_frameReader.calls, (std::vector<std::string>{"open", "close", "open"}));
    // The way out for a caller that opened an image and decides against reading it.
    AbandonOpenedImage();
    EXPECT_FALSE(IsImageReadOpen());
    EXPECT_EQ(g_frameReader.calls.back(), "close");
}

TEST_F(CodecFrameTest, BilevelPagesGoToThePlaneTheirLayoutNames)
{
    g_frameReader.depth = 1;
    g_frameReader.type = kImageTypeBitmap;
    g_frameReader.layout = kPageLayoutOneByte;
    // 12 pixels fill one byte and half of the next, so the last four bits of each row are padding.
    g_frameReader.width = 12;
    g_frameReader.height = 3;
    int16_t status = 0;
    TestImage image = Read(&status);
    ASSERT_EQ(status, 0);
    // Row r holds the byte r in both of its bytes: pixels 0..7 and 8..11.
    const CodecBytes pixels = vl::test::PlanePixels(image->planes[0]);
    // In memory each bilevel pixel is a byte, hence 12 x 3.
    ASSERT_EQ(pixels.size(), 36u);
    // The highest bit is the leftmost pixel: 0x01 sets pixel 7 and 0x02 sets pixel 6. The same
    // bits in the second byte would be pixels 15 and 14, beyond the width, and must not appear.
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(pixels[x], 0) << x;                                           // 0x00
        EXPECT_EQ(pixels[12 + x], (x % 8) == 7 ? 255 : 0) << x;                 // 0x01
        EXPECT_EQ(pixels[24 + x], (x % 8) == 6 ? 255 : 0) << x;                 // 0x02
    }
}

TEST_F(CodecFrameTest, GreyImagesAreMappedThroughTheirGreyPalette)
{
    // The reader gives a grey image whose palette says index i is grey 255 - i.
    struct GreyPaletteReader {
        static int16_t Open(ImageCodecContext* c)
        {
            // The page description comes from the shared fake. Only the palette and the type are
            // added, and they go to the image's own record, not to the page.
            const int16_t status = FrameFakeOpen(c);
            for (int i = 0; i < 256; ++i)
                std::memset(c->record->palette.entries[i], 255 - i, 3);
            c->record->type = kImageTypeGrey;
            return status;
        }
    };
    const CodecCallbackSet greyReader{GreyPaletteReader::Open, FrameFakeBeginPage, FrameFakeRows, FrameFakeEndPage,
                                      FrameFakeClose};
    // Replaces the fixture's reader in the slot for this test.
    ASSERT_TRUE(SetCodecReader(kFileTypeTiff, &greyReader));
    g_frameReader.depth = 8;
    g_frameReader.type = kImageTypeGrey;
    g_frameReader.layout = kPageLayoutOneByte;
    g_frameReader.width = 2;
    g_frameReader.height = 3;
    int16_t status = 0;
    // Opened by hand rather than through Read, because the image gets its grey type before the
    // open.
    TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypeTiff;
    image->type = kImageTypeGrey;
    ASSERT_EQ(OpenImageAndAllocate(image.get()), 0);
    ASSERT_EQ(ReadOpenedImage(image.get()), 0);
    // The reader delivers the rows 0, 1 and 2, which the palette turns into 255, 254 and 253.
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), (CodecBytes{255, 255, 254, 254, 253, 253}));
    (void)status;
}

// ---- The table of file-type codes ----------------------------------------------------

TEST_F(CodecFrameTest, CodesWithoutACodecFailAsTheTableSays)
{
    // For each code, the status of opening an image and of saving one. Codes 14 and 19 have no
    // reader, yet they save well because they lead to the PICT writer.
    struct Case {
        int16_t code;
        int16_t read;
        int16_t write;
    } cases[] = {
        {kFileTypeImg, -6015, -6015},
        {kFileTypePnt, -6015, -6015},
        {kFileTypeXwd, -6015, -6015},
        {kFileTypeCt, -6015, -6015},
        {kFileTypeTga, -6015, -6015},
        {kFileTypeNoCodec27, -7001, -6015},
        {kFileTypeTiffThumbnail, -6015, -7001},
        {kFileTypePhotoCd, -6015, -7001},
        {kFileTypeUnknown, -7001, -7001},
        {14, -1, 0},
        {kFileTypePictAlias19, -1, 0},
        {kFileTypePlugin, -6015, -7001},
    };
    TestImage source = TestImage(MakeFilledImage(24, kImageTypeRgb, 4, 2, 9));
    for (const Case& c : cases) {
        TestImage image(AllocateImageDescriptor());
        image->fileType = c.code;
        EXPECT_EQ(OpenImageAndAllocate(image.get()), c.read) << "reading code " << c.code;
        // A refused open must not leave a read pending, or the next case would begin by closing
        // it.
        EXPECT_FALSE(IsImageReadOpen());
        // Set anew in every round, because saving under a PICT alias changes the image's type to
        // the PICT code.
        source->fileType = c.code;
        EXPECT_EQ(SaveImageByType(source.get(), nullptr, kSaveImageAsIs), c.write) << "writing code " << c.code;
    }
    // Code 12 is the second PICT writer and has no reader.
    TestImage image(AllocateImageDescriptor());
    image->fileType = kFileTypePictSecondWriter;
    EXPECT_EQ(OpenImageAndAllocate(image.get()), -7001);
    // The slot has a writer even though reading the code fails.
    EXPECT_NE(GetCodecWriter(kFileTypePictSecondWriter), nullptr);
    EXPECT_TRUE(CodecReports().empty());
}

TEST_F(CodecFrameTest, PictAliasesWriteThroughThePictSlotAsCode4)
{
    for (int16_t code : {int16_t{14}, int16_t{15}, int16_t{16}, int16_t{17}, kFileTypePictAlias19}) {
        g_frameWriter = FrameFakeWriter{};
        TestImage image(MakeFilledImage(24, kImageTypeRgb, 3, 2, 40));
        image->fileType = code;
        EXPECT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), 0) << code;
        // The image itself is changed, so a caller that saves under an alias finds the PICT code
        // afterwards.
        EXPECT_EQ(image->fileType, kFileTypePict) << code;
        // 3 x 2 pixels of 3 bytes each, all 40.
        EXPECT_EQ(g_frameWriter.rows, CodecBytes(18, 40)) << code;
    }
}

TEST_F(CodecFrameTest, DcsBelow24BitsIsRefusedBeforeAnythingIsWritten)
{
    TestImage grey(MakeFilledImage(8, kImageTypeGrey, 3, 2, 7));
    grey->fileType = kFileTypeDcs;
    EXPECT_EQ(SaveImageByType(grey.get(), nullptr, kSaveImageAsIs), -6015);
    // The refusal comes before the writer's open, so no file can have been started.
    EXPECT_TRUE(g_frameWriter.calls.empty());

    TestImage colour(MakeFilledImage(24, kImageTypeRgb, 3, 2, 7));
    colour->fileType = kFileTypeDcs;
    std::strcpy(colour->path, "/photos/harbour.dcs");
    EXPECT_EQ(SaveImageByType(colour.get(), nullptr, kSaveImageAsIs), 0);
    // The kind tells the writer which form to produce; DCS arrives as 9 and plain EPS as 1.
    EXPECT_EQ(g_frameWriter.outputKind, 9);
    // The title is the file's name without its folder.
    EXPECT_EQ(g_frameWriter.title, "harbour.dcs");
}

TEST_F(CodecFrameTest, EpsTakesItsKindTitleAndDataFormFromTheImage)
{
    TestImage image(MakeFilledImage(8, kImageTypeGrey, 3, 2, 7));
    g_frameWriter.layout = kPageLayoutOneByte;
    image->fileType = kFileTypeEps;
    std::strcpy(image->path, "/photos/boat.eps");
    // The option works the other way round from the setting: 0 asks for ASCII data and 1 for
    // binary. The second round also shows that the options are looked at for each save.
    for (auto [options, ascii] : {std::pair<int32_t, int16_t>{0, 1}, {1, 0}}) {
        image->formatOptions = options;
        EXPECT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), 0);
        EXPECT_EQ(g_frameWriter.outputKind, 1);
        EXPECT_EQ(g_frameWriter.asciiData, ascii);
        EXPECT_EQ(g_frameWriter.title, "boat.eps");
    }
    // The global output record is left as it was.
    EXPECT_EQ(GetOutputSettings()->asciiData, 1);
}

// A writer whose pages want palette indices although the image's options
// ask for no reduction.
int16_t FrameIndexedWriterOpen(ImageCodecContext* c)
{
    // The page is first described as usual. Then the reduction is asked for on the page itself.
    const int16_t status = FrameWriterOpen(c);
    c->pageTransferOptions[0] = 0x1000; // reduce with error diffusion
    return status;
}

TEST_F(CodecFrameTest, IndexedPagesWithoutAPaletteGetTheDefaultReductionPalette)
{
    CodecBytes pixels;
    for (int i = 0; i < 4; ++i)
        pixels.insert(pixels.end(), {255, 0, 0});
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 2, 2, pixels));
    // The image has 24 bits and the page 8, so the frame has to reduce the pixels to indices.
    g_frameWriter.pageDepth = 8;
    g_frameWriter.layout = kPageLayoutIndexed;
    const CodecCallbackSet writer{FrameIndexedWriterOpen, FrameWriterPage, FrameWriterRows, FrameWriterPage,
                                  FrameWriterClose};
    ASSERT_TRUE(SetCodecWriter(kFileTypeTiff, &writer));
    image->fileType = kFileTypeTiff;
    image->formatOptions = 0;
    EXPECT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), 0);
    // Pure red is entry 5 x 36 of the web cube.
    EXPECT_EQ(g_frameWriter.rows, CodecBytes(4, 180));
    // The palette was made for this save, so it must be gone afterwards; a later save would
    // otherwise pick it up.
    EXPECT_EQ(GetReductionPalette(), nullptr) << "the palette outlived the save";
}

TEST_F(CodecFrameTest, BilevelBandsArePackedForTheWriter)
{
    CodecBytes pixels(10 * 2, 0);
    // Pixels 0 and 9 of the first row and pixel 8 of the second are set, so both bytes of a row
    // and the bits next to the padding are covered.
    pixels[0] = pixels[9] = pixels[10 + 8] = 255;
    TestImage image(vl::test::MakeImageWithPixels(1, kImageTypeBitmap, 10, 2, pixels));
    g_frameWriter.layout = kPageLayoutOneByte;
    image->fileType = kFileTypeTiff;
    EXPECT_EQ(SaveImageByType(image.get(), nullptr, kSaveImageAsIs), 0);
    // Pixel 9 is the second bit of the second byte, 0x40, and pixel 8 is its first, 0x80. Each row
    // starts on a byte of its own.
    EXPECT_EQ(g_frameWriter.rows, (CodecBytes{0x80, 0x40, 0x00, 0x80}));
}

TEST(CodecColorTransform, NoTransformIsEverSwitchedOn)
{
    EXPECT_EQ(IsColorTransformAvailable(), 0);
    // Asking for the transform has no effect, as the loop below shows for each kind.
    SetColorTransformOn(1);
    for (int kind : {1, 2, 4})
        EXPECT_EQ(IsColorTransformOn(kind), 0);
    EXPECT_EQ(ApplyColorTransform(2, 0, 100), 1);
}

// ---- Device output -------------------------------------------------------------------

TEST_F(CodecFrameTest, DeviceOutputFailsUntilPrintingInstallsItsWriters)
{
    TestImage image(MakeFilledImage(24, kImageTypeRgb, 3, 2, 7));
    OutputSettings output;
    output.outputKind = kDeviceOutputRgb;
    // The last argument, 1, sends the image to a device instead of a file. The kind in the
    // settings then picks the writers, and the image's file type plays no part.
    EXPECT_EQ(SaveImageByType(image.get(), &output, 1), -7001);
    output.outputKind = 5; // no device output
    EXPECT_EQ(SaveImageByType(image.get(), &output, 1), -7001);
    // Without settings there is no kind to look up, which fails in the same way.
    EXPECT_EQ(SaveImageByType(image.get(), nullptr, 1), -7001);

    ASSERT_TRUE(SetDeviceOutputWriters(kDeviceOutputGrey, &kFrameFakeWriter));
    // The alternate grey kind uses the writers installed for grey, but they still see the kind
    // that was asked for.
    output.outputKind = kDeviceOutputGreyAlternate;
    EXPECT_EQ(SaveImageByType(image.get(), &output, 1), 0);
    EXPECT_EQ(g_frameWriter.outputKind, kDeviceOutputGreyAlternate);
    EXPECT_EQ(g_frameWriter.rows, CodecBytes(18, 7));
}

// A soft edge that the unsharp mask steepens.
CodecBytes FrameEdgePicture()
{
    // Three equal bytes per pixel make a grey picture, with the step between columns 7 and 8.
    CodecBytes pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.insert(pixels.end(), 3, static_cast<uint8_t>(x < 8 ? 100 : 150));
    return pixels;
}

// The device writer remembers what it was handed; the image is checked
// after the save.
TEST_F(CodecFrameTest, DeviceSharpeningIsUndoneAfterTheOutput)
{
    ASSERT_TRUE(SetDeviceOutputWriters(kDeviceOutputRgb, &kFrameFakeWriter));
    const CodecBytes pixels = FrameEdgePicture();
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 16, 16, pixels));
    OutputSettings output;
    output.outputKind = kDeviceOutputRgb;
    output.printSharpenLevel = 1;
    ASSERT_EQ(SaveImageByType(image.get(), &output, 1), 0);
    // What went to the device must differ from the image, while the image itself must be back to
    // its old pixels after the save.
    EXPECT_NE(g_frameWriter.rows, pixels) << "the output was not sharpened";
    EXPECT_EQ(g_frameWriter.rows.size(), pixels.size());
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), pixels) << "the sharpening stayed in the image";

    // Without the setting nothing is sharpened.
    g_frameWriter = FrameFakeWriter{};
    // The same settings record is used again, so the level is the one thing that changed between
    // the two saves.
    output.printSharpenLevel = 0;
    ASSERT_EQ(SaveImageByType(image.get(), &output, 1), 0);
    EXPECT_EQ(g_frameWriter.rows, pixels);
}

TEST_F(CodecFrameTest, DeviceSharpeningIsUndoneWhenTheOutputFails)
{
    // The writer fails in its open, by which time the image has been sharpened. The undo must
    // therefore run on the failure path too.
    g_frameWriter.openStatus = -7001;
    ASSERT_TRUE(SetDeviceOutputWriters(kDeviceOutputRgb, &kFrameFakeWriter));
    const CodecBytes pixels = FrameEdgePicture();
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 16, 16, pixels));
    OutputSettings output;
    output.outputKind = kDeviceOutputRgb;
    output.printSharpenLevel = 2;
    // The caller gets the writer's own status, not one from the undo.
    EXPECT_EQ(SaveImageByType(image.get(), &output, 1), -7001);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), pixels);
}

// Escape pressed while the sharpening runs stops it; the image is switched
// back before the output, which then gets the pixels as they were.
// (operations/tests/UnsharpMaskTest.cpp sharpens device output with the
// operations' own unsharp mask.)
TEST_F(CodecFrameTest, AFailedSharpeningIsUndoneBeforeTheOutput)
{
    ASSERT_TRUE(SetDeviceOutputWriters(kDeviceOutputRgb, &kFrameFakeWriter));
    const CodecBytes pixels = FrameEdgePicture();
    TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 16, 16, pixels));
    // Progress is global, so an earlier test's state could decide whether the keyboard is looked
    // at.
    ResetProgress();
    // The progress service looks at the keyboard at most every 100 ms of its
    // clock: a clock of the test's own is well past its start.
    vl::platform::UseManualClock(10000);
    HWND focus = vl::test::MakeOwnerWindow("focus", 0, 0, 200, 100);
    // The key message goes to the window with the focus, where the progress service looks for
    // Escape.
    SetFocus(focus);
    // The message waits in the queue until the sharpener's progress update finds it.
    PostMessage(focus, WM_KEYDOWN, VK_ESCAPE, 0);
    OutputSettings output;
    output.outputKind = kDeviceOutputRgb;
    output.printSharpenLevel = 1;
    // A cancelled sharpening does not fail the save; the output goes ahead unsharpened.
    EXPECT_EQ(SaveImageByType(image.get(), &output, 1), 0);
    EXPECT_EQ(g_frameWriter.rows, pixels) << "the output got sharpened pixels";
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), pixels);
    // Puts back the global state this test changed, so that later tests do not inherit a cancelled
    // progress or a clock that stands still.
    ResetProgress();
    DestroyWindow(focus);
    vl::platform::UseRealClock();
}

} // namespace
