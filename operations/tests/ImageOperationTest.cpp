/*
 * Runs small tiled operations over noise images and compares the pixels, returned status, failure
 * reports and message boxes with what the walk should leave behind. Tests usually read the plane
 * first, hand it to RunOnPlane, and recompute the expected bytes from that first reading. The
 * operation classes below stand in for real filters: they record the tiles they are handed, mark
 * bytes predictably, or fail on purpose. Escape reaches a run through the thread's message queue
 * and a clock moved by hand. Two function-local static lists collect what plain callbacks see, so
 * they are cleared before use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <vector>

#include "imaging/image/ImagePlanes.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "operations/CallbackTileOperation.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/ColorReplaceOperation.h"
#include "operations/tests/OperationRunTestSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/ProgressWindow.h"
#include "services/RuntimeRandom.h"
#include "services/Status.h"

namespace {

using operation_test::OperationRunTest;
using operation_test::Reports;

// A tiled operation that keeps what each tile was handed and adds the
// tile's channel bits to every byte, so that each channel pass leaves its
// own mark. The first tile of every walk draws three runtime random numbers.
class RecordingTiles : public TiledOperation {
public:
    // With the dialog flag left set, RunOnPlane would show the placeholder box and return 1 before
    // a single tile is walked.
    RecordingTiles() { flags = static_cast<uint16_t>(flags & ~kOperationHasDialog); }
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*) override
    {
        // Recorded before anything can fail, so tiles.size() also counts a tile that then answers
        // with an error.
        tiles.push_back(tile);
        masks.push_back(destRegion.channelMask);
        // workRect is the area of the current walk. When channels go one at a time it follows the
        // band, so a picture of two bands and three channels matches here six times. The braces
        // make the three calls run from left to right, so the numbers are kept in the order they
        // were drawn.
        if (tile.left == workRect.left && tile.top == workRect.top)
            draws.push_back({RuntimeRand(), RuntimeRand(), RuntimeRand()});
        // A tile is packed without row padding, one byte per channel bit in the mask: 64 x 64
        // pixels with mask 0x07 are 12288 bytes.
        const size_t bytes = static_cast<size_t>(tile.right - tile.left) * (tile.bottom - tile.top) *
                             std::popcount(static_cast<unsigned>(destRegion.channelMask));
        // Mask 0x01 adds 1, 0x04 adds 4 and 0x07 adds 7 to its bytes. Sums past 255 wrap, and the
        // tests cast their expected values to a byte in the same way.
        for (size_t i = 0; i < bytes; ++i)
            destination[i] = static_cast<uint8_t>(destination[i] + (destRegion.channelMask & 0x0F));
        // An empty std::function throws when called, hence the check. The number passed includes
        // the current tile, so the second tile sees 2.
        if (onTile)
            onTile(tiles.size());
        // Returned after the bytes were changed, so a test with a failing answer can tell whether
        // a failed tile's buffer still reaches the image.
        return answer;
    }
    std::vector<ShortRect> tiles;
    // Runs parallel to tiles: masks[k] is the channel mask in force when tiles[k] was handed over.
    std::vector<uint8_t> masks;
    std::vector<std::array<int, 3>> draws;
    std::function<void(size_t)> onTile;
    int16_t answer = 0;
};

bool SameRect(const ShortRect& a, const ShortRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The progress callback is a lambda without captures, so it reaches its list through this
// function. The list outlives a single test and has to be cleared before it is used.
std::vector<int16_t>& ProgressSeen()
{
    static std::vector<int16_t> seen;
    return seen;
}

class ImageOperationTest : public OperationRunTest {};

TEST_F(ImageOperationTest, ASelectionOfSixtyFiveSquareIsWalkedAsFourTilesInOrder)
{
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 80, 80, 1);
    ImagePlaneDescriptor& plane = image->planes[0];
    // RunOnPlane gets no rectangle below, so the plane's own selection bounds the walk. Right and
    // bottom are exclusive: columns and rows 5 to 69 are selected, 65 of each.
    plane.selection = ShortRect(5, 5, 70, 70);
    const std::vector<uint8_t> before = ReadPlanePixels(plane);
    RecordingTiles walk;
    ASSERT_EQ(walk.RunOnPlane(&plane, nullptr), 0);
    // Tiles are counted from the corner of the selection, not from multiples of 64 in the plane.
    // Sixty-five columns split into 5..69 and a one-pixel rest 69..70, rows likewise, and a row of
    // tiles is finished before the next begins.
    const ShortRect expected[] = {{5, 5, 69, 69}, {69, 5, 70, 69}, {5, 69, 69, 70}, {69, 69, 70, 70}};
    ASSERT_EQ(walk.tiles.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(SameRect(walk.tiles[i], expected[i])) << "tile " << i;
    const std::vector<uint8_t> after = ReadPlanePixels(plane);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const size_t at = static_cast<size_t>(y) * 80 + x;
            const bool inside = x >= 5 && x < 70 && y >= 5 && y < 70;
            ASSERT_EQ(after[at], static_cast<uint8_t>(before[at] + (inside ? 1 : 0))) << x << ", " << y;
        }
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(boxes_.empty());
}

// Colour planes without all channels at once go band by band, one pass per
// channel; each pass starts the runtime's random numbers at seed 1, and the
// progress counts exactly the passes made.
TEST_F(ImageOperationTest, ColourPlanesGoOneChannelAtATimeWithTheSameRandomNumbersEachPass)
{
    // passes lists the channel masks in the order the walk should use them; its length also gives
    // the expected progress and the number of channels that change.
    struct Case {
        int depth, type;
        std::vector<uint8_t> passes;
    };
    const Case cases[] = {
        {24, kImageTypeRgb, {0x01, 0x02, 0x04}},
        {32, kImageTypeFourChannel, {0x01, 0x02, 0x04, 0x08}},
        // Five- and six-type planes of 32 bits get three passes; their
        // progress counts three as well.
        {32, 5, {0x01, 0x02, 0x04}},
    };
    ProgressSeen().clear();
    // Keeps the values handed to the progress callback, so that the highest can be checked after
    // each case.
    SetProgressCallback([](int16_t value) { ProgressSeen().push_back(value); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ProgressSeen().clear();
        ImageDescriptorRecord* image = NoiseImage(c.depth, c.type, 70, 70, 2);
        const ImagePlaneDescriptor& plane = image->planes[0];
        const std::vector<uint8_t> before = ReadPlanePixels(plane);
        RecordingTiles walk;
        // A seed other than 1, so that the numbers expected below can only come from the operation
        // seeding again and not from the state left here.
        RuntimeSrand(777);
        ASSERT_EQ(walk.RunOnPlane(&plane, nullptr), 0);
        // Progress counts rows once per pass: 70 rows make 210 for three passes and 280 for four.
        EXPECT_EQ(walk.progressTotal, static_cast<int32_t>(c.passes.size()) * 70);
        EXPECT_EQ(walk.progressDone, walk.progressTotal);
        // Two bands (64 rows, then 6), each with two tiles a pass.
        ASSERT_EQ(walk.tiles.size(), 2 * c.passes.size() * 2);
        // Follows the recorded order: band outermost, then channel, then column. With three passes
        // k = 5 is the right-hand tile of the first band under mask 0x04, and k = 6 begins the
        // second band with mask 0x01 again.
        size_t k = 0;
        for (int band = 0; band < 2; ++band)
            for (uint8_t pass : c.passes)
                for (int column = 0; column < 2; ++column, ++k) {
                    EXPECT_EQ(walk.masks[k], pass);
                    EXPECT_EQ(walk.tiles[k].top, band == 0 ? 0 : 64);
                    EXPECT_EQ(walk.tiles[k].left, column == 0 ? 0 : 64);
                }
        ASSERT_EQ(walk.draws.size(), 2 * c.passes.size());
        // The first three values the Microsoft C runtime's rand gives after srand(1). A pass that
        // carried on from the one before would draw others.
        for (const auto& drawn : walk.draws)
            EXPECT_EQ(drawn, (std::array<int, 3>{41, 18467, 6334}));
        const std::vector<uint8_t> after = ReadPlanePixels(plane);
        const int channels = c.depth / 8;
        for (size_t i = 0; i < after.size(); ++i) {
            const int channel = static_cast<int>(i % channels);
            // Channel n was walked with mask 1 << n and so gained that much: 1, 2, 4 and 8. The
            // type 5 plane has three passes, so the fourth byte of its pixels must stay as it was.
            const int added = channel < static_cast<int>(c.passes.size()) ? (1 << channel) : 0;
            ASSERT_EQ(after[i], static_cast<uint8_t>(before[i] + added)) << i;
        }
        // The last row of the last pass reports 100 %, never more.
        ASSERT_FALSE(ProgressSeen().empty());
        EXPECT_EQ(*std::max_element(ProgressSeen().begin(), ProgressSeen().end()), 100);
    }
    // The callback is set through a free function and not on an operation, so it is taken out
    // again here.
    SetProgressCallback(nullptr);
}

TEST_F(ImageOperationTest, CancelEndsQuietlyKeepingTheTilesDoneAndTheirUndoVersion)
{
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 200, 150, 3);
    ImagePlaneDescriptor& plane = image->planes[0];
    const std::vector<uint8_t> before = ReadPlanePixels(plane);
    RecordingTiles walk;
    // RunOnPlane is handed only a plane; the image whose undo versions are checked at the end is
    // named here.
    walk.destImage = image;
    // Escape during the first row of tiles: the update after the row sees it.
    walk.onTile = [](size_t n) {
        if (n == 2) {
            // The key goes into this thread's own message queue. Moving the clock on by the poll
            // interval makes the next look for Escape due without any real waiting.
            PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
            vl::platform::AdvanceClock(kProgressEscapePollMs);
        }
    };
    EXPECT_EQ(walk.RunOnPlane(&image->planes[0], nullptr), kStatusAlreadyReported);
    EXPECT_EQ(walk.lastStatus, kStatusAlreadyReported);
    // 200 columns give tiles of 64, 64, 64 and 8. Escape arrives during the second, yet the third
    // and fourth still run because the key is noticed only once the row is complete.
    EXPECT_EQ(walk.tiles.size(), 4u); // the first row of tiles
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(boxes_.empty());
    const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const size_t at = static_cast<size_t>(y) * 200 + x;
            // The first band of 64 rows was finished and written and keeps its change; the 86 rows
            // below were not reached.
            ASSERT_EQ(after[at], static_cast<uint8_t>(before[at] + (y < 64 ? 1 : 0))) << x << ", " << y;
        }
    ASSERT_TRUE(CanUndo(image));
    ShortRect area;
    // Stepping to the older version must give back the untouched picture, which shows that a
    // cancelled run leaves its partial result as something the user can undo.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

TEST_F(ImageOperationTest, WithoutWriteBackTheImageStaysAsItWas)
{
    ImageDescriptorRecord* image = NoiseImage(24, kImageTypeRgb, 90, 70, 4);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    RecordingTiles walk;
    walk.flags |= kOperationNoWriteBack | kOperationAllChannelsAtOnce;
    ASSERT_EQ(walk.RunOnPlane(&image->planes[0], nullptr), 0);
    // 90 x 70 splits into 64 + 26 columns and 64 + 6 rows. With all channels in one pass that is
    // four tiles; one channel at a time would make twelve.
    EXPECT_EQ(walk.tiles.size(), 4u);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

// An execution answering 2 is taken back at once, without a word.
class TakenBack : public RecordingTiles {
public:
    // Walks the tiles first, so that there are changed pixels to take back. A walk that failed
    // keeps its own status, and 2 replaces only success.
    int16_t ExecuteMode0() override
    {
        const int16_t status = WalkTiles();
        return status == 0 ? 2 : status;
    }
};

TEST_F(ImageOperationTest, AnExecutionAnsweringTwoSwitchesTheUndoVersionBack)
{
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 100, 100, 5);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    TakenBack walk;
    walk.destImage = image;
    EXPECT_EQ(walk.RunOnPlane(&image->planes[0], nullptr), 2);
    // Makes sure the tiles did run; otherwise an unchanged image would prove nothing about taking
    // the version back.
    EXPECT_FALSE(walk.tiles.empty());
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_TRUE(Reports().empty());
    // The half-done version is gone: Redo cannot bring it back, and Undo
    // offers nothing the run made.
    EXPECT_FALSE(CanRedo(image));
    EXPECT_FALSE(CanUndo(image));
}

// A failing tile stops the walk with its status, reported once as -7001;
// a failed read fails its tile before anything is computed from it.
class UnreadableTiles : public RecordingTiles {
public:
    // The mask is changed after the base class has prepared successfully, so the failure comes
    // from reading a tile and not from the preparation. A failed preparation passes through
    // unchanged.
    int16_t Prepare() override
    {
        const int16_t status = RecordingTiles::Prepare();
        // A channel the plane does not have: every destination read fails.
        if (status == 0)
            destRegion.channelMask = 0x08;
        return status;
    }
};

TEST_F(ImageOperationTest, AFailedTileIsReportedOnceWithItsStatusAndAFailedReadIsNeverWritten)
{
    ImageDescriptorRecord* image = NoiseImage(24, kImageTypeRgb, 100, 100, 6);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    {
        RecordingTiles failing;
        failing.flags |= kOperationAllChannelsAtOnce;
        failing.answer = -5;
        EXPECT_EQ(failing.RunOnPlane(&image->planes[0], nullptr), -5);
        // 100 x 100 pixels would make four tiles; the walk stops after the first one answers -5.
        EXPECT_EQ(failing.tiles.size(), 1u);
        EXPECT_EQ(failing.lastStatus, -5);
    }
    {
        UnreadableTiles unreadable;
        // A channel by channel walk puts its own mask into destRegion for each pass, which would
        // replace the 0x08 set in Prepare. One pass over all channels keeps it.
        unreadable.flags |= kOperationAllChannelsAtOnce;
        EXPECT_EQ(unreadable.RunOnPlane(&image->planes[0], nullptr), kOperationTileFailed);
        // ApplyToTile records a tile as its first step, so an empty list means it was not called
        // after the failed read.
        EXPECT_TRUE(unreadable.tiles.empty());
    }
    // Each pair is the general code followed by the status that stopped the walk, one pair per run
    // in the order the runs were made.
    const std::vector<std::pair<int16_t, int16_t>> expected{{kStatusOutOfMemory, -5},
                                                            {kStatusOutOfMemory, kOperationTileFailed}};
    EXPECT_EQ(Reports(), expected);
    EXPECT_TRUE(boxes_.empty());
    // The tile that answered -5 had already changed its buffer, so equality here shows that a
    // failed tile is not written back.
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

// Without a seam the report is the one status box, its detail at the end;
// a cancelled walk (detail -12345) shows none.
TEST_F(ImageOperationTest, TheFailureBoxShowsOnceWithTheDetailAndNeverForACancel)
{
    // Takes out the handler that fills Reports(), so the failure comes up as a message box, which
    // the fixture keeps in boxes_.
    SetReportErrorCodeHandler(nullptr);
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 100, 100, 11);
    RecordingTiles failing;
    failing.answer = -5;
    EXPECT_EQ(failing.RunOnPlane(&image->planes[0], nullptr), -5);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("(-5)"), std::string::npos) << boxes_[0];

    RecordingTiles cancelled;
    cancelled.onTile = [](size_t) {
        PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
        vl::platform::AdvanceClock(kProgressEscapePollMs);
    };
    EXPECT_EQ(cancelled.RunOnPlane(&image->planes[0], nullptr), kStatusAlreadyReported);
    // Still the one box from the failed run above: the cancelled run added none.
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(ImageOperationTest, AClassWithoutItsOwnDialogSaysSoAndRunsOnlyWithoutIt)
{
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 40, 40, 7);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    RecordingTiles walk;
    // Puts back the flag the constructor cleared. RecordingTiles brings no dialog of its own, so
    // the run meets the base class's placeholder.
    walk.flags |= kOperationHasDialog;
    ASSERT_TRUE(walk.flags & kOperationShowDialogNow);
    EXPECT_EQ(walk.RunOnPlane(&image->planes[0], nullptr), 1);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Dialog Goes Here"});
    EXPECT_TRUE(walk.tiles.empty());
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);

    // Without the dialog it runs, and the next run asks again.
    EXPECT_TRUE(walk.SetShowDialog(false));
    EXPECT_EQ(walk.RunOnPlane(&image->planes[0], nullptr), 0);
    EXPECT_FALSE(walk.tiles.empty());
    EXPECT_TRUE(walk.flags & kOperationShowDialogNow);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(walk.flags & kOperationCancelled, 0);
}

// The colour replace of the Image menu hands its tolerance as a block and
// so never meets the placeholder box; without a block it asks.
TEST_F(ImageOperationTest, AParameterBlockRunsTheColourReplaceWithoutTheDialog)
{
    ImageDescriptorRecord* image = NoiseImage(24, kImageTypeRgb, 30, 30, 12);
    ColorReplaceOperation replace;
    // The parameter block is a single 16-bit tolerance, passed by address.
    const int16_t tolerance = 32;
    replace.SetParameters(&tolerance);
    EXPECT_EQ(replace.Tolerance(), 32);
    EXPECT_EQ(replace.RunOnPlane(&image->planes[0], nullptr), 0);
    EXPECT_TRUE(boxes_.empty());
    // Passing null takes the block away, so the same object asks again: the run returns 1 and
    // shows the text of this class instead of the general placeholder.
    replace.SetParameters(nullptr);
    EXPECT_EQ(replace.RunOnPlane(&image->planes[0], nullptr), 1);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Color Replace Dialog Goes Here"});
}

// Reads the source through a tile reaching past the plane's edges.
class EdgeReader : public ImageOperation {
public:
    // The source is read into a buffer of its own, and neither a dialog nor a destination read
    // gets in the way. Mode 0 leads the run to ExecuteMode0 below.
    EdgeReader()
    {
        flags = static_cast<uint16_t>((flags | kOperationSeparateSource) &
                                      ~(kOperationHasDialog | kOperationReadDestination));
        executeMode = 0;
    }
    // Both rectangles are set before the base class prepares, so it works with the source tile
    // under test. The destination is a single pixel at the corner of destRect, inside the plane,
    // which leaves the source as the only region reaching past an edge.
    int16_t Prepare() override
    {
        sourceRegion.rect = wanted;
        destRegion.rect = ShortRect(destRect.left, destRect.top, static_cast<int16_t>(destRect.left + 1),
                                    static_cast<int16_t>(destRect.top + 1));
        return ImageOperation::Prepare();
    }
    // Reads one source tile instead of walking the plane, then copies it out so the test can look
    // at it after the run. On a failed read the status goes into lastStatus as well as back to the
    // caller, and got stays empty.
    int16_t ExecuteMode0() override
    {
        sourceRegion.rect = wanted;
        if (const int16_t status = ReadRegions(); status != 0) {
            lastStatus = status;
            return status;
        }
        const size_t bytes =
            static_cast<size_t>(wanted.right - wanted.left) * (wanted.bottom - wanted.top) * bytesPerPixel;
        got.assign(sourcePixels, sourcePixels + bytes);
        return 0;
    }
    // In plane coordinates with right and bottom exclusive; negative values and values past the
    // plane's size are meant.
    ShortRect wanted;
    // Has to match the flags set on the reader: the number of colour channels, plus one when the
    // mask byte is included. It decides how much of the source buffer is copied.
    int bytesPerPixel = 1;
    std::vector<uint8_t> got;
};

TEST_F(ImageOperationTest, SourceTilesPastAnyEdgeRepeatTheNearestPixels)
{
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 10, 8, 8);
    const ImagePlaneDescriptor& plane = image->planes[0];
    const std::vector<uint8_t> pixels = ReadPlanePixels(plane);
    const ShortRect cases[] = {
        {2, 2, 6, 5},     // inside
        {-3, -2, 4, 3},   // past the left and top
        {7, 5, 13, 11},   // past the right and bottom
        {-2, -3, 12, 11}, // past all four
        {-4, 3, -1, 6},   // wholly left of the plane: nothing to repeat
    };
    for (const ShortRect& wanted : cases) {
        SCOPED_TRACE(::testing::Message() << wanted.left << ", " << wanted.top << ", " << wanted.right << ", "
                                          << wanted.bottom);
        EdgeReader reader;
        reader.wanted = wanted;
        const int16_t status = reader.RunOnPlane(&plane, nullptr);
        // Picks out the one case that shares no column with the plane. It must fail instead of
        // inventing pixels, and it leaves nothing in got to compare.
        if (wanted.right <= 0) {
            EXPECT_EQ(status, kOperationTileFailed);
            continue;
        }
        ASSERT_EQ(status, 0);
        const int width = wanted.right - wanted.left;
        for (int y = wanted.top; y < wanted.bottom; ++y)
            for (int x = wanted.left; x < wanted.right; ++x) {
                // The plane is 10 x 8, so the nearest pixel lies in columns 0 to 9 and rows 0 to
                // 7. For the tile {7, 5, 13, 11} the corner (12, 10) is byte 5 * 6 + 5 = 35 of the
                // buffer and must equal pixel (9, 7), byte 79 of the plane.
                const int sx = std::clamp(x, 0, 9), sy = std::clamp(y, 0, 7);
                ASSERT_EQ(reader.got[static_cast<size_t>(y - wanted.top) * width + (x - wanted.left)],
                          pixels[static_cast<size_t>(sy) * 10 + sx])
                    << x << ", " << y;
            }
    }
    // Drops whatever the failing case reported; this test judges by status and pixels.
    Reports().clear();
}

// The same spreading for pixels of several bytes: all colour channels at
// once, with and without the selection-mask byte, and four channels.
TEST_F(ImageOperationTest, SourceTilesPastTheEdgesRepeatWholePixelsOfEveryKind)
{
    const struct {
        int depth, type;
        bool maskByte;
        uint8_t colours;
    } kinds[] = {{24, kImageTypeRgb, false, 0x07},
                 {24, kImageTypeRgb, true, 0x07},
                 {32, kImageTypeFourChannel, false, 0x0F},
                 {32, kImageTypeFourChannel, true, 0x0F}};
    // Unlike the grey cases above, these all overlap the plane, so each run must succeed. The last
    // one is two columns wide, has just column 9 inside, and reaches past top and bottom at once.
    const ShortRect cases[] = {{-3, -2, 4, 3}, {7, 5, 13, 11}, {-2, -3, 12, 11}, {9, -1, 11, 9}};
    for (const auto& kind : kinds) {
        ImageDescriptorRecord* image = NoiseImage(kind.depth, kind.type, 10, 8, 21);
        const ImagePlaneDescriptor& plane = image->planes[0];
        const std::vector<uint8_t> pixels = ReadPlanePixels(plane, kind.colours);
        const int colours = std::popcount(static_cast<unsigned>(kind.colours));
        // The mask byte is one more byte in front of the colours: RGB takes 3 bytes without it and
        // 4 with it, four channels take 4 and 5.
        const int stride = colours + (kind.maskByte ? 1 : 0);
        for (const ShortRect& wanted : cases) {
            SCOPED_TRACE(::testing::Message() << kind.depth << (kind.maskByte ? " with mask: " : ": ") << wanted.left
                                              << ", " << wanted.top << ", " << wanted.right << ", "
                                              << wanted.bottom);
            EdgeReader reader;
            reader.flags |= kOperationAllChannelsAtOnce;
            if (kind.maskByte)
                reader.flags |= kOperationWithMaskChannel;
            reader.wanted = wanted;
            reader.bytesPerPixel = stride;
            ASSERT_EQ(reader.RunOnPlane(&plane, nullptr), 0);
            const int width = wanted.right - wanted.left;
            for (int y = wanted.top; y < wanted.bottom; ++y)
                for (int x = wanted.left; x < wanted.right; ++x) {
                    const int sx = std::clamp(x, 0, 9), sy = std::clamp(y, 0, 7);
                    // For RGB with the mask byte and the tile {-3, -2, 4, 3}, pixel (0, 0) starts
                    // at (2 * 7 + 3) * 4 = 68. Byte 68 is the mask, which is not compared, and 69
                    // to 71 must equal the first three bytes of the plane.
                    const size_t at = (static_cast<size_t>(y - wanted.top) * width + (x - wanted.left)) * stride;
                    for (int c = 0; c < colours; ++c)
                        ASSERT_EQ(reader.got[at + (kind.maskByte ? 1 : 0) + c],
                                  pixels[(static_cast<size_t>(sy) * 10 + sx) * colours + c])
                            << x << ", " << y << " channel " << c;
                }
        }
    }
    Reports().clear();
}

// Each byte becomes a function of its value, its place in the picture and
// its channel, so that a tile put back in the wrong place, a channel read
// for another or a pixel missed shows.
class PlaceMarkingTiles : public TiledOperation {
public:
    PlaceMarkingTiles() { flags = static_cast<uint16_t>(flags & ~kOperationHasDialog); }
    // x and y are places in the plane, not in the tile, so the result does not depend on how the
    // picture is cut up. Value 10 at x = 2, y = 1 in channel 0 under mask 0x01 becomes 30 + 14 +
    // 13 + 31 = 88. The mask is part of the sum, so results are comparable only between runs that
    // handle channels the same way.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*) override
    {
        const uint8_t mask = destRegion.channelMask;
        const int channels = std::popcount(static_cast<unsigned>(mask & 0x0F)) + ((mask & 0x80) ? 1 : 0);
        // Moves on in the innermost loop header, so it also steps over a mask byte that is left
        // unchanged.
        uint8_t* p = destination;
        for (int y = tile.top; y < tile.bottom; ++y)
            for (int x = tile.left; x < tile.right; ++x)
                for (int c = 0; c < channels; ++c, ++p)
                    if (c > 0 || !(mask & 0x80)) // the mask byte comes first and stays
                        *p = static_cast<uint8_t>(*p * 3 + x * 7 + y * 13 + (mask & 0x0F) * 31 + c * 5);
        return 0;
    }
};

// Pictures whose sides are no multiple of the tile: the tiled walk gives
// the pixels one tile over the whole picture gives.
TEST_F(ImageOperationTest, TiledResultsEqualOnePassOnSidesThatAreNoMultipleOfTheTile)
{
    // The sizes leave thin rests: 65 is 64 + 1, 130 is 64 + 64 + 2, and 97 with tiles of 33 is 33
    // + 33 + 31. Pictures one pixel wide or high test a walk in a single direction.
    const struct {
        int depth, type, width, height, tile;
        bool allChannels;
    } cases[] = {{8, kImageTypeGrey, 1, 130, 64, false},  {8, kImageTypeGrey, 130, 1, 64, false},
                 {8, kImageTypeGrey, 65, 65, 64, false},  {24, kImageTypeRgb, 65, 65, 64, false},
                 {24, kImageTypeRgb, 65, 65, 64, true},   {24, kImageTypeRgb, 1, 97, 64, false},
                 {32, kImageTypeFourChannel, 33, 33, 32, false}, {32, kImageTypeFourChannel, 33, 33, 32, true},
                 {32, kImageTypeFourChannel, 97, 1, 33, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << " bits " << c.width << " x " << c.height << " tile "
                                          << c.tile << (c.allChannels ? " all channels" : ""));
        const uint8_t colours = c.depth == 32 ? 0x0F : (c.depth == 24 ? 0x07 : 0x01);
        // The same size and seed must give two equal pictures, one for each way of walking; the
        // check below confirms it before either is changed.
        ImageDescriptorRecord* tiled = NoiseImage(c.depth, c.type, c.width, c.height, 5);
        ImageDescriptorRecord* whole = NoiseImage(c.depth, c.type, c.width, c.height, 5);
        ASSERT_EQ(ReadPlanePixels(tiled->planes[0], colours), ReadPlanePixels(whole->planes[0], colours));
        PlaceMarkingTiles inTiles, inOne;
        for (PlaceMarkingTiles* op : {&inTiles, &inOne})
            if (c.allChannels)
                op->flags |= kOperationAllChannelsAtOnce;
        inTiles.tileSize = static_cast<int16_t>(c.tile);
        // A tile as large as the longer side covers the whole picture at once and serves as the
        // reference.
        inOne.tileSize = static_cast<int16_t>(std::max(c.width, c.height));
        ASSERT_EQ(inTiles.RunOnPlane(&tiled->planes[0], nullptr), 0);
        ASSERT_EQ(inOne.RunOnPlane(&whole->planes[0], nullptr), 0);
        EXPECT_EQ(ReadPlanePixels(tiled->planes[0], colours), ReadPlanePixels(whole->planes[0], colours));
    }
    // A partly selected picture written through its mask, with the mask
    // byte handed to the tiles: the same whether in tiles or in one.
    for (const bool allChannels : {false, true}) {
        SCOPED_TRACE(allChannels ? "masked, all channels" : "masked");
        ImageDescriptorRecord* images[2] = {NoiseImage(32, kImageTypeFourChannel, 65, 66, 9),
                                            NoiseImage(32, kImageTypeFourChannel, 65, 66, 9)};
        std::vector<uint8_t> mask(65 * 66);
        // Runs through many strengths of selection, beginning 0, 37, 74. Index 0 gives 0, which
        // leaves the first pixel unselected for the check further down.
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = static_cast<uint8_t>((i * 37) % 256);
        for (ImageDescriptorRecord* image : images) {
            // The put below names no image and goes to the one selected here, so the order
            // matters. Its last two arguments are 66 rows and then 65 columns, height before
            // width.
            ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
            ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, 66, 65), 0);
        }
        PlaceMarkingTiles inTiles, inOne;
        for (PlaceMarkingTiles* op : {&inTiles, &inOne}) {
            op->flags |= kOperationMaskedWrite | kOperationWithMaskChannel;
            if (allChannels)
                op->flags |= kOperationAllChannelsAtOnce;
        }
        inTiles.tileSize = 32;
        inOne.tileSize = 66;
        const std::vector<uint8_t> before = ReadPlanePixels(images[0]->planes[0], 0x0F);
        ASSERT_EQ(inTiles.RunOnPlane(&images[0]->planes[0], nullptr), 0);
        ASSERT_EQ(inOne.RunOnPlane(&images[1]->planes[0], nullptr), 0);
        const std::vector<uint8_t> after = ReadPlanePixels(images[0]->planes[0], 0x0F);
        EXPECT_EQ(after, ReadPlanePixels(images[1]->planes[0], 0x0F));
        // The unselected first pixel stays; the picture as a whole changes.
        EXPECT_EQ((std::vector<uint8_t>(after.begin(), after.begin() + 4)),
                  (std::vector<uint8_t>(before.begin(), before.begin() + 4)));
        EXPECT_NE(after, before);
    }
    // A rectangle touching the right and bottom edges: the same inside it,
    // and nothing outside it changes.
    for (const bool allChannels : {false, true}) {
        SCOPED_TRACE(allChannels ? "rectangle, all channels" : "rectangle");
        ImageDescriptorRecord* tiled = NoiseImage(32, kImageTypeFourChannel, 70, 67, 8);
        ImageDescriptorRecord* whole = NoiseImage(32, kImageTypeFourChannel, 70, 67, 8);
        const std::vector<uint8_t> before = ReadPlanePixels(tiled->planes[0], 0x0F);
        // 67 columns and 65 rows: tiles of 32 leave a strip 3 wide on the right and 1 high at the
        // bottom, while the tile of 70 covers the rectangle in one.
        const ShortRect rect(3, 2, 70, 67);
        PlaceMarkingTiles inTiles, inOne;
        for (PlaceMarkingTiles* op : {&inTiles, &inOne})
            if (allChannels)
                op->flags |= kOperationAllChannelsAtOnce;
        inTiles.tileSize = 32;
        inOne.tileSize = 70;
        ASSERT_EQ(inTiles.RunOnPlane(&tiled->planes[0], &rect), 0);
        ASSERT_EQ(inOne.RunOnPlane(&whole->planes[0], &rect), 0);
        const std::vector<uint8_t> after = ReadPlanePixels(tiled->planes[0], 0x0F);
        EXPECT_EQ(after, ReadPlanePixels(whole->planes[0], 0x0F));
        // The rectangle ends at the right and bottom edges of the picture, so the outside is just
        // the columns left of it and the rows above it.
        for (int y = 0; y < 67; ++y)
            for (int x = 0; x < 70; ++x)
                if (x < rect.left || y < rect.top) {
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(after[(static_cast<size_t>(y) * 70 + x) * 4 + k],
                                  before[(static_cast<size_t>(y) * 70 + x) * 4 + k])
                            << x << ", " << y;
                }
    }
    Reports().clear();
}

// Region buffers are sized in 32 bits: a tile of 150 x 150 RGB pixels is
// 67500 bytes, past what a 16-bit size could hold.
TEST_F(ImageOperationTest, TilesLargerThanThirtyTwoKilobytesAreWholeAndRight)
{
    ImageDescriptorRecord* image = NoiseImage(24, kImageTypeRgb, 320, 170, 9);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    RecordingTiles walk;
    walk.flags |= kOperationAllChannelsAtOnce;
    walk.tileSize = 150;
    ASSERT_EQ(walk.RunOnPlane(&image->planes[0], nullptr), 0);
    // Columns split into 150 + 150 + 20 and rows into 150 + 20, which makes three by two tiles.
    EXPECT_EQ(walk.tiles.size(), 6u);
    const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);
    // One pass with mask 0x07 adds 7 to each byte. A buffer cut short would show as bytes left
    // unchanged or wrong.
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], static_cast<uint8_t>(before[i] + 7)) << i;
}

// KeepTile is a plain function without an object to store into, so its copies are collected here.
// The list has to be cleared before a pass.
std::vector<std::vector<uint8_t>>& CallbackTiles()
{
    static std::vector<std::vector<uint8_t>> tiles;
    return tiles;
}

// Keeps a copy of the source tile, counting two bytes a pixel: the mask byte and one grey byte.
// The destination is filled with zeros, so that a write back to the image would be noticed.
void KeepTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    const size_t bytes = static_cast<size_t>(tile.right - tile.left) * (tile.bottom - tile.top) * 2;
    CallbackTiles().emplace_back(source, source + bytes);
    std::fill(destination, destination + bytes, 0);
}

// The read-only pass of the automatic fixes: every selected pixel with its
// mask byte first, the image left alone, no dialog and no box.
TEST_F(ImageOperationTest, ACallbackPassSeesMaskBytesAndChangesNothing)
{
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 70, 20, 10);
    const ImagePlaneDescriptor& plane = image->planes[0];
    const std::vector<uint8_t> before = ReadPlanePixels(plane);
    CallbackTiles().clear();
    CallbackTileOperation pass(true, true, KeepTile, false, true, true);
    EXPECT_EQ(pass.flags & kOperationHasDialog, 0);
    // The same plane is passed for both sides, so an unwanted write would land in the picture that
    // is compared with before.
    ASSERT_EQ(pass.RunOnPlanes(&plane, nullptr, &plane, nullptr), 0);
    // 70 columns make one tile of 64 and one of 6, and 20 rows fit in a single row of tiles.
    ASSERT_EQ(CallbackTiles().size(), 2u);
    const std::vector<uint8_t>& first = CallbackTiles()[0];
    ASSERT_EQ(first.size(), 64u * 20u * 2u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) {
            // Tile rows are 64 pixels long, plane rows 70. Pixel (3, 1) has its mask at byte 134
            // and its grey value at 135, which must equal byte 73 of the plane.
            const size_t at = (static_cast<size_t>(y) * 64 + x) * 2;
            // The test sets no selection mask, so each pixel counts as fully selected.
            ASSERT_EQ(first[at], 255);
            ASSERT_EQ(first[at + 1], before[static_cast<size_t>(y) * 70 + x]);
        }
    EXPECT_EQ(ReadPlanePixels(plane), before);
    EXPECT_TRUE(boxes_.empty());
}

} // namespace
