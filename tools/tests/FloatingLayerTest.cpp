// The floating layer against the real tiled memory: compositing rows with
// the blend controls, lifting (copy and cut through the mask), merging
// where the layer lies, placing, and deleting pasted layers; the opacity
// blend is checked against ImageMagick's dissolve.
#include "tools/FloatingLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "model/ReductionPalette.h"
#include "model/SelectionOutline.h"
#include "operations/modes/ColorReduction.h"
#include "platform/testsupport/TempFolder.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Installed for the length of a test so that a refused call can be judged by its return status
// alone; TearDown takes it out again with a null handler.
void FloatLayerIgnoreReport(int16_t, int16_t) {}

// Owns the engine memory, the images and the window records of a test. Helpers that make an image
// push it onto images_ at once, so a test that stops early on a failed assertion still has its
// pixels released in TearDown.
class FloatingLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tiled memory has to be running before an image can be made, and its spill files go
        // into this test's own folder, so two tests never share them.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(FloatLayerIgnoreReport);
        // The blend controls are global state, so a test starts from their defaults whatever ran
        // before it.
        ResetFloatImageControls();
    }
    void TearDown() override
    {
        // The order matters: compositing ends while the images still exist, a layer is discarded
        // before the image that carries it, and the tiled memory goes away after the last of them
        // has given back its tiles.
        EndFloatLayerCompositing();
        for (ImageDescriptorRecord* image : images_) {
            // Called for every image, lifted or not; without a layer the call has nothing to give
            // back and returns 0, as the refused-lift test checks.
            DiscardFloatLayer(image);
            FreeImage(image);
        }
        for (ImageWindowRecord* window : windows_)
            FreeImageWindowRecord(window);
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
        ResetFloatImageControls();
    }

    // An image of the pixels (rows of `width`), every pixel selected.
    ImageDescriptorRecord* Image(int depth, int type, int width, const Bytes& pixels)
    {
        // The height follows from the byte count: 9 bytes at 24 bits and width 3 give 9 / 3 / 3 =
        // 1 row. A depth below 8 would make the divisor zero, so black-and-white images are made
        // through MakeFilledImage directly.
        const int height = static_cast<int>(pixels.size()) / (depth / 8) / width;
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 0);
        images_.push_back(image);
        // Plane number 1 stands for the base, planes[0]; a successful lift moves currentPlane to
        // 2, the layer in planes[1].
        image->currentPlane = 1;
        WritePlanePixels(image->planes[0], pixels);
        // A full mask by default lets a lift take whole pixels; tests that need soft or empty
        // selection overwrite it with SetMask afterwards.
        SetMask(image->planes[0], Bytes(static_cast<size_t>(width) * height, 255));
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        return image;
    }
    // The plane of a new one-row image to fill as a layer, its whole row
    // the layer's rectangle.
    ImagePlaneDescriptor& LayerRow(int depth, int type, int width)
    {
        // The returned reference points into the image record, which stays alive in images_ until
        // TearDown, so a test may keep it across several fills.
        ImageDescriptorRecord* target = MakeFilledImage(depth, type, width, 1, 0);
        images_.push_back(target);
        target->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), 1);
        return target->planes[0];
    }
    // The assertions leave this helper, not the calling test, because they return from the
    // function they stand in; the failure is recorded all the same.
    static void SetMask(const ImagePlaneDescriptor& plane, const Bytes& mask)
    {
        // The transfer that follows names no image: it works on the one selected last, so the mask
        // must be selected immediately before it. The rectangle is given as top, left, bottom,
        // right.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
    }
    // Uses EXPECT rather than ASSERT because a function that returns a value cannot hold a fatal
    // assertion.
    static Bytes Mask(const ImagePlaneDescriptor& plane)
    {
        Bytes mask(static_cast<size_t>(plane.width) * plane.height);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
        return mask;
    }
    // Lifts the rectangle as a copy.
    static void Lift(ImageDescriptorRecord* image, const ShortRect& rect, uint16_t code)
    {
        // The lift takes its rectangle from the base plane's selection, so that has to be set
        // first. The mask inside the rectangle goes along into the layer.
        image->planes[0].selection = rect;
        ASSERT_EQ(LiftFloatLayer(image, code, kFloatSelectionCopy, 0), 0);
        ASSERT_EQ(image->currentPlane, 2);
    }
    // Destination rows under the layer composited in the view.
    static Bytes Composite(ImageDescriptorRecord* image, uint8_t view, Bytes rows)
    {
        // The rows are taken by value, so the caller's destination stays as it was and the blended
        // copy comes back.
        const ImagePlaneDescriptor& layer = image->planes[1];
        // The layer's rectangle in image coordinates: an origin of (1, 0) with a 2 x 1 layer gives
        // left 1, top 0, right 3, bottom 1. The rows passed in must cover exactly this area.
        const ShortRect at(layer.origin.x, layer.origin.y, static_cast<int16_t>(layer.origin.x + layer.width),
                           static_cast<int16_t>(layer.origin.y + layer.height));
        // Rows are composited between a begin and an end call; the view given here decides which
        // channels the rows carry and whether the layer shows in them.
        EXPECT_EQ(BeginFloatLayerCompositing(image, view), 0);
        EXPECT_EQ(CompositeFloatLayerRows(rows.data(), layer.width, image, at, 0), 0);
        EndFloatLayerCompositing();
        return rows;
    }

    // Members are destroyed in reverse order, so the folder outlives the memory that spills into
    // it, even if TearDown has not reset memory_.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<ImageWindowRecord*> windows_;
};

TEST_F(FloatingLayerTest, CompositingFollowsOpacityMaskRangesAndModes)
{
    // A row of the table lifts a whole one-row image, swaps in a layer mask and perhaps flags,
    // sets the controls and compares the composited rows byte for byte.
    struct Case {
        const char* name;
        int depth, type;
        Bytes image;         // one row; the layer is lifted from all of it
        Bytes layerMask;
        uint16_t layerFlags; // 0: as lifted
        uint8_t view;
        // A plain function pointer, so the lambdas in the table must capture nothing; they alter
        // the shared controls they are handed.
        void (*controls)(FloatImageControls&);
        Bytes destination;   // rows under the layer, mask byte first
        Bytes expected;
    };
    // The weight is opacity x mask >> 8, except that a lifted layer's full mask leaves the opacity
    // whole. Opacity 80 over mask 128 gives 40, and 200 over 100 becomes 100 + 100 x 40 / 100 =
    // 140. A pasted layer goes by the destination's mask byte instead: 100 x 255 >> 8 = 99 turns
    // 200 over 0 into 198, and mask 0 leaves the pixel. Indexes cannot be mixed, so the indexed
    // rows switch at weight 50: mask 100 gives 50 x 100 >> 8 = 19 and keeps the 9.
    const Case cases[] = {
        {"opacity 100 with a full mask copies exactly", 24, kImageTypeRgb, {10, 20, 30, 250, 128, 1}, {255, 255},
         0, 135, [](FloatImageControls&) {}, {255, 0, 0, 0, 255, 9, 9, 9}, {255, 10, 20, 30, 255, 250, 128, 1}},
        {"a pasted layer over a full mask weighs 99", 8, kImageTypeGrey, {200, 100}, {255, 255}, 0x200 | 129, 129,
         [](FloatImageControls&) {}, {255, 0, 0, 0}, {255, 198, 0, 0}},
        {"a half-selected layer pixel weighs half the opacity", 8, kImageTypeGrey, {200, 200}, {128, 0}, 0, 129,
         [](FloatImageControls& c) { c.opacity = 80; }, {255, 100, 255, 100}, {255, 140, 255, 100}},
        {"blends round to the nearest level", 8, kImageTypeGrey, {1, 3}, {255, 255}, 0, 129,
         [](FloatImageControls& c) { c.opacity = 50; }, {255, 0, 255, 0}, {255, 1, 255, 2}},
        {"opacity 49 on an indexed image leaves it", 8, kImageTypeIndexed, {5, 6}, {255, 255}, 0, 129,
         [](FloatImageControls& c) { c.opacity = 49; }, {255, 9, 255, 9}, {255, 9, 255, 9}},
        {"opacity 50 on an indexed image takes the index", 8, kImageTypeIndexed, {5, 6}, {255, 100}, 0, 129,
         [](FloatImageControls& c) { c.opacity = 50; }, {255, 9, 255, 9}, {255, 5, 255, 9}},
        {"a range excluding dark pixels under the layer", 8, kImageTypeGrey, {200, 200, 200}, {255, 255, 255}, 0,
         129, [](FloatImageControls& c) { c.secondRanges[0] = FloatImageRange{128, 255}; },
         {255, 100, 255, 127, 255, 128}, {255, 100, 255, 127, 255, 200}},
        {"darken keeps the smaller luma", 24, kImageTypeRgb, {200, 200, 200, 10, 10, 10, 0, 0, 250}, {255, 255, 255},
         0, 135, [](FloatImageControls& c) { c.blendMode = kFloatBlendDarken; },
         {255, 100, 100, 100, 255, 100, 100, 100, 255, 0, 200, 0},
         {255, 100, 100, 100, 255, 10, 10, 10, 255, 0, 0, 250}},
        {"lighten keeps the larger luma", 24, kImageTypeRgb, {200, 200, 200, 10, 10, 10}, {255, 255}, 0, 135,
         [](FloatImageControls& c) { c.blendMode = kFloatBlendLighten; }, {255, 100, 100, 100, 255, 100, 100, 100},
         {255, 200, 200, 200, 255, 100, 100, 100}},
        {"a red range on the layer", 24, kImageTypeRgb, {200, 0, 0, 20, 0, 0}, {255, 255}, 0, 135,
         [](FloatImageControls& c) { c.firstRanges[1] = FloatImageRange{100, 255}; },
         {255, 1, 2, 3, 255, 1, 2, 3}, {255, 200, 0, 0, 255, 1, 2, 3}},
        {"a one-channel layer is not shown in the all-channel view", 24, kImageTypeRgb, {10, 20, 30}, {255}, 0x100 | 130,
         135, [](FloatImageControls&) {}, {255, 1, 2, 3}, {255, 1, 2, 3}},
        {"the mask view shows the layer's mask", 24, kImageTypeRgb, {10, 20, 30, 1, 1, 1}, {77, 0}, 0, 128,
         [](FloatImageControls&) {}, {0, 1, 0, 1}, {255, 77, 255, 0}},
    };
    // Darken and lighten choose a whole pixel by its luma. Blue (0, 0, 250) is darker than green
    // (0, 200, 0) and replaces it complete, where a minimum per channel would give black. Range
    // limits are inclusive: with 128 to 255, the value 127 under the layer is left and 128 is
    // covered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = static_cast<int>(c.layerMask.size());
        ImageDescriptorRecord* image = Image(c.depth, c.type, width, c.image);
        // The low byte of the flags is the view code the layer was lifted with: 0x100 | 130 lifts
        // with 130. With no flags given, the code is 135 for 24 bits and 129 for 8 bits.
        const uint16_t code = c.layerFlags & 0xFF ? c.layerFlags & 0xFF : (c.depth == 24 ? 135 : 129);
        Lift(image, ShortRect(0, 0, static_cast<int16_t>(width), 1), code);
        // The lift copied the full mask of the base, so the mask under test has to be written
        // after it.
        SetMask(image->planes[1], c.layerMask);
        // Set after the lift, which writes flags of its own. This makes a lifted layer count as a
        // pasted one without going through a paste.
        if (c.layerFlags != 0)
            image->layerFlags = c.layerFlags;
        c.controls(GetFloatImageControls());
        EXPECT_EQ(Composite(image, c.view, c.destination), c.expected);
        // The controls are shared by the whole process, so without this the opacity or ranges of
        // one row would carry into the next.
        ResetFloatImageControls();
    }
}

// The same rows are composited twice with nothing but the drag flag changed, so the flag alone
// accounts for the difference.
TEST_F(FloatingLayerTest, NothingIsCompositedWhileALayerIsDragged)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 2, {200, 200});
    Lift(image, ShortRect(0, 0, 2, 1), 129);
    SetFloatDragActive(1);
    EXPECT_EQ(Composite(image, 129, {255, 1, 255, 1}), (Bytes{255, 1, 255, 1}));
    // The flag is global and has to be cleared before the test ends, or later compositing would
    // show no layer.
    SetFloatDragActive(0);
    EXPECT_EQ(Composite(image, 129, {255, 1, 255, 1}), (Bytes{255, 200, 255, 200}));
}

TEST_F(FloatingLayerTest, LiftingGreenGivesAnEightBitLayerMergedBackIntoGreenOnly)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The rectangle covers columns 1 and 2, whose green values are 5 and 8; those two bytes become
    // the whole layer.
    Lift(image, ShortRect(1, 0, 3, 1), 0x82);
    const ImagePlaneDescriptor& layer = image->planes[1];
    EXPECT_EQ(layer.depth, 8);
    EXPECT_EQ(layer.type, kImageTypeGrey);
    EXPECT_EQ(layer.rowBytes, 2);
    EXPECT_EQ(layer.origin.x, 1);
    // Flag 0x100 marks a layer made from one channel; the low byte keeps the channel's view code
    // so that the merge knows where to write.
    EXPECT_EQ(image->layerFlags, 0x100 | 130);
    EXPECT_EQ(ReadPlanePixels(layer), (Bytes{5, 8}));

    WritePlanePixels(layer, {50, 80});
    // Moved one column left of where it was lifted, so the merge must follow the origin rather
    // than the old rectangle: 50 lands in the green of column 0 and 80 in that of column 1, while
    // column 2 keeps its 8.
    image->planes[1].origin = ShortPoint(0, 0);
    ASSERT_EQ(MergeFloatLayer(image), 0);
    // Merging leaves the layer in place and current, so it can be moved and merged again; placing
    // is what ends it.
    EXPECT_EQ(image->currentPlane, 2);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), (Bytes{1, 50, 3, 4, 80, 6, 7, 8, 9}));
}

TEST_F(FloatingLayerTest, CuttingFillsThroughTheMaskAndTheLayerKeepsIt)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 4, {100, 100, 100, 100});
    // One fully selected, one half selected and one unselected pixel, then a selected one that the
    // rectangle below leaves out.
    SetMask(image->planes[0], {255, 128, 0, 255});
    image->planes[0].selection = ShortRect(0, 0, 3, 1);
    ASSERT_EQ(LiftFloatLayer(image, 0x81, kFloatSelectionCut, 0), 0);
    const Bytes base = ReadPlanePixels(image->planes[0]);
    EXPECT_EQ(base[0], 0);
    // Mask 128 is about half, so 100 mixed with the fill of 0 ends near 50. The bounds leave room
    // for rounding but rule out both an untouched and a wholly filled pixel.
    EXPECT_GT(base[1], 30);
    EXPECT_LT(base[1], 70);
    EXPECT_EQ(base[2], 100);
    EXPECT_EQ(base[3], 100); // outside the selection rectangle
    // The layer takes the pixels at full strength and the softness stays in its mask. If the
    // pixels were weakened as well, a later merge would apply the mask twice.
    EXPECT_EQ(ReadPlanePixels(image->planes[1]), (Bytes{100, 100, 100}));
    EXPECT_EQ(Mask(image->planes[1]), (Bytes{255, 128, 0}));

    // A one-channel cut of an RGB image fills that channel alone.
    ImageDescriptorRecord* rgb = Image(24, kImageTypeRgb, 1, {10, 20, 30});
    // The fill colour holds red in its lowest byte, so the blue of 0x00ABCDEF is 0xAB. With view
    // code 0x84 just the blue byte of the pixel changes, from 30 to 0xAB.
    ASSERT_EQ(LiftFloatLayer(rgb, 0x84, kFloatSelectionCut, 0x00ABCDEF), 0);
    EXPECT_EQ(ReadPlanePixels(rgb->planes[0]), (Bytes{10, 20, 0xAB}));
}

// The progress callback carries no context of its own, so the values gather in a global that the
// test clears first.
std::vector<int> g_overallProgress;
// The value passed in belongs to the current stage; it is turned into a share of the whole right
// here, while the stage that reported it is still open.
void RecordOverallProgress(int16_t value) { g_overallProgress.push_back(OverallProgressPercent(value)); }

// A cut shows its progress in two halves: the copy into the layer, then the
// fill of what it leaves.
TEST_F(FloatingLayerTest, ACutShowsTheCopyAndTheFillAsTwoHalvesOfItsProgress)
{
    // Sixteen bytes at width 4 make four rows. A copied row is a quarter of the first half, 12.5
    // percent of the whole, which truncates to 12, 25, 37 and 50.
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 4, Bytes(16, 100));
    g_overallProgress.clear();
    // Kept to check that the lift closes as many progress levels as it opens; a level left open
    // would scale down the progress of whatever runs next.
    const int16_t depth = GetProgressDepth();
    SetProgressCallback(RecordOverallProgress);
    const int16_t status = LiftFloatLayer(image, 0x81, kFloatSelectionCut, 0);
    // Taken out before the status is asserted, so a failed lift cannot leave the recorder
    // installed for other tests.
    SetProgressCallback(nullptr);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(GetProgressDepth(), depth);
    // Four rows of the copy fill the first half a quarter at a time.
    for (int percent : {12, 25, 37, 50})
        EXPECT_NE(std::find(g_overallProgress.begin(), g_overallProgress.end(), percent), g_overallProgress.end())
            << percent;
    for (int percent : g_overallProgress)
        EXPECT_LE(percent, 100);
}

// Discarding takes the outline off the screen, once: an outline already
// off gives back no timer user it never took.
TEST_F(FloatingLayerTest, DiscardingTakesTheOutlineOffTheScreen)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 2, {1, 2});
    Lift(image, ShortRect(0, 0, 2, 1), 0x81);
    // The count of timer users is global; starting from zero makes the exact values below
    // meaningful.
    ResetMarchingAntsUsers();
    // Showing the outline takes one timer user, which the discard has to give back.
    ActivateSelectionOutline(image);
    ASSERT_EQ(GetMarchingAntsUsers(), 1);
    EXPECT_EQ(DiscardFloatLayer(image), 0);
    EXPECT_EQ(image->outlineShown, 0);
    EXPECT_EQ(GetMarchingAntsUsers(), 0);
    // This second layer never has its outline shown, so its discard must leave the count at 0
    // instead of taking it to -1.
    Lift(image, ShortRect(0, 0, 2, 1), 0x81);
    DiscardFloatLayer(image);
    EXPECT_EQ(GetMarchingAntsUsers(), 0);
}

// A refused lift has to leave the image as if it had not been tried: base current, no layer
// storage named, pixels untouched.
TEST_F(FloatingLayerTest, ARefusedViewCodeLeavesNoLayerBehind)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 2, {1, 2, 3, 4, 5, 6});
    // A stale descriptor naming the base pixels must not survive the refusal.
    image->planes[1] = image->planes[0];
    for (uint16_t code : {0x83, 0x86, 0x80}) {
        EXPECT_EQ(LiftFloatLayer(image, code, kFloatSelectionCopy, 0), -1) << code;
        EXPECT_EQ(image->currentPlane, 1);
        EXPECT_EQ(image->planes[1].tmmImage, 0);
        // With a tmmImage of 0 the discard has nothing to free. Had the copied descriptor stayed,
        // it would release the base's own pixels, which the read that follows would show.
        EXPECT_EQ(DiscardFloatLayer(image), 0);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), (Bytes{1, 2, 3, 4, 5, 6}));
    }
}

// The layer stays after a merge, so one lift serves three positions in turn and the final pixels
// show the sum of them.
TEST_F(FloatingLayerTest, ALayerPartlyOutsideMergesOnlyItsInside)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 4, Bytes(8, 10));
    Lift(image, ShortRect(0, 0, 2, 2), 0x81);
    // Four different values tell which corner of the layer landed where.
    WritePlanePixels(image->planes[1], {91, 92, 93, 94});
    // The image is 4 x 2. At (-1, -1) only the layer's lower right pixel, 94, falls on column 0 of
    // row 0; at (3, 1) only its upper left, 91, falls on the last pixel; at (9, 9) nothing does,
    // and that still counts as success.
    for (ShortPoint at : {ShortPoint(-1, -1), ShortPoint(3, 1), ShortPoint(9, 9)}) {
        image->planes[1].origin = at;
        ASSERT_EQ(MergeFloatLayer(image), 0);
    }
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), (Bytes{94, 10, 10, 10, 10, 10, 10, 91}));
}

TEST_F(FloatingLayerTest, PlacingALiftedLayerMovesTheSelectionWithItsMask)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 4, {10, 200, 3, 0});
    SetMask(image->planes[0], {255, 200, 0, 0});
    Lift(image, ShortRect(0, 0, 2, 1), 0x81);
    // Both the pixels and the selection must follow this origin, two columns to the right of where
    // the layer was lifted.
    image->planes[1].origin = ShortPoint(2, 0);
    ASSERT_EQ(PlaceFloatLayer(image, 0x81), 0);
    // Unlike a merge, placing ends the layer: the base is current again and the layer's storage is
    // gone.
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(image->planes[1].tmmImage, 0);
    const ShortRect& selection = image->planes[0].selection;
    EXPECT_EQ(selection.left, 2);
    EXPECT_EQ(selection.right, 4);
    // The base's former mask is cleared and the layer's mask takes its place at the new position,
    // so nothing stays selected in columns 0 and 1.
    EXPECT_EQ(Mask(image->planes[0]), (Bytes{0, 0, 255, 200}));
    // Weight 100 x 200 >> 8 = 78 of the layer's 200 over 0.
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), (Bytes{10, 200, 10, 156}));
}

TEST_F(FloatingLayerTest, DeletingAPastedOutsideLayerGivesTheInverseMaskBack)
{
    // The three rows differ in the flags put on the layer. Only 0x400 turns the base mask {255, 0}
    // into {0, 255} on deletion; with 0x100 or 0x200 it comes back as it was.
    struct Case {
        uint16_t flags;
        Bytes mask;
    };
    for (const Case& c : {Case{0x100 | 129, {255, 0}}, Case{0x400 | 129, {0, 255}}, Case{0x200 | 129, {255, 0}}}) {
        SCOPED_TRACE(c.flags);
        ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 2, {1, 2});
        SetMask(image->planes[0], {255, 0});
        Lift(image, ShortRect(0, 0, 2, 1), 0x81);
        // Replaces the flags of the lift, so that the deletion treats the layer as the kind under
        // test.
        image->layerFlags = c.flags;
        ImageWindowRecord* window = AllocateImageWindowRecord();
        ASSERT_NE(window, nullptr);
        // Registered as soon as it is known to exist, so TearDown frees it even if a later step
        // fails.
        windows_.push_back(window);
        window->image = image;
        // The command reaches the layer through the window's image, so the record must be linked
        // to it first. Deleting drops the layer and makes the base current without merging its
        // pixels.
        FloatLayerCommand(window, 0x81, 5047);
        EXPECT_EQ(image->currentPlane, 1);
        EXPECT_EQ(image->planes[1].tmmImage, 0);
        EXPECT_EQ(Mask(image->planes[0]), c.mask);
        // The image belongs to images_, and TearDown frees images before windows; unlinking here
        // keeps the record from holding a pointer to a freed image.
        window->image = nullptr;
    }
}

// A pasted image reaches its layer converted to the layer's kind, from the
// source's selection rectangle into the layer's, with its mask.
TEST_F(FloatingLayerTest, FillingALayerConvertsTheSourceSelectionIntoTheLayerRectangle)
{
    // The source and the layer each have their own rectangle; in the table the two have equal
    // sizes, so pixels map one to one and what varies is position and kind.
    struct Case {
        const char* name;
        int sourceDepth, sourceType, sourceWidth;
        Bytes source, sourceMask;
        ShortRect sourceRect;
        int layerDepth, layerType, layerWidth;
        ShortRect layerRect;
        Bytes expected, expectedMask;
    };
    // In the first row the layer rectangle starts at column 1, so column 0 keeps pixel and mask 0.
    // In the second the source rectangle starts at column 1, so its first pixel is skipped and
    // mask 77 arrives first. The coloured row would give 255, 0, 0 from red alone, where the
    // weighed greys are 226, 75 and 28. Black-and-white pixels read back as 255 and 0.
    const Case cases[] = {
        {"RGB into RGB at the layer rectangle", 24, kImageTypeRgb, 2, {10, 20, 30, 40, 50, 60}, {255, 128},
         ShortRect(0, 0, 2, 1), 24, kImageTypeRgb, 3, ShortRect(1, 0, 3, 1), {0, 0, 0, 10, 20, 30, 40, 50, 60},
         {0, 255, 128}},
        {"only the source's selection rectangle", 8, kImageTypeGrey, 3, {1, 2, 3}, {255, 77, 255},
         ShortRect(1, 0, 3, 1), 8, kImageTypeGrey, 2, ShortRect(0, 0, 2, 1), {2, 3}, {77, 255}},
        {"grey into RGB", 8, kImageTypeGrey, 1, {77}, {255}, ShortRect(0, 0, 1, 1), 24, kImageTypeRgb, 1,
         ShortRect(0, 0, 1, 1), {77, 77, 77}, {255}},
        {"RGB into grey", 24, kImageTypeRgb, 2, {100, 100, 100, 0, 0, 0}, {255, 255}, ShortRect(0, 0, 2, 1), 8,
         kImageTypeGrey, 2, ShortRect(0, 0, 2, 1), {100, 0}, {255, 255}},
        // Colours weighed into grey, not one channel taken for all.
        {"coloured RGB into grey", 24, kImageTypeRgb, 3, {255, 255, 0, 0, 128, 0, 0, 0, 255}, {255, 255, 255},
         ShortRect(0, 0, 3, 1), 8, kImageTypeGrey, 3, ShortRect(0, 0, 3, 1), {226, 75, 28}, {255, 255, 255}},
        {"RGB into a black-and-white layer", 24, kImageTypeRgb, 2, {255, 255, 255, 0, 0, 0}, {255, 255},
         ShortRect(0, 0, 2, 1), 1, kImageTypeBitmap, 2, ShortRect(0, 0, 2, 1), {255, 0}, {255, 255}},
        {"indexed into RGB through its own palette", 8, kImageTypeIndexed, 2, {1, 0}, {255, 255},
         ShortRect(0, 0, 2, 1), 24, kImageTypeRgb, 2, ShortRect(0, 0, 2, 1), {200, 100, 50, 0, 0, 0}, {255, 255}},
    };
    // Just entry 1 is given a colour; entry 0 stays black, so the indexes {1, 0} must come out as
    // (200, 100, 50) and (0, 0, 0).
    ImagePalette palette;
    palette.count = 2;
    palette.entries[1][0] = 200;
    palette.entries[1][1] = 100;
    palette.entries[1][2] = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* source = Image(c.sourceDepth, c.sourceType, c.sourceWidth, c.source);
        SetMask(source->planes[0], c.sourceMask);
        source->planes[0].selection = c.sourceRect;
        ImageDescriptorRecord* target = MakeFilledImage(c.layerDepth, c.layerType, c.layerWidth, 1, 0);
        images_.push_back(target);
        ImagePlaneDescriptor& layer = target->planes[0];
        // Cleared first, so that a mask value found afterwards was put there by the fill, and a
        // pixel outside the layer's rectangle shows as 0.
        SetMask(layer, Bytes(static_cast<size_t>(c.layerWidth), 0));
        layer.selection = c.layerRect;
        const uint8_t view = c.layerDepth == 24 ? 135 : 129;
        // A palette is handed over just for an indexed source, whose bytes mean nothing without
        // it; the other kinds carry their own levels.
        const ImagePalette* own = c.sourceType == kImageTypeIndexed ? &palette : nullptr;
        ASSERT_EQ(FillFloatLayerFromImage(&layer, &source->planes[0], view, nullptr, own), 0);
        EXPECT_EQ(ReadPlanePixels(layer), c.expected);
        EXPECT_EQ(Mask(layer), c.expectedMask);
        // An inverse map made for the source's palette is not left behind.
        EXPECT_EQ(GetReductionInverseMap(), nullptr);
    }
    ImageDescriptorRecord* source = Image(8, kImageTypeGrey, 1, {1});
    // A plane without storage is refused with an error code instead of being written to.
    ImagePlaneDescriptor none;
    EXPECT_EQ(FillFloatLayerFromImage(&none, &source->planes[0], 129, nullptr, nullptr), -7001);
}

// Colours pasted into a black-and-white picture are dithered from their
// grey, not from their red alone: a bright green row comes out partly white.
TEST_F(FloatingLayerTest, FillingABlackAndWhiteLayerDithersTheColoursGrey)
{
    // The dither needs the colour reduction, so it is installed before the fill.
    InstallColorReduction();
    ImageDescriptorRecord* source = Image(24, kImageTypeRgb, 4, {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0});
    ImagePlaneDescriptor& layer = LayerRow(1, kImageTypeBitmap, 4);
    ASSERT_EQ(FillFloatLayerFromImage(&layer, &source->planes[0], 129, nullptr, nullptr), 0);
    const Bytes pixels = ReadPlanePixels(layer);
    const auto white = std::count(pixels.begin(), pixels.end(), 255);
    // The grey of pure green is roughly 150 of 255, so about two of four pixels should turn white.
    // The limits accept any dither pattern but rule out a solid row; red alone, being 0, would
    // give all black.
    EXPECT_GE(white, 1);
    EXPECT_LE(white, 3);
    // White and black together make up the four pixels, so no level in between has slipped in.
    EXPECT_EQ(white + std::count(pixels.begin(), pixels.end(), 0), 4);
}

// Colours pasted into an indexed picture take the nearest entries of its
// palette, as its own pixels would.
TEST_F(FloatingLayerTest, FillingAnIndexedLayerTakesTheNearestEntriesOfItsPalette)
{
    InstallColorReduction();
    ImageDescriptorRecord* source = Image(24, kImageTypeRgb, 4, {250, 0, 0, 0, 0, 250, 10, 10, 10, 200, 200, 200});
    ImagePlaneDescriptor& layer = LayerRow(8, kImageTypeIndexed, 4);
    // Black, red, blue and white; the other entries black as well.
    uint8_t palette[1024] = {};
    // Entries take four bytes, red first: entry 1 starts at byte 4, entry 2 has its blue at 8 + 2,
    // and entry 3 fills bytes 12 to 14.
    palette[4] = 255;
    palette[8 + 2] = 255;
    palette[12] = palette[13] = palette[14] = 255;
    ASSERT_EQ(FillFloatLayerFromImage(&layer, &source->planes[0], 129, palette, nullptr), 0);
    // The dark grey is equally near to entry 0 and to the many black entries after 3, so the
    // expected 0 also fixes that the lowest index wins a tie.
    EXPECT_EQ(ReadPlanePixels(layer), (Bytes{1, 2, 0, 3}));
    EXPECT_EQ(Mask(layer), Bytes(4, 255));

    // Indexes of another picture's palette go by their colours.
    ImageDescriptorRecord* indexed = Image(8, kImageTypeIndexed, 3, {1, 0, 2});
    // The numbers here disagree with the layer's palette on purpose: index 1 is blue here and red
    // there, so copying indexes unchanged would be caught.
    ImagePalette own;
    own.count = 3;
    own.entries[1][2] = 240;
    own.entries[2][0] = own.entries[2][1] = own.entries[2][2] = 250;
    // Narrowed to three pixels to match the source. The fourth keeps the 3 of the first fill,
    // which is why the expected row still ends in it.
    layer.selection = ShortRect(0, 0, 3, 1);
    ASSERT_EQ(FillFloatLayerFromImage(&layer, &indexed->planes[0], 129, palette, &own), 0);
    EXPECT_EQ(ReadPlanePixels(layer), (Bytes{2, 0, 3, 3}));
}

// ImageMagick's dissolve of the layer over the image at the opacity is the
// blend the merge makes, within one level.
TEST_F(FloatingLayerTest, OpacityBlendsAsImageMagicksDissolve)
{
    // The comparison needs an outside program, so the test is skipped, not failed, where that is
    // missing.
    if (std::system("command -v convert > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    constexpr int kWidth = 16, kHeight = 8;
    Bytes under(kWidth * kHeight * 3), over(kWidth * kHeight * 3);
    // Two unrelated byte patterns bring many different pairs of levels together; the modulo keeps
    // them within a byte.
    for (size_t i = 0; i < under.size(); ++i) {
        under[i] = static_cast<uint8_t>((i * 37) % 256);
        over[i] = static_cast<uint8_t>(255 - (i * 11) % 256);
    }
    // Writes a binary PPM: a short text header, then raw RGB bytes. The stream closes when the
    // lambda returns, so the file is complete before convert reads it.
    auto write = [&](const std::string& path, const Bytes& pixels) {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    };
    const std::string a = folder_.Path("under.ppm"), b = folder_.Path("over.ppm"), out = folder_.Path("out.ppm");
    write(a, under);
    write(b, over);
    for (int opacity : {25, 50, 60, 99}) {
        SCOPED_TRACE(opacity);
        const std::string command = "convert " + a + " " + b + " -compose dissolve -define compose:args=" +
                                    std::to_string(opacity) + " -composite " + out;
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        // Reading the numbers stops right after 255; the single whitespace byte between header and
        // pixels must be skipped, or every channel would be shifted by one.
        in.get();
        Bytes theirs(under.size());
        in.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size()));
        ASSERT_EQ(w, kWidth);

        // The image begins as the upper picture and is lifted whole, then the base is overwritten
        // with the lower one. That leaves "over" in the layer and "under" beneath it, with a full
        // mask, so the opacity alone sets the weight.
        ImageDescriptorRecord* image = Image(24, kImageTypeRgb, kWidth, over);
        Lift(image, ShortRect(0, 0, kWidth, kHeight), 135);
        WritePlanePixels(image->planes[0], under);
        GetFloatImageControls().opacity = static_cast<uint16_t>(opacity);
        ASSERT_EQ(MergeFloatLayer(image), 0);
        const Bytes ours = ReadPlanePixels(image->planes[0]);
        // The largest difference over all channels is kept; one level is allowed because the two
        // programs may round a blend differently.
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 1);
    }
}

} // namespace
