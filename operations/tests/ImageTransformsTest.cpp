// Geometric transforms of an image on the real tiled memory and undo store:
// which engine a request goes to, whole-image turns and their window, the
// floating plane a transformed selection becomes, crops, orientations
// against a naive reference, failures restoring the saved version, and a
// journaled transform replayed on a fresh copy of the image.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "model/ImageToolCalls.h"
#include "model/testsupport/SelectionTestSupport.h"
#include "operations/OperationCalls.h"
#include "operations/filters/MoireRemoval.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/geometry/ImageSizeCommand.h"
#include "operations/geometry/TiledTransform.h"
#include "operations/tests/OrientationReference.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// Holds each report as its code and detail, in the order the handler installed in SetUp receives
// them. The handler captures nothing, so the list has to live at namespace scope. Tests that check
// a later step clear it first, because earlier steps add to the same list.
std::vector<std::pair<int16_t, int16_t>> g_transformReports;
// Angles in tenths of a degree, one entry per call that reaches the general engine. An empty list
// therefore shows that a request was served some other way.
std::vector<int> g_generalTransformAngles;
// A nonzero value makes the recording engine fail with that code before it touches a pixel. SetUp
// puts it back to 0, so an injected failure does not reach the next test.
int16_t g_generalTransformAnswer = 0;

// Takes the place of the general transform in the service table. It notes the angle first, so
// calls that are then made to fail are counted too, and after that it fails, does nothing or
// passes the call on.
int16_t TransformsRecordingEngine(int16_t sh, uint8_t sm, int16_t th, uint8_t tm, int mode, const ShortRect* sr,
                                  const ShortRect* tr, const ShortRect* b, EighthsPoint c, int xs, int ys, int a,
                                  int alt)
{
    g_generalTransformAngles.push_back(a);
    if (g_generalTransformAnswer != 0)
        return g_generalTransformAnswer;
    // A real turn is answered with success and nothing drawn: 450 % 3600 is 450, so a test using
    // this engine at that angle can check the routing but not the pixels. Angles 0 and 3600 leave
    // 0 and go on to the default engine, which is how plain scaling still yields real pixels.
    if (a % 3600 != 0)
        return 0;
    return DefaultImageOperationServices().transformTmmRegion(sh, sm, th, tm, mode, sr, tr, b, c, xs, ys, a, alt);
}

class ImageTransformsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine memory has to run before a test makes its first image, since the image planes
        // live in it. It spills into the fixture's own temporary folder.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
        g_transformReports.clear();
        g_generalTransformAngles.clear();
        g_generalTransformAnswer = 0;
        SetReportErrorCodeHandler([](int16_t code, int16_t detail) { g_transformReports.emplace_back(code, detail); });
        // The table is a copy of the defaults with one entry replaced, so the other services stay
        // real. It is a member because its address is handed over here and has to stay valid until
        // TearDown withdraws it.
        services_ = DefaultImageOperationServices();
        services_.transformTmmRegion = TransformsRecordingEngine;
        SetImageOperationServices(&services_);
        InstallOperationCalls();
    }
    void TearDown() override
    {
        // Windows go first because they point at the images, and the images go before the engine
        // memory that holds their tiles. Changing this order would free records or tiles still
        // referred to.
        for (ImageWindowRecord* window : windows_)
            FreeImageWindowRecord(window);
        for (ImageDescriptorRecord* image : images_) {
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        // The table and the handler are withdrawn before the fixture dies, otherwise the program
        // would keep a pointer into a destroyed object.
        SetImageOperationServices(nullptr);
        SetReportErrorCodeHandler(nullptr);
        memory_.reset();
        ResetProgress();
    }

    // An RGB image of seeded noise (grey with depth 8).
    ImageDescriptorRecord* Image(int width, int height, unsigned seed, int depth = 24)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, depth == 24 ? 3 : 1, width, height, 0);
        // The image is registered before it is filled, so TearDown frees it even if the writing
        // below fails.
        images_.push_back(image);
        // The same seed, size and depth give the same bytes, so a test gets an identical second
        // copy by repeating the call. Several tests rely on this for their reference or replay
        // image.
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * Bytes(image->planes[0]));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        // A fatal assertion inside Write returns from Write alone, so the image is still returned,
        // and the test goes on, after a failed write.
        Write(image->planes[0], bytes);
        return image;
    }
    ImageWindowRecord* Window(ImageDescriptorRecord* image, int16_t numerator, int16_t denominator)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        windows_.push_back(window);
        window->image = image;
        window->zoomNumerator = numerator;
        window->zoomDenominator = denominator;
        // Integer division rounds the zoomed size down: 64 pixels at 1/2 give 32, and 7 pixels at
        // 1/2 would give 3.
        window->zoomedWidth = image->width * numerator / denominator;
        window->zoomedHeight = image->height * numerator / denominator;
        // 0x87 is the three colour bits 0x01, 0x02 and 0x04 plus 0x80 for the mask, the same value
        // as the 135 passed as a target in the tests. A grey image has one channel, hence 0x81.
        window->viewMask = image->depth == 24 ? 0x87 : 0x81;
        return window;
    }
    static int Bytes(const ImagePlaneDescriptor& plane) { return plane.depth == 24 ? 3 : 1; }
    static uint8_t Channels(const ImagePlaneDescriptor& plane) { return plane.depth == 24 ? 0x07 : 0x01; }
    // Returns the plane's pixels, or its mask, as packed rows without padding: the pixel at x, y
    // starts at (y * width + x) * bytes per pixel, and the mask has one byte per pixel. The checks
    // are EXPECT because gtest's fatal assertions need a function that returns void.
    static std::vector<uint8_t> Read(const ImagePlaneDescriptor& plane, bool mask = false)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(plane.width) * plane.height * (mask ? 1 : Bytes(plane)));
        // The selection sets which engine image the next call reads, so it has to come first. The
        // mask is an engine image of its own, with its own handle.
        EXPECT_GE(TmmSelectImage(mask ? MaskPlaneHandle(&plane) : plane.tmmImage), 0);
        // The rectangle goes in with the bottom before the right, so the height precedes the
        // width. Swapping them would go unnoticed on square images alone.
        EXPECT_EQ(mask ? TmmGetPlaneRect(bytes.data(), 0, 0, plane.height, plane.width)
                       : TmmGetPixelRect(bytes.data(), 0, 0, plane.height, plane.width, Channels(plane)),
                  kTmmOk);
        return bytes;
    }
    static void Write(const ImagePlaneDescriptor& plane, const std::vector<uint8_t>& bytes)
    {
        ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
        ASSERT_EQ(TmmPutPixelRect(bytes.data(), 0, 0, plane.height, plane.width, Channels(plane)), kTmmOk);
    }
    // Builds the request for turning a whole image about its middle, with the angle in tenths of a
    // degree. The destination starts at 0, 0, so the resulting plane has no margin.
    static TransformRequest WholeTurn(const ImageDescriptorRecord* image, int16_t angle)
    {
        TransformRequest request;
        request.source = ShortRect(0, 0, image->width, image->height);
        // Odd multiples of 900 swap the sides. The remainder keeps the sign in C++, so -2700 %
        // 1800 is -900, which is still not 0 and swaps as it should.
        const bool swap = angle % 1800 != 0;
        request.destination = swap ? ShortRect(0, 0, image->height, image->width)
                                   : ShortRect(0, 0, image->width, image->height);
        // The centre is the middle of the pixel grid in eighths of a pixel: a width of 130 has
        // pixels 0 to 129 with their middle at 64.5, and 130 * 4 - 4 = 516 = 64.5 * 8. The cast to
        // 16 bits holds for sides up to 8192, where the result is 32764.
        request.centreEighths = ShortPoint(static_cast<int16_t>(request.destination.right * 4 - 4),
                                           static_cast<int16_t>(request.destination.bottom * 4 - 4));
        request.centre = ShortPoint(static_cast<int16_t>(image->width / 2), static_cast<int16_t>(image->height / 2));
        request.angle = angle;
        return request;
    }

    // Declared before the memory so that it is destroyed after it: the spill files lie in this
    // folder.
    vl::test::TempFolder folder_{"vl-transforms."};
    std::unique_ptr<ScopedEngineMemory> memory_;
    ImageOperationServices services_{};
    // The fixture owns these images and the windows below through plain pointers. TearDown frees
    // them, so a test must not free one itself.
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<ImageWindowRecord*> windows_;
};

TEST_F(ImageTransformsTest, QuarterTurnsAtOneToOneTakeTheOrthogonalPathAndOtherAnglesTheGeneralOne)
{
    // The expected pixels come from a separate image with the same seed, because the transforms
    // below work in place. The sides 70 and 130 differ, so a result with its sides mixed up cannot
    // match.
    const std::vector<uint8_t> expected = NaivelyOriented(Read(Image(70, 130, 5)->planes[0]), 70, 130, 3,
                                                   kOrientTurnClockwise);
    // Both angles are the same clockwise quarter turn, since -2700 + 3600 = 900. They have to give
    // the same pixels without reaching the general engine.
    for (int16_t angle : {900, -2700}) {
        ImageDescriptorRecord* image = Image(70, 130, 5);
        ASSERT_EQ(TransformImagePlane(image, 135, WholeTurn(image, angle), 0), 0) << angle;
        EXPECT_EQ(image->width, 130);
        EXPECT_EQ(image->height, 70);
        EXPECT_EQ(Read(image->planes[0]), expected) << angle;
    }
    EXPECT_TRUE(g_generalTransformAngles.empty());
    ImageDescriptorRecord* image = Image(40, 30, 6);
    TransformRequest tilted = WholeTurn(image, 450);
    // A 40 x 30 picture tilted by 45 degrees spans (40 + 30) * 0.7071, about 49.5 pixels each way,
    // so a 50 x 50 destination holds all of it.
    tilted.destination = ShortRect(0, 0, 50, 50);
    EXPECT_EQ(TransformImagePlane(image, 135, tilted, 0), 0);
    // One entry means one call to the general engine. No pixels are compared, as the recording
    // engine draws nothing at this angle.
    EXPECT_EQ(g_generalTransformAngles, std::vector<int>{450});
}

TEST_F(ImageTransformsTest, WholeImageTurnsResizeTheImageAndTheWindowFollows)
{
    ImageDescriptorRecord* image = Image(64, 40, 7);
    // Equal resolutions keep the size arithmetic simple here; unequal ones have a test of their
    // own below.
    image->xResolution = image->yResolution = 144;
    const std::vector<uint8_t> pixels = Read(image->planes[0]);
    ImageWindowRecord* window = Window(image, 1, 2);
    ASSERT_EQ(RotateImageQuarterTurns(window, 1800), 0);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 40);
    EXPECT_EQ(Read(image->planes[0]), NaivelyOriented(pixels, 64, 40, 3, kOrientHalfTurn));
    ASSERT_EQ(RotateImageQuarterTurns(window, 900), 0);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 64);
    // Twips are 1440 to the inch, so 40 pixels at 144 to the inch are 400 twips.
    EXPECT_EQ(image->widthTwips, 40 * 1440 / 144);
    // The window shows the picture at 1/2, so the turned 40 x 64 picture takes 20 x 32. A window
    // left at its old size would still say 32 x 20.
    EXPECT_EQ(window->zoomedWidth, 20);
    EXPECT_EQ(window->zoomedHeight, 32);
    // The inner call gives the state after the half turn, still 64 x 40, and the outer one turns
    // that. Both therefore take 64 and 40 as the source size.
    EXPECT_EQ(Read(image->planes[0]), NaivelyOriented(NaivelyOriented(pixels, 64, 40, 3, kOrientHalfTurn), 64, 40, 3,
                                               kOrientTurnClockwise));
    // Undo brings back the size and pixels before the turn.
    ShortRect area;
    // The two turns are separate steps, so one undo takes back the quarter turn alone and leaves
    // the picture upside down.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(Read(image->planes[0]), NaivelyOriented(pixels, 64, 40, 3, kOrientHalfTurn));
}

TEST_F(ImageTransformsTest, ASelectionBecomesAFloatingPlaneAndASecondTransformLeavesTheBaseAlone)
{
    ImageDescriptorRecord* image = Image(50, 40, 8);
    const std::vector<uint8_t> original = Read(image->planes[0]);
    // With a selection set, the transform lifts those pixels into a second plane instead of
    // changing the size of the image.
    SelectBaseRect(image, ShortRect(10, 5, 30, 15));
    TransformRequest request;
    request.source = ShortRect(10, 5, 30, 15);
    request.destination = ShortRect(2, 3, 22, 13); // the plane is 22 x 13 with a margin round the result
    // The centre is that of the destination within the new plane: columns 2 to 21 have their
    // middle at 11.5, and (2 + 22) * 4 - 4 = 92 = 11.5 * 8. Rows 3 to 12 give 60 in the same way.
    request.centreEighths = ShortPoint(static_cast<int16_t>((2 + 22) * 4 - 4), static_cast<int16_t>((3 + 13) * 4 - 4));
    request.centre = ShortPoint(20, 10);
    ASSERT_EQ(TransformImagePlane(image, 135, request, 0x00FFFFFF), 0);
    ASSERT_EQ(image->currentPlane, 2);
    // The low byte keeps the target 135 and 256 is added to it, which makes 391. The flip test
    // writes the same value as 384 + 7.
    EXPECT_EQ(image->layerFlags, 256 + 135);
    // This is a reference to the live plane, so the second transform below changes what it shows.
    // The mask and pixels are copied out before that for the later comparison.
    const ImagePlaneDescriptor& floating = image->planes[1];
    EXPECT_EQ(floating.width, 22);
    EXPECT_EQ(floating.height, 13);
    EXPECT_EQ(floating.origin.x, 20 - 10);
    const std::vector<uint8_t> mask = Read(floating, true);
    const std::vector<uint8_t> pixels = Read(floating);
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 22; ++x) {
            // The margin lies on the left and top alone, because the destination's right and
            // bottom edges, 22 and 13, are also the plane's size.
            const bool inside = x >= 2 && y >= 3;
            ASSERT_EQ(mask[y * 22 + x], inside ? 255 : 0) << x << "," << y;
            if (inside) {
                // The source of a pixel is found by taking off the margin and adding the
                // selection's corner: plane pixel 2, 3 comes from image pixel 2 - 2 + 10, 3 - 3 +
                // 5, which is 10, 5.
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(pixels[(y * 22 + x) * 3 + k], original[((y - 3 + 5) * 50 + x - 2 + 10) * 3 + k]);
            }
        }
    }
    // The vacated selection took the background colour.
    const std::vector<uint8_t> base = Read(image->planes[0]);
    // Pixel 10, 5 is the first one inside the vacated selection, and 10, 4 lies just above it. The
    // pair shows that the fill stops at the edge.
    EXPECT_EQ(base[(5 * 50 + 10) * 3], 0xFF);
    EXPECT_EQ(base[(4 * 50 + 10) * 3], original[(4 * 50 + 10) * 3]);

    // Transforming the floating plane again: half turn of its contents.
    TransformRequest again;
    // The source is now in the floating plane's own coordinates and covers all of it, margin
    // included, so the margin moves to the right and bottom with the half turn.
    again.source = ShortRect(0, 0, 22, 13);
    again.destination = ShortRect(0, 0, 22, 13);
    again.centreEighths = ShortPoint(22 * 4 - 4, 13 * 4 - 4);
    again.centre = ShortPoint(21, 9);
    again.angle = 1800;
    // The background is 0 here while the first lift filled with 0xFF. A second fill of the base
    // would therefore show up in the comparison with the saved base.
    ASSERT_EQ(TransformImagePlane(image, 135, again, 0), 0);
    EXPECT_EQ(image->currentPlane, 2);
    EXPECT_EQ(Read(image->planes[0]), base);
    EXPECT_EQ(Read(image->planes[1]), NaivelyOriented(pixels, 22, 13, 3, kOrientHalfTurn));
    // The mask has to turn together with the pixels, or the uncovered margin would show and part
    // of the selection would vanish.
    EXPECT_EQ(Read(image->planes[1], true), NaivelyOriented(mask, 22, 13, 1, kOrientHalfTurn));
}

TEST_F(ImageTransformsTest, RectanglesFollowEachOrientation)
{
    ImagePlaneDescriptor plane;
    plane.width = 5;
    plane.height = 3;
    // The plane given for a quarter turn is the one after the turn, 3 x 5, because the new
    // coordinates are measured from its edges.
    ImagePlaneDescriptor turned;
    turned.width = 3;
    turned.height = 5;
    const ShortRect rect(1, 0, 3, 2);
    struct Case {
        int16_t code;
        const ImagePlaneDescriptor* plane;
        ShortRect expected;
    };
    // For the clockwise turn, rows 0 to 1 become columns counted from the right edge: the left is
    // 3 - 2 = 1 and the right 3 - 0 = 3, while columns 1 to 2 become rows 1 to 2. Anticlockwise,
    // the rows are counted from the bottom instead: 5 - 3 = 2 up to 5 - 1 = 4.
    const Case cases[] = {
        {kOrientMirrorLeftRight, &plane, ShortRect(2, 0, 4, 2)},  {kOrientMirrorTopBottom, &plane, ShortRect(1, 1, 3, 3)},
        {kOrientTurnClockwise, &turned, ShortRect(1, 1, 3, 3)},   {kOrientHalfTurn, &plane, ShortRect(2, 1, 4, 3)},
        {kOrientTurnAnticlockwise, &turned, ShortRect(0, 2, 2, 4)},
    };
    for (const Case& c : cases) {
        ShortRect result;
        RectForOrientation(&result, rect, *c.plane, c.code);
        EXPECT_TRUE(result.Equals(c.expected))
            << c.code << ": " << result.left << "," << result.top << "," << result.right << "," << result.bottom;
    }
    ShortRect once, twice;
    RectForOrientation(&once, rect, plane, kOrientMirrorLeftRight);
    // Mirroring twice has to give the starting rectangle: 1 to 3 becomes 2 to 4 and then 1 to 3
    // again in a width of 5. An error of one pixel at the exclusive right edge would add up here
    // instead of cancelling.
    RectForOrientation(&twice, once, plane, kOrientMirrorLeftRight);
    EXPECT_TRUE(twice.Equals(rect));
}

// A picture of unequal resolutions turned a quarter keeps its printed
// shape: the resolutions change places with the sides (a half turn and the
// mirrors keep them), and Undo gives the old ones back.
TEST_F(ImageTransformsTest, AQuarterTurnSwapsUnequalResolutionsWithTheSides)
{
    // The three ways into a turn: the window's command, the orientation call and the replay of a
    // journal item. All have to treat the resolutions alike.
    enum class How { Command, Orientation, Journal };
    struct Case {
        How how;
        int16_t turn; // tenths of a degree, or the orientation code
        bool swaps;
    };
    const Case cases[] = {
        {How::Command, 900, true},
        {How::Command, -900, true},
        {How::Command, 1800, false},
        {How::Orientation, kOrientTurnClockwise, true},
        {How::Orientation, kOrientTurnAnticlockwise, true},
        {How::Orientation, kOrientHalfTurn, false},
        {How::Orientation, kOrientMirrorLeftRight, false},
        {How::Journal, kOrientTurnClockwise, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.how)) + " " + std::to_string(c.turn));
        ImageDescriptorRecord* image = Image(100, 50, 3);
        image->xResolution = 100;
        image->yResolution = 200;
        // 100 pixels at 100 to the inch are one inch, 1440 twips, and 50 pixels at 200 are a
        // quarter inch, 360 twips. The image and its base plane each keep the size and have to
        // agree.
        image->widthTwips = image->planes[0].widthTwips = 1440;
        image->heightTwips = image->planes[0].heightTwips = 360;
        switch (c.how) {
        case How::Command:
            ASSERT_EQ(RotateImageQuarterTurns(Window(image, 1, 1), c.turn), 0);
            break;
        case How::Orientation:
            ASSERT_EQ(OrientImage(image, 0x87, 0, c.turn), 0);
            break;
        case How::Journal:
            // The journal numbers an orientation 22 below its code, so the code is lowered before
            // it is handed in as an operation. The item needs no payload, hence size 0 and a null
            // pointer.
            ASSERT_EQ(ReplayJournalItem(image, 0x87, kJournalOrientation, static_cast<uint16_t>(c.turn - 22), 0,
                                        nullptr),
                      0);
            break;
        }
        EXPECT_EQ(image->xResolution, c.swaps ? 200 : 100);
        EXPECT_EQ(image->yResolution, c.swaps ? 100 : 200);
        // One inch by a quarter inch, turned: a quarter inch by one inch.
        EXPECT_EQ(image->widthTwips, c.swaps ? 360 : 1440);
        EXPECT_EQ(image->heightTwips, c.swaps ? 1440 : 360);
        EXPECT_EQ(image->planes[0].widthTwips, image->widthTwips);
        ShortRect area;
        // One step back has to restore the resolutions along with the pixels. Otherwise the
        // picture would return with the right sides and the wrong printed shape.
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(image->width, 100);
        EXPECT_EQ(image->xResolution, 100);
        EXPECT_EQ(image->yResolution, 200);
    }
}

TEST_F(ImageTransformsTest, OrientationsMatchTheReferenceAndReplayFromTheJournal)
{
    // The loop counts through the codes, so it depends on them being consecutive, with the
    // left-right mirror lowest and the anticlockwise turn highest.
    for (int16_t code = kOrientMirrorLeftRight; code <= kOrientTurnAnticlockwise; ++code) {
        for (int depth : {24, 8}) {
            ImageDescriptorRecord* image = Image(130, 70, 9 + code, depth);
            const std::vector<uint8_t> before = Read(image->planes[0]);
            ASSERT_EQ(OrientImage(image, depth == 24 ? 0x87 : 0x81, 0, code), 0);
            const bool quarter = code == kOrientTurnClockwise || code == kOrientTurnAnticlockwise;
            EXPECT_EQ(image->width, quarter ? 70 : 130);
            EXPECT_EQ(Read(image->planes[0]), NaivelyOriented(before, 130, 70, depth / 8, code)) << code << " " << depth;
            // The journal's category 10 runs the same orientation.
            ImageDescriptorRecord* copy = Image(130, 70, 9 + code, depth);
            // The copy has the same seed, size and depth, so it starts out equal to the image
            // before its orientation, and any difference at the end comes from the replay.
            ASSERT_EQ(ReplayJournalItem(copy, depth == 24 ? 0x87 : 0x81, kJournalOrientation,
                                        static_cast<uint16_t>(code - 22), 0, nullptr),
                      0);
            EXPECT_EQ(Read(copy->planes[0]), Read(image->planes[0]));
        }
    }
}

// A journal's quarter turn recorded while one channel (or the mask) was
// shown turns the whole picture: the new size holds every channel turned.
TEST_F(ImageTransformsTest, AQuarterTurnOfOneChannelFromTheJournalTurnsEveryChannel)
{
    for (int16_t code : {kOrientTurnClockwise, kOrientTurnAnticlockwise}) {
        // The three single channels and then the mask alone. A turn that obeyed the target would
        // leave the other channels without turned pixels in a plane whose sides have changed.
        for (uint8_t target : {0x01, 0x02, 0x04, 0x80}) {
            g_transformReports.clear();
            ImageDescriptorRecord* image = Image(13, 6, 40);
            const std::vector<uint8_t> before = Read(image->planes[0]);
            ASSERT_EQ(ReplayJournalItem(image, target, kJournalOrientation, static_cast<uint16_t>(code - 22), 0,
                                        nullptr),
                      0)
                << code << " target " << int{target};
            EXPECT_TRUE(g_transformReports.empty());
            ASSERT_EQ(image->width, 6);
            ASSERT_EQ(image->height, 13);
            EXPECT_EQ(Read(image->planes[0]), NaivelyOriented(before, 13, 6, 3, code)) << code << " " << int{target};
            // The new plane's mask has to be fully set, 13 * 6 = 78 bytes of 255, even when the
            // recorded target named a colour channel alone.
            EXPECT_EQ(Read(image->planes[0], true), std::vector<uint8_t>(13 * 6, 255));
            ShortRect area;
            ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
            EXPECT_EQ(image->width, 13);
            EXPECT_EQ(Read(image->planes[0]), before);
        }
    }
}

TEST_F(ImageTransformsTest, FlipsMirrorTheImageOrLiftTheSelectionMirrored)
{
    for (int flip : {1, 2}) {
        // In the flip call 2 is left-right and 1 is top-bottom. The journal's mirror items number
        // them the other way round, so the two must not be exchanged without a translation.
        const int16_t code = flip == 2 ? kOrientMirrorLeftRight : kOrientMirrorTopBottom;
        ImageDescriptorRecord* image = Image(90, 70, 20 + flip);
        const std::vector<uint8_t> before = Read(image->planes[0]);
        // The test saves the undo version itself before it calls the flip. The journal's mirrors
        // below get no such save from the test and can still be undone.
        ASSERT_EQ(SaveUndoRegion(image, 5161, 135, 1), 0);
        ASSERT_EQ(FlipImageOrSelection(image, 135, flip, 0), 0);
        EXPECT_EQ(Read(image->planes[0]), NaivelyOriented(before, 90, 70, 3, code)) << flip;

        ImageDescriptorRecord* selected = Image(90, 70, 30 + flip);
        const std::vector<uint8_t> original = Read(selected->planes[0]);
        // Columns 64 to 79 and rows 10 to 59 make a 16 x 50 plane without a margin, so every byte
        // of its mask is expected to be 255.
        SelectBaseRect(selected, ShortRect(64, 10, 80, 60));
        ASSERT_EQ(SaveUndoRegion(selected, 5161, 135, 1), 0);
        ASSERT_EQ(FlipImageOrSelection(selected, 135, flip, 0), 0);
        ASSERT_EQ(selected->currentPlane, 2);
        EXPECT_EQ(selected->layerFlags, 384 + 7);
        std::vector<uint8_t> lifted;
        // Gathers the selected pixels row by row from the untouched copy. Row 10 starts at byte
        // (10 * 90 + 64) * 3 = 2892 and gives 16 * 3 = 48 bytes.
        for (int y = 10; y < 60; ++y)
            lifted.insert(lifted.end(), original.begin() + (y * 90 + 64) * 3, original.begin() + (y * 90 + 80) * 3);
        EXPECT_EQ(Read(selected->planes[1]), NaivelyOriented(lifted, 16, 50, 3, code)) << flip;
        EXPECT_EQ(Read(selected->planes[1], true), std::vector<uint8_t>(16 * 50, 255));
    }
}

// A mirror of a picture with nothing selected leaves nothing selected: the
// quarter turn after it turns the whole picture, not a square cut out of
// its middle as a turn of a selection does.
TEST_F(ImageTransformsTest, AMirroredPictureStaysUnselectedSoAQuarterTurnAfterItTurnsItWhole)
{
    ImageDescriptorRecord* image = Image(90, 70, 41);
    // The outline record exists but holds no selection. This is the state the mirror has to
    // preserve: a record being there does not mean that something is selected.
    ASSERT_NE(AllocateSelectionOutline(image), nullptr);
    ASSERT_FALSE(HasSelectionOutline(image));
    ImageWindowRecord* window = Window(image, 1, 1);
    const std::vector<uint8_t> before = Read(image->planes[0]);
    ASSERT_EQ(SaveUndoRegion(image, 5161, 135, 1), 0);
    ASSERT_EQ(FlipImageOrSelection(image, 135, 2, 0), 0);
    EXPECT_FALSE(HasSelectionOutline(image));
    ASSERT_EQ(RotateImageQuarterTurns(window, 900), 0);
    EXPECT_EQ(image->width, 70);
    // The turned picture is 70 x 90, the whole of it with its sides changed. A turn of a lifted
    // piece would have left the image at 90 x 70.
    EXPECT_EQ(image->height, 90);
    EXPECT_EQ(Read(image->planes[0]), NaivelyOriented(NaivelyOriented(before, 90, 70, 3, kOrientMirrorLeftRight), 90,
                                                      70, 3, kOrientTurnClockwise));
}

// The journal's mirrors (transform items 1 and 2) replay through the flip
// and its moire removal through the removal; an item the program cannot
// apply fails the replay after a message instead of passing as done.
TEST_F(ImageTransformsTest, JournalItemsReplayOrFailTheReplayWithAMessage)
{
    struct Mirror {
        uint16_t operation;
        int16_t code;
    };
    // The journal's 1 is the left-right mirror and its 2 the top-bottom one, the reverse of the
    // flip argument in the test above.
    for (const Mirror& m : {Mirror{1, kOrientMirrorLeftRight}, Mirror{2, kOrientMirrorTopBottom}}) {
        ImageDescriptorRecord* image = Image(40, 30, 50 + m.operation);
        const std::vector<uint8_t> before = Read(image->planes[0]);
        ASSERT_EQ(ReplayJournalItem(image, 0x87, kJournalTransform, m.operation, 0, nullptr), 0) << m.operation;
        EXPECT_EQ(Read(image->planes[0]), NaivelyOriented(before, 40, 30, 3, m.code)) << m.operation;
        ShortRect area;
        // The replay has to save its own undo version, as nothing in this test does so for it.
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(Read(image->planes[0]), before);
    }

    // Moire removal: the amount and the rectangle in journal units.
    ImageDescriptorRecord* smoothed = Image(60, 40, 61, 8);
    ImageDescriptorRecord* replayed = Image(60, 40, 61, 8);
    // The direct call on one of two equal images gives the expected pixels. The replay on the
    // other has to match them exactly.
    ASSERT_EQ(RemoveMoire(smoothed, 3, nullptr), 0);
    const int16_t words[5] = {3, 0, 0, 24576, 24576};
    uint8_t payload[10];
    // The words go in low byte first: 24576 is 0x6000 and becomes the bytes 0x00 and 0x60. Five
    // words fill the ten bytes of the payload.
    for (int i = 0; i < 5; ++i) {
        payload[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        payload[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    JournalOperationRecord journal;
    journal.AttachImage(replayed);
    // Recording is stopped before the item is replayed, so the replay does not go into the journal
    // attached to the same image.
    journal.StopRecording();
    ASSERT_EQ(ReplayJournalItem(replayed, 0x81, kJournalCleanup, 3, sizeof payload, payload), 0);
    EXPECT_EQ(Read(replayed->planes[0]), Read(smoothed->planes[0]));
    // The journal is a local object and is destroyed when the test ends, while the image is freed
    // later in TearDown. Clearing the pointer keeps the image from referring to a dead journal.
    replayed->journal = nullptr;

    struct Refused {
        uint16_t category, operation, size;
    };
    // Strokes and fills are replayed by the tools, which these tests do not
    // install.
    uint8_t adjust[258] = {};
    for (const Refused& r : {Refused{kJournalBrush, 7, 32}, Refused{kJournalCleanup, 1, 10},
                             Refused{kJournalFill, 1, 10}, Refused{kJournalTransform, 5, 0}}) {
        SCOPED_TRACE(testing::Message() << r.category << "/" << r.operation);
        ImageDescriptorRecord* image = Image(20, 10, 70);
        const std::vector<uint8_t> before = Read(image->planes[0]);
        g_transformReports.clear();
        // A refusal has three parts, checked together: the status comes back, exactly one report
        // is made, and neither the pixels nor the undo steps change.
        EXPECT_EQ(ReplayJournalItem(image, 0x87, r.category, r.operation, r.size, adjust), kStatusNotSupported);
        EXPECT_EQ(g_transformReports, (std::vector<std::pair<int16_t, int16_t>>{{kStatusNotSupported, 0}}));
        EXPECT_EQ(Read(image->planes[0]), before);
        EXPECT_FALSE(CanUndo(image));
    }
    // Undone items are skipped, whatever they are.
    g_transformReports.clear();
    // The undone mark is a bit within the category. The same brush item without it is refused
    // above, so a result of 0 with no report shows that the item was skipped before it was looked
    // up.
    EXPECT_EQ(ReplayJournalItem(Image(4, 4, 71), 0x87, kJournalBrush | kJournalUndoneBit, 7, 0, nullptr), 0);
    EXPECT_TRUE(g_transformReports.empty());
}

// A journal's mirror cancelled part way while the journal is replayed goes
// back to the picture as it was and leaves nothing for Redo: a redo step
// there would bring back the half-mirrored picture. Items with and without
// the colour for the uncovered pixels take different ways.
TEST_F(ImageTransformsTest, AMirrorCancelledInAReplayLeavesThePictureAndNoStep)
{
    const uint8_t colour[4] = {9, 9, 9, 0};
    // Size 4 comes with the colour and size 0 with a null pointer, so the pointer and the size
    // always agree.
    for (const uint16_t size : {uint16_t{0}, uint16_t{4}}) {
        for (const uint16_t operation : {uint16_t{1}, uint16_t{2}}) {
            SCOPED_TRACE(testing::Message() << "operation " << operation << ", payload " << size);
            ImageDescriptorRecord* image = Image(400, 300, 80 + operation);
            const std::vector<uint8_t> before = Read(image->planes[0]);
            // With the clock under the test's control, the Escape poll falls due at a known point
            // and does not depend on how fast the mirror runs.
            vl::platform::UseManualClock(100000);
            // The key is put in this thread's own message queue before the replay starts, and the
            // clock is then moved on by one poll interval so that the next check for Escape is
            // due.
            PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
            vl::platform::AdvanceClock(kProgressEscapePollMs);
            const int16_t status =
                ReplayJournalItem(image, 0x87, kJournalTransform, operation, size, size != 0 ? colour : nullptr);
            // The real clock and the end of the progress display come before the checks, so later
            // cases do not run with a frozen clock or an open progress display.
            vl::platform::UseRealClock();
            UpdateProgress(kProgressEnd, 0);
            EXPECT_EQ(status, kStatusAlreadyReported);
            EXPECT_EQ(Read(image->planes[0]), before);
            EXPECT_FALSE(CanUndo(image));
            EXPECT_FALSE(CanRedo(image));
            // The cancelled mirror must not mark the picture as changed either, since its pixels
            // are those it started with.
            EXPECT_EQ(image->changed, 0);
        }
    }
}

TEST_F(ImageTransformsTest, CropDropsTheFloatingSelection)
{
    ImageDescriptorRecord* image = Image(60, 50, 10);
    const std::vector<uint8_t> original = Read(image->planes[0]);
    SelectBaseRect(image, ShortRect(10, 10, 20, 20));
    TransformRequest request;
    request.source = ShortRect(10, 10, 20, 20);
    request.destination = ShortRect(0, 0, 10, 10);
    // For a destination of 10 x 10 the middle is at 4.5 pixels, and 4.5 * 8 = 36 = 10 * 4 - 4.
    request.centreEighths = ShortPoint(36, 36);
    request.centre = ShortPoint(15, 15);
    ASSERT_EQ(TransformImagePlane(image, 135, request, 0x00204060), 0);
    ASSERT_EQ(image->currentPlane, 2);
    ASSERT_EQ(image->planes[1].origin.x, 10);
    // Read after the lift, so this copy already has the background colour where the selection was.
    // The expected crop is cut from it and not from the original.
    const std::vector<uint8_t> base = Read(image->planes[0]);
    ASSERT_EQ(CropImageToSelection(image, 135, nullptr), 0);
    EXPECT_EQ(image->currentPlane, 1);
    // A handle of 0 marks the slot of the floating plane as empty. Checking the current plane
    // alone would not show a plane left behind.
    EXPECT_EQ(image->planes[1].tmmImage, 0);
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 10);
    // The crop is of the base plane where the floating plane lay; the
    // floating pixels are gone with it.
    std::vector<uint8_t> expected;
    for (int y = 10; y < 20; ++y)
        expected.insert(expected.end(), base.begin() + (y * 60 + 10) * 3, base.begin() + (y * 60 + 20) * 3);
    EXPECT_EQ(Read(image->planes[0]), expected);
    // The first channel of the background 0x00204060 is its low byte, 0x60, so the crop begins
    // with the filled hole.
    EXPECT_EQ(expected[0], 0x60);
    // Makes sure that the noise did not happen to hold 0x60 at this pixel, in which case the check
    // above would prove nothing.
    EXPECT_NE(original[(10 * 60 + 10) * 3], 0x60);
}

TEST_F(ImageTransformsTest, ATrimCropsIntoTheVersionItsCallerSavedAndUndoBringsTheWholeImageBack)
{
    ImageDescriptorRecord* image = Image(90, 70, 13);
    const std::vector<uint8_t> original = Read(image->planes[0]);
    // The trim's own sequence: save the whole image as it is, set the
    // rectangle, then crop without a second save.
    ASSERT_EQ(SaveUndoForNewSize(image, &image->planes[0]), 0);
    // Columns 5 to 74 and rows 7 to 59 are kept, as right and bottom are exclusive: 75 - 5 = 70
    // wide and 60 - 7 = 53 high.
    image->planes[0].selection = ShortRect(5, 7, 75, 60);
    ASSERT_EQ(CropImageForTrim(image, 135), 0);
    EXPECT_EQ(image->width, 70);
    EXPECT_EQ(image->height, 53);
    EXPECT_EQ(image->planes[0].width, 70);
    // Three bytes a pixel make 70 * 3 = 210. The plane's row length has to follow the new width,
    // or rows would be read at the wrong offsets.
    EXPECT_EQ(image->planes[0].rowBytes, 210);
    // The selection is moved to the cropped plane's own coordinates. The old 5, 7, 75, 60 would
    // reach past its edges.
    EXPECT_EQ(image->planes[0].selection.right, 70);
    EXPECT_EQ(image->planes[0].selection.bottom, 53);
    std::vector<uint8_t> cropped;
    for (int y = 7; y < 60; ++y)
        cropped.insert(cropped.end(), original.begin() + (y * 90 + 5) * 3, original.begin() + (y * 90 + 75) * 3);
    EXPECT_EQ(Read(image->planes[0]), cropped);
    EXPECT_EQ(Read(image->planes[0], true), std::vector<uint8_t>(70 * 53, 255));

    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->width, 90);
    EXPECT_EQ(image->planes[0].width, 90);
    EXPECT_EQ(Read(image->planes[0]), original);
    // After one step back nothing is left to undo, so the caller's save and the crop make a single
    // step for the user and not two.
    EXPECT_FALSE(CanUndo(image));
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(Read(image->planes[0]), cropped);
    EXPECT_TRUE(g_transformReports.empty());
}

TEST_F(ImageTransformsTest, ATrimWithoutItsCallersSaveChangesNothing)
{
    ImageDescriptorRecord* image = Image(40, 30, 14);
    const std::vector<uint8_t> original = Read(image->planes[0]);
    image->planes[0].selection = ShortRect(2, 2, 20, 20);
    // No version was saved for this image, so a crop could not be undone. It has to be refused
    // before the size or a pixel changes.
    EXPECT_NE(CropImageForTrim(image, 135), 0);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(Read(image->planes[0]), original);

    // The newest version holds a half turn of its own: replacing it would
    // lose the turn.
    ASSERT_EQ(TransformImagePlane(image, 135, WholeTurn(image, 1800), 0), 0);
    const std::vector<uint8_t> turned = Read(image->planes[0]);
    image->planes[0].selection = ShortRect(2, 2, 20, 20);
    EXPECT_NE(CropImageForTrim(image, 135), 0);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(Read(image->planes[0]), turned);
    // The refusal must leave the half turn's own undo step in place.
    EXPECT_TRUE(CanUndo(image));
}

TEST_F(ImageTransformsTest, EngineFailuresRestoreTheSavedVersionAndSizeLimitsAreRefused)
{
    ImageDescriptorRecord* image = Image(40, 30, 11);
    const std::vector<uint8_t> pixels = Read(image->planes[0]);
    // The general engine is told to fail. Doubling the size is not a whole-image turn at one to
    // one, so the request goes to that engine.
    g_generalTransformAnswer = -11;
    TransformRequest doubled;
    doubled.source = ShortRect(0, 0, 40, 30);
    doubled.destination = ShortRect(0, 0, 80, 60);
    doubled.centreEighths = ShortPoint(316, 236);
    // 512 stands for twice the size, as 40 x 30 goes to 80 x 60. The centre follows the doubled
    // size: 80 * 4 - 4 = 316 and 60 * 4 - 4 = 236.
    doubled.xScale = doubled.yScale = 512;
    EXPECT_EQ(TransformImagePlane(image, 135, doubled, 0), -11);
    // The caller gets the engine's own code back, while the report carries a general failure code
    // with the engine's code as its detail.
    EXPECT_EQ(g_transformReports, (std::vector<std::pair<int16_t, int16_t>>{{kStatusTransformFailed, -11}}));
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->planes[0].width, 40);
    EXPECT_EQ(image->changed, 0);
    // The failed version must not stay behind as a redo step, as it would bring back a picture of
    // the new size without proper contents.
    EXPECT_FALSE(CanRedo(image));
    EXPECT_EQ(Read(image->planes[0]), pixels);

    g_transformReports.clear();
    TransformRequest huge = doubled;
    huge.destination = ShortRect(0, 0, 12288, 10);
    EXPECT_NE(TransformImagePlane(image, 135, huge, 0), 0);
    // The engine is still set to fail with -11, so the size report coming first shows that the
    // limit is checked before the engine is called. The at() throws if no report was made, where
    // an index would read past the end.
    EXPECT_EQ(g_transformReports.at(0).first, kStatusImageSideTooLarge);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(Read(image->planes[0]), pixels);
}

TEST_F(ImageTransformsTest, AJournaledTransformReplaysToTheSamePixels)
{
    ImageDescriptorRecord* image = Image(40, 30, 12);
    ImageDescriptorRecord* fresh = Image(40, 30, 12);
    JournalOperationRecord journal;
    // The journal is attached before the transform, so the transform is recorded. The image for
    // the replay is made from the same seed and left alone until then.
    journal.AttachImage(image);
    ImageWindowRecord* window = Window(image, 1, 1);
    TransformRequest doubled;
    doubled.source = ShortRect(0, 0, 40, 30);
    doubled.destination = ShortRect(0, 0, 80, 60);
    doubled.centreEighths = ShortPoint(316, 236);
    doubled.centre = ShortPoint(20, 15);
    doubled.xScale = doubled.yScale = 512;
    // The request goes through the window, which has to follow the new size. The angle is left
    // alone, and at angle 0 the recording engine passes the scaling on to the real one, so there
    // are real pixels to compare.
    ASSERT_EQ(TransformImageArea(window, doubled), 0);
    EXPECT_EQ(window->zoomedWidth, 80);
    ASSERT_EQ(journal.GetCount(), 1);
    const JournalItemInfo item = journal.GetItem(0);
    EXPECT_EQ(item.category, kJournalTransform);
    EXPECT_EQ(item.operation, 3);
    ASSERT_EQ(item.size, kTransformRecordBytes);

    journal.AttachImage(fresh);
    // The journal now belongs to the fresh image. Recording stops before the replay, so the
    // operations being read are not added to the list again.
    journal.StopRecording();
    EXPECT_EQ(journal.ReplayOperations(), 0);
    EXPECT_EQ(fresh->width, 80);
    EXPECT_EQ(fresh->height, 60);
    EXPECT_EQ(Read(fresh->planes[0]), Read(image->planes[0]));
    // The journal is destroyed before TearDown frees the images, so it lets go of the image first.
    journal.AttachImage(nullptr);
}

// A window showing one channel (or the mask) turns the whole picture as any
// other window does: the new size holds every channel and the mask turned.
TEST_F(ImageTransformsTest, AWholePictureTurnedWhileOneChannelIsShownTurnsEveryChannel)
{
    // The fixture's recording engine draws nothing at 450 or -450, so the tests that compare
    // tilted pixels install the tiled transform first.
    InstallTiledTransform();
    for (int16_t angle : {900, -900, 1800, 450, -450}) {
        ImageDescriptorRecord* reference = Image(7, 5, 21);
        const std::vector<uint8_t> pixels = Read(reference->planes[0]);
        ImageWindowRecord* all = Window(reference, 1, 1);
        // Multiples of 900 go through the quarter-turn command and the rest through the turn by
        // any angle. The windows showing one channel below choose in the same way, so like is
        // compared with like.
        ASSERT_EQ(angle % 900 == 0 ? RotateImageQuarterTurns(all, angle) : RotateImageByAngle(all, reference, angle, 1),
                  0);
        // The naive reference knows right angles alone. For the tilted turns the picture turned
        // with all channels shown serves as the reference instead.
        if (angle % 900 == 0) {
            const int16_t code = angle == 900 ? kOrientTurnClockwise
                                              : (angle == -900 ? kOrientTurnAnticlockwise : kOrientHalfTurn);
            ASSERT_EQ(Read(reference->planes[0]), NaivelyOriented(pixels, 7, 5, 3, code)) << angle;
        }
        for (uint16_t view : {0x01, 0x02, 0x04, 0x80}) {
            g_transformReports.clear();
            ImageDescriptorRecord* image = Image(7, 5, 21);
            ImageWindowRecord* window = Window(image, 1, 1);
            // The view is the one difference from the reference: the same seed, size and zoom are
            // used, so any difference in the pixels comes from the channel shown.
            window->viewMask = view;
            EXPECT_EQ(angle % 900 == 0 ? RotateImageQuarterTurns(window, angle)
                                       : RotateImageByAngle(window, image, angle, 1),
                      0)
                << angle << " view " << view;
            EXPECT_TRUE(g_transformReports.empty()) << angle << " view " << view;
            EXPECT_EQ(image->changed, 1);
            ASSERT_EQ(image->width, reference->width) << angle << " view " << view;
            ASSERT_EQ(image->height, reference->height) << angle << " view " << view;
            EXPECT_EQ(Read(image->planes[0]), Read(reference->planes[0])) << angle << " view " << view;
            // The mask is compared as well because a tilted turn leaves corners of the new plane
            // that the picture does not cover.
            EXPECT_EQ(Read(image->planes[0], true), Read(reference->planes[0], true)) << angle << " view " << view;
            ShortRect area;
            ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
            EXPECT_EQ(image->width, 7);
            EXPECT_EQ(Read(image->planes[0]), pixels) << angle << " view " << view;
        }
    }
}

// A selection turned while one channel is shown is lifted as that channel
// alone, at any angle: the floating plane holds the channel as the same turn
// of every channel gives it, with the same mask.
TEST_F(ImageTransformsTest, ASelectionOfOneShownChannelTurnsByAnyAngle)
{
    InstallTiledTransform();
    const ShortRect selection(3, 2, 12, 9);
    // 900 goes through the turn by any angle here, so that way in is checked at a right angle too.
    for (int16_t angle : {450, -450, 900}) {
        ImageDescriptorRecord* reference = Image(20, 16, 22);
        SelectBaseRect(reference, selection);
        ASSERT_EQ(RotateImageByAngle(Window(reference, 1, 1), reference, angle, 1), 0) << angle;
        ASSERT_EQ(reference->currentPlane, 2);
        const ImagePlaneDescriptor& all = reference->planes[1];
        const std::vector<uint8_t> allPixels = Read(all);
        const std::vector<uint8_t> allMask = Read(all, true);
        for (int channel = 0; channel < 3; ++channel) {
            g_transformReports.clear();
            ImageDescriptorRecord* image = Image(20, 16, 22);
            SelectBaseRect(image, selection);
            ImageWindowRecord* window = Window(image, 1, 1);
            // Channels 0, 1 and 2 give the view bits 0x01, 0x02 and 0x04.
            window->viewMask = static_cast<uint16_t>(1 << channel);
            EXPECT_EQ(RotateImageByAngle(window, image, angle, 1), 0) << angle << " channel " << channel;
            EXPECT_TRUE(g_transformReports.empty()) << angle << " channel " << channel;
            ASSERT_EQ(image->currentPlane, 2) << angle << " channel " << channel;
            EXPECT_EQ(image->changed, 1);
            const ImagePlaneDescriptor& floating = image->planes[1];
            // The lifted plane has one byte a pixel, while the reference plane has three. The
            // comparisons below depend on this.
            ASSERT_EQ(floating.depth, 8);
            ASSERT_EQ(floating.width, all.width);
            ASSERT_EQ(floating.height, all.height);
            const std::vector<uint8_t> mask = Read(floating, true);
            EXPECT_EQ(mask, allMask) << angle << " channel " << channel;
            const std::vector<uint8_t> pixels = Read(floating);
            int covered = 0;
            for (size_t at = 0; at < mask.size(); ++at) {
                if (mask[at] == 0)
                    continue;
                ++covered;
                // The same position is at in the grey plane and at * 3 + channel in the reference:
                // pixel 10 of channel 2 is compared with byte 32. Pixels outside the mask are
                // passed over, as their values are not part of the selection.
                ASSERT_EQ(pixels[at], allPixels[at * 3 + channel]) << angle << " channel " << channel << " at " << at;
            }
            // The selection has 63 pixels, and a tilted turn may lose a few at the edges. Without
            // this bound an empty mask would skip every comparison and let the test pass.
            EXPECT_GE(covered, 50) << angle; // most of the 9 x 7 selection
        }
    }
}

// A selection lifted while one channel is shown turns again as a whole: its
// mask turns with its channel, as with every channel shown.
TEST_F(ImageTransformsTest, ASelectionOfOneShownChannelTurnedAgainKeepsItsMask)
{
    InstallTiledTransform();
    const ShortRect selection(3, 2, 20, 12);
    // Chooses between the two commands as the whole-picture test does, so the first and second
    // turns of a case take the same way.
    auto turn = [](ImageWindowRecord* window, int16_t angle) {
        return angle % 900 == 0 ? RotateImageQuarterTurns(window, angle)
                                : RotateImageByAngle(window, window->image, angle, 1);
    };
    for (int16_t angle : {900, 1800, 450}) {
        ImageDescriptorRecord* reference = Image(30, 20, 23);
        SelectBaseRect(reference, selection);
        ImageWindowRecord* all = Window(reference, 1, 1);
        ASSERT_EQ(turn(all, angle), 0);
        // The reference is turned twice as well: 900 makes a half turn in all, 1800 a full one and
        // 450 a quarter reached through two tilted steps. The tilted steps may each alter pixels,
        // so a single turn by the sum would not do as a reference.
        ASSERT_EQ(turn(all, angle), 0);
        const std::vector<uint8_t> allPixels = Read(reference->planes[1]);
        const std::vector<uint8_t> allMask = Read(reference->planes[1], true);
        for (int channel = 0; channel < 3; ++channel) {
            g_transformReports.clear();
            ImageDescriptorRecord* image = Image(30, 20, 23);
            SelectBaseRect(image, selection);
            ImageWindowRecord* window = Window(image, 1, 1);
            window->viewMask = static_cast<uint16_t>(1 << channel);
            ASSERT_EQ(turn(window, angle), 0) << angle << " channel " << channel;
            // Copied before the second turn, which replaces the contents of the floating plane.
            // The undo check at the end needs the state between the two turns.
            const std::vector<uint8_t> once = Read(image->planes[1]);
            const std::vector<uint8_t> onceMask = Read(image->planes[1], true);
            EXPECT_EQ(turn(window, angle), 0) << angle << " channel " << channel;
            EXPECT_TRUE(g_transformReports.empty()) << angle << " channel " << channel;
            ASSERT_EQ(image->currentPlane, 2);
            const ImagePlaneDescriptor& floating = image->planes[1];
            ASSERT_EQ(floating.depth, 8);
            ASSERT_EQ(floating.width, reference->planes[1].width);
            ASSERT_EQ(floating.height, reference->planes[1].height);
            const std::vector<uint8_t> mask = Read(floating, true);
            EXPECT_EQ(mask, allMask) << angle << " channel " << channel;
            const std::vector<uint8_t> pixels = Read(floating);
            // The loop is bounded by both masks because the comparison above is not fatal: if the
            // sizes differed, the test would go on and could read past the end of the reference.
            for (size_t at = 0; at < mask.size() && at < allMask.size(); ++at) {
                if (mask[at] == 0)
                    continue;
                ASSERT_EQ(pixels[at], allPixels[at * 3 + channel]) << angle << " channel " << channel << " at " << at;
            }
            // Undo goes back to the selection as the first turn left it.
            ShortRect area;
            ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
            // The undo goes back one turn and not to the time before the lift, so the floating
            // plane is still the current one.
            ASSERT_EQ(image->currentPlane, 2);
            EXPECT_EQ(Read(image->planes[1]), once);
            EXPECT_EQ(Read(image->planes[1], true), onceMask);
        }
    }
}

} // namespace
