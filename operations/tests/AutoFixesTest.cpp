// The automatic fixes on images in the real tiled memory and undo store.
// A fake analysis that marks a known shape in the selection mask drives
// trim and straighten; a synthetic scan (a photo turned 3 degrees on white
// paper) goes through the real analysis and background marking. Recording
// operations stand under the look-up-table and sharpen-and-soften commands;
// the fix-all dialog is driven headless.
#include "operations/adjustments/AutoFixes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/convert/ColorModelRows.h"
#include "model/HsbColor.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AutoFixAnalysis.h"
#include "operations/panels/EffectPanels.h"
#include "operations/tests/SizeAndFixTestSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/ProgressWindow.h"
#include "model/ViewToolCalls.h"

namespace {

using size_fix_test::TransformCalls;

// The shape the fake analysis marks: one span of columns per row (empty
// when left > right).
std::vector<std::pair<int, int>> g_fixMarkedSpans;

// Marks the spans in the base plane's selection mask and hands the plane
// on with a background level that no pixel comes near, so that exactly the
// marked pixels are visited.
int16_t FixFakeAnalysis(ImageDescriptorRecord* image, AutoFixPixelFunction function)
{
    const ImagePlaneDescriptor& plane = image->planes[0];
    TmmSelectImage(MaskPlaneHandle(&plane));
    TmmFillPlaneRectForDepth(0, 0, 0, plane.height, plane.width);
    for (size_t y = 0; y < g_fixMarkedSpans.size() && y < static_cast<size_t>(plane.height); ++y) {
        const auto [left, right] = g_fixMarkedSpans[y];
        if (left <= right)
            TmmFillPlaneRectForDepth(255, static_cast<int16_t>(y), static_cast<int16_t>(left), 1,
                                     static_cast<int16_t>(right - left + 1));
    }
    return function(&plane, 1000);
}

void FixMarkRect(int rows, const ShortRect& r)
{
    g_fixMarkedSpans.assign(static_cast<size_t>(rows), {1, 0});
    for (int y = r.top; y < r.bottom; ++y)
        g_fixMarkedSpans[static_cast<size_t>(y)] = {r.left, r.right - 1};
}

class AutoFixesTest : public size_fix_test::SizeFixTest {
protected:
    void SetUp() override
    {
        SizeFixTest::SetUp();
        ResetAutoFixState();
        SetAutoFixAnalyser(FixFakeAnalysis);
        g_fixMarkedSpans.clear();
        SetProgressSuppressed(1);
    }
    void TearDown() override
    {
        SetProgressSuppressed(0);
        SetAutoFixAnalyser(nullptr);
        ResetAutoFixState();
        SizeFixTest::TearDown();
    }
    static std::vector<uint8_t> Crop(const std::vector<uint8_t>& pixels, int width, const ShortRect& r)
    {
        std::vector<uint8_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            out.insert(out.end(), pixels.begin() + (y * width + r.left) * 3, pixels.begin() + (y * width + r.right) * 3);
        return out;
    }
    static std::vector<uint8_t> Uniform(int width, int height, uint8_t r, uint8_t g, uint8_t b)
    {
        std::vector<uint8_t> out;
        for (int i = 0; i < width * height; ++i)
            out.insert(out.end(), {r, g, b});
        return out;
    }
    template <typename T>
    static T Block(const std::vector<uint8_t>& bytes)
    {
        T value;
        EXPECT_EQ(bytes.size(), sizeof(T));
        std::memcpy(&value, bytes.data(), std::min(sizeof(T), bytes.size()));
        return value;
    }
};

TEST_F(AutoFixesTest, TrimCropsExactlyTheMarkedExtent)
{
    ImageDescriptorRecord* image = NoiseImage(60, 40, 11);
    ImageWindowRecord* window = WindowFor(image, 2, 1);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    const ShortRect marked(10, 5, 30, 25);
    FixMarkRect(40, marked);
    EXPECT_EQ(AutoTrimImage(window, image), 1);
    ASSERT_EQ(image->width, 20);
    ASSERT_EQ(image->height, 20);
    EXPECT_EQ(window->zoomedWidth, 40);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), Crop(before, 60, marked));
    EXPECT_TRUE(size_fix_test::SameRect(image->planes[0].selection, ShortRect(0, 0, 20, 20)));
    // One undo step brings the whole picture back.
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->width, 60);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

TEST_F(AutoFixesTest, TrimLeavesAPictureWithNothingToTakeOff)
{
    struct Case {
        const char* what;
        ShortRect marked; // empty: nothing marked
        bool outline;
    };
    const Case cases[] = {
        {"the whole plane marked", ShortRect(0, 0, 50, 30), false},
        {"nothing marked", ShortRect(), false},
        {"a selection outline", ShortRect(5, 5, 20, 20), true},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = NoiseImage(50, 30, 12);
        ImageWindowRecord* window = WindowFor(image);
        FixMarkRect(30, c.marked);
        if (c.outline) {
            ASSERT_TRUE(AllocateSelectionOutline(image));
            image->outlineShown = 1;
            ASSERT_TRUE(HasSelectionOutline(image));
        }
        EXPECT_EQ(AutoTrimImage(window, image), 0) << c.what;
        EXPECT_EQ(image->width, 50) << c.what;
        EXPECT_FALSE(CanUndo(image)) << c.what;
    }
}

TEST_F(AutoFixesTest, StraightenTurnsTheSixHundredRowShapeOntoItsTurnedBounds)
{
    // Left edge x = 100 - y / 20, right edge x = 500 - y / 20.
    g_fixMarkedSpans.clear();
    for (int y = 0; y < 600; ++y)
        g_fixMarkedSpans.emplace_back(100 - y / 20, 500 - y / 20);
    ImageDescriptorRecord* image = NoiseImage(560, 600, 13);
    ImageWindowRecord* window = WindowFor(image);
    EXPECT_EQ(AutoStraightenImage(window, image), 1);
    ASSERT_FALSE(TransformCalls().empty());
    EXPECT_EQ(TransformCalls().back().angle, -29);
    const double t = 2.9 * 3.14159265358979 / 180;
    EXPECT_EQ(image->width, static_cast<int>(std::ceil(560 * std::cos(t) + 600 * std::sin(t) - 1e-6)));
    EXPECT_EQ(image->height, static_cast<int>(std::ceil(560 * std::sin(t) + 600 * std::cos(t) - 1e-6)));
    EXPECT_EQ(image->changed, 1);
    EXPECT_TRUE(app_.boxes.empty());
}

TEST_F(AutoFixesTest, StraightenWithoutATiltSaysSoAndChangesNothing)
{
    ImageDescriptorRecord* image = NoiseImage(80, 60, 14);
    ImageWindowRecord* window = WindowFor(image);
    FixMarkRect(60, ShortRect(0, 0, 80, 60));
    EXPECT_EQ(AutoStraightenImage(window, image), 0);
    ASSERT_EQ(app_.boxes.size(), 1u);
    EXPECT_EQ(app_.boxes[0], kNoTiltMessage);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_TRUE(TransformCalls().empty());
}

// A white page of 400 x 300 with a photo of 200 x 140 (a texture of levels
// 20 to 200) turned 3 degrees clockwise about the page's centre; `photo`
// receives which pixels are photo.
std::vector<uint8_t> FixSyntheticScan(std::vector<bool>* photo)
{
    const int W = 400, H = 300;
    const double t = 3 * 3.14159265358979 / 180, c = std::cos(t), s = std::sin(t);
    std::vector<uint8_t> page(static_cast<size_t>(W) * H * 3, 255);
    photo->assign(static_cast<size_t>(W) * H, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Back from the page into the upright photo.
            const double dx = x + 0.5 - W / 2.0, dy = y + 0.5 - H / 2.0;
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            if (std::fabs(u) >= 100 || std::fabs(v) >= 70)
                continue;
            const size_t at = static_cast<size_t>(y) * W + x;
            (*photo)[at] = true;
            const int level = 20 + (static_cast<int>(u + 100) * 7 + static_cast<int>(v + 70) * 13) % 181;
            page[at * 3] = static_cast<uint8_t>(level);
            page[at * 3 + 1] = static_cast<uint8_t>(200 - level / 2);
            page[at * 3 + 2] = static_cast<uint8_t>(level / 3 + 40);
        }
    return page;
}

// The smallest rectangle holding every pixel of the scan's photo.
ShortRect PhotoBounds(const std::vector<bool>& photo)
{
    ShortRect bounds(400, 300, 0, 0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (photo[static_cast<size_t>(y) * 400 + x]) {
                bounds.left = std::min<int16_t>(bounds.left, static_cast<int16_t>(x));
                bounds.top = std::min<int16_t>(bounds.top, static_cast<int16_t>(y));
                bounds.right = std::max<int16_t>(bounds.right, static_cast<int16_t>(x + 1));
                bounds.bottom = std::max<int16_t>(bounds.bottom, static_cast<int16_t>(y + 1));
            }
    return bounds;
}

TEST_F(AutoFixesTest, ASyntheticScanIsTrimmedToThePhotoAndStraightenedWithinHalfADegree)
{
    SetAutoFixAnalyser(nullptr);
    std::vector<bool> photo;
    const std::vector<uint8_t> page = FixSyntheticScan(&photo);
    const ShortRect bounds = PhotoBounds(photo);

    ImageDescriptorRecord* trimmed = NoiseImage(400, 300, 0);
    WritePlanePixels(trimmed->planes[0], page);
    EXPECT_EQ(AutoTrimImage(WindowFor(trimmed), trimmed), 1);
    EXPECT_EQ(trimmed->width, bounds.right - bounds.left);
    EXPECT_EQ(trimmed->height, bounds.bottom - bounds.top);
    EXPECT_EQ(ReadPlanePixels(trimmed->planes[0]), Crop(page, 400, bounds));

    ImageDescriptorRecord* straightened = NoiseImage(400, 300, 0);
    WritePlanePixels(straightened->planes[0], page);
    EXPECT_EQ(AutoStraightenImage(WindowFor(straightened), straightened), 1);
    ASSERT_FALSE(TransformCalls().empty());
    const int angle = TransformCalls().back().angle;
    EXPECT_GE(angle, -35);
    EXPECT_LE(angle, -25);
}

TEST_F(AutoFixesTest, ACmykScanIsTrimmedToThePhotoOnItsWhitePaper)
{
    // The same scan in inks: the paper carries none, and the trim finds the
    // photo on it as it does on the RGB scan.
    SetAutoFixAnalyser(nullptr);
    std::vector<bool> photo;
    const std::vector<uint8_t> rgb = FixSyntheticScan(&photo);
    std::vector<uint8_t> inks(static_cast<size_t>(400) * 300 * 4);
    ConvertRgbPixelsToCmyk(rgb.data(), 3, inks.data(), 4, 400 * 300);
    const ShortRect bounds = PhotoBounds(photo);
    std::vector<uint8_t> cropped;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        cropped.insert(cropped.end(), inks.begin() + (y * 400 + bounds.left) * 4,
                       inks.begin() + (y * 400 + bounds.right) * 4);

    ImageDescriptorRecord* image = NoiseImage(400, 300, 0, 32);
    WritePlanePixels(image->planes[0], inks);
    ASSERT_EQ(ReadPlanePixels(image->planes[0]), inks);
    EXPECT_EQ(AutoTrimImage(WindowFor(image), image), 1);
    EXPECT_EQ(image->width, bounds.right - bounds.left);
    EXPECT_EQ(image->height, bounds.bottom - bounds.top);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), cropped);
    EXPECT_EQ(image->changed, 1);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->width, 400);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), inks);
}

TEST_F(AutoFixesTest, LevelsHandTheStretchTableToTheLookUpTableOperation)
{
    size_fix_test::RecordingFixOperation* table = Register(kLookupTableCommand, sizeof(LookupTableBlock));
    ImageDescriptorRecord* image = NoiseImage(151, 4, 15);
    std::vector<uint8_t> greys;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 151; ++x)
            greys.insert(greys.end(), 3, static_cast<uint8_t>(50 + x));
    WritePlanePixels(image->planes[0], greys);
    ImageWindowRecord* window = WindowFor(image);
    EXPECT_EQ(AutoLevelsImage(window, image), 1);
    ASSERT_EQ(table->blocks.size(), 1u);
    const auto block = Block<LookupTableBlock>(table->blocks[0]);
    EXPECT_EQ(block.kind, 1);
    EXPECT_EQ(block.tables[0][50], 0);
    EXPECT_EQ(block.tables[0][200], 255);
    EXPECT_TRUE(size_fix_test::SameRect(table->destRects[0], ShortRect(0, 0, 151, 4)));
    EXPECT_TRUE(size_fix_test::SameRect(table->sourceRects[0], ShortRect(0, 0, 151, 4)));
    EXPECT_EQ(table->runFlags[0] & kOperationSaveUndo, kOperationSaveUndo);
    EXPECT_EQ(image->changed, 1);
    EXPECT_TRUE(CanUndo(image));
}

TEST_F(AutoFixesTest, LevelsStretchACmykPictureAsTheyStretchItsColoursInRgb)
{
    // The same low-contrast picture in RGB and in inks, through the real
    // look-up-table operation: the inks afterwards print what the RGB
    // picture shows afterwards.
    RemapOperation remap;
    app_.registry.Add(&remap, -1, kLookupTableCommand);
    std::vector<uint8_t> colours;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 151; ++x)
            colours.insert(colours.end(), {static_cast<uint8_t>(50 + x), static_cast<uint8_t>(60 + x / 2),
                                           static_cast<uint8_t>(180 - x / 3)});
    ImageDescriptorRecord* rgb = NoiseImage(151, 4, 15);
    WritePlanePixels(rgb->planes[0], colours);
    ASSERT_EQ(AutoLevelsImage(WindowFor(rgb), rgb), 1);
    const std::vector<uint8_t> stretched = ReadPlanePixels(rgb->planes[0]);
    ASSERT_NE(stretched, colours);

    std::vector<uint8_t> inks(static_cast<size_t>(151) * 4 * 4);
    ConvertRgbPixelsToCmyk(colours.data(), 3, inks.data(), 4, 151 * 4);
    ImageDescriptorRecord* cmyk = NoiseImage(151, 4, 15, 32);
    WritePlanePixels(cmyk->planes[0], inks);
    ASSERT_EQ(AutoLevelsImage(WindowFor(cmyk), cmyk), 1);
    const std::vector<uint8_t> after = ReadPlanePixels(cmyk->planes[0]);
    std::vector<uint8_t> printed(stretched.size());
    ConvertCmykPixelsToRgb(after.data(), 4, printed.data(), 3, 151 * 4);
    EXPECT_EQ(printed, stretched);
    EXPECT_EQ(cmyk->changed, 1);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(cmyk, &area, kUndoToOlder), 0);
    EXPECT_EQ(ReadPlanePixels(cmyk->planes[0]), inks);
    app_.registry.FreeNodes();
}

// A fix whose run gives every pixel back as it was (levels on a picture
// that already spans the whole range, a filter with nothing to change)
// answers that it changed nothing: the picture is not marked and Undo has
// no step for it, while the step before it stays.
TEST_F(AutoFixesTest, AFixThatChangesNoPixelLeavesNoMarkAndNoUndoStep)
{
    RemapOperation remap;
    app_.registry.Add(&remap, -1, kLookupTableCommand);
    size_fix_test::RecordingFixOperation* filter = Register(kSharpenSoftenCommand, sizeof(SharpenSoftenBlock));
    filter->paint = 70;
    std::vector<uint8_t> full, narrow;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) {
            full.insert(full.end(), 3, static_cast<uint8_t>(x));
            narrow.insert(narrow.end(), 3, static_cast<uint8_t>(50 + x / 2));
        }
    struct Case {
        const char* name;
        int (*fix)(ImageWindowRecord*, ImageDescriptorRecord*);
        const std::vector<uint8_t>* pixels;
        int answer;
    };
    const std::vector<uint8_t> painted(full.size(), 70);
    const Case cases[] = {
        {"levels, the whole range", AutoLevelsImage, &full, 0},
        {"levels, a narrow range", AutoLevelsImage, &narrow, 1},
        {"sharpen, nothing to change", AutoSharpenImage, &painted, 0},
        {"sharpen, a change", AutoSharpenImage, &full, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = NoiseImage(256, 4, 15);
        WritePlanePixels(image->planes[0], *c.pixels);
        // An earlier change of the user's, with its own undo step.
        ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
        const int16_t earlier = image->planes[0].tmmImage;
        image->changed = 0;
        EXPECT_EQ(c.fix(WindowFor(image), image), c.answer);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]) != *c.pixels, c.answer == 1);
        EXPECT_EQ(image->changed, c.answer);
        EXPECT_EQ(image->planes[0].tmmImage == earlier, c.answer == 0);
        EXPECT_FALSE(CanRedo(image));
        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        if (c.answer == 1) {
            EXPECT_EQ(ReadPlanePixels(image->planes[0]), *c.pixels);
        }
    }
    app_.registry.FreeNodes();
}

// Colours with nothing to stretch (one hue, one saturation) map onto
// themselves: the colour fix says it found nothing to change, and the
// picture is neither marked nor given an undo step.
TEST_F(AutoFixesTest, AColourFixWithNothingToStretchLeavesNoMarkAndNoUndoStep)
{
    ImageDescriptorRecord* image = NoiseImage(120, 40, 0);
    const std::vector<uint8_t> red = Uniform(120, 40, 255, 0, 0);
    WritePlanePixels(image->planes[0], red);
    image->changed = 0;
    EXPECT_EQ(AutoColorImage(WindowFor(image), image), kAutoFixChangedNothing);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), red);
    EXPECT_EQ(image->changed, 0);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_FALSE(CanRedo(image));
}

TEST_F(AutoFixesTest, TheColourFixCountsInThirtyTwoBitsAndStretchesAHueSector)
{
    ImageDescriptorRecord* red = NoiseImage(350, 200, 0);
    WritePlanePixels(red->planes[0], Uniform(350, 200, 255, 0, 0));
    ColorFixHistograms counts;
    ASSERT_EQ(CountColorFixHistograms(red, &counts), 0);
    EXPECT_EQ(counts.hue[0], 70000u);
    EXPECT_EQ(counts.saturation[100], 70000u);
    EXPECT_EQ(counts.brightness[100], 70000u);

    // Two hues of the first sector and a pale colour of another.
    uint8_t a[3], b[3], pale[3];
    RgbFromHsb(10, 80, 90, &a[0], &a[1], &a[2]);
    RgbFromHsb(40, 80, 90, &b[0], &b[1], &b[2]);
    RgbFromHsb(200, 20, 90, &pale[0], &pale[1], &pale[2]);
    ImageDescriptorRecord* image = NoiseImage(30, 3, 0);
    std::vector<uint8_t> rows;
    for (const uint8_t* colour : {a, b, pale})
        for (int x = 0; x < 30; ++x)
            rows.insert(rows.end(), colour, colour + 3);
    WritePlanePixels(image->planes[0], rows);
    ASSERT_EQ(AutoColorImage(WindowFor(image), image), 0);
    const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);
    int16_t hue = 0, saturation = 0, brightness = 0;
    HsbFromRgb(after[0], after[1], after[2], &hue, &saturation, &brightness);
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(saturation, 100);
    HsbFromRgb(after[90], after[91], after[92], &hue, &saturation, &brightness);
    EXPECT_EQ(hue, 59);
    HsbFromRgb(after[180], after[181], after[182], &hue, &saturation, &brightness);
    EXPECT_EQ(saturation, 0);
    EXPECT_EQ(image->changed, 1);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), rows);
}

TEST_F(AutoFixesTest, SoftenAndSharpenHandTheirBlocksToTheFilter)
{
    size_fix_test::RecordingFixOperation* filter = Register(kSharpenSoftenCommand, sizeof(SharpenSoftenBlock));
    ImageDescriptorRecord* narrow = NoiseImage(100, 200, 16);
    EXPECT_EQ(AutoSoftenImage(WindowFor(narrow), narrow), 0);
    EXPECT_TRUE(filter->blocks.empty());
    ASSERT_EQ(app_.boxes.size(), 1u);
    EXPECT_EQ(app_.boxes[0], kSoftenTooSmallMessage);

    ImageDescriptorRecord* image = NoiseImage(101, 101, 17);
    ImageWindowRecord* window = WindowFor(image);
    EXPECT_EQ(AutoSoftenImage(window, image), 1);
    // The stand-in filter paints: another colour, so that the sharpen too
    // changes the picture.
    filter->paint = 120;
    EXPECT_EQ(AutoSharpenImage(window, image), 1);
    ASSERT_EQ(filter->blocks.size(), 2u);
    const auto soften = Block<SharpenSoftenBlock>(filter->blocks[0]);
    EXPECT_EQ(soften.kind, 3);
    EXPECT_EQ(soften.zero, 0);
    EXPECT_EQ(soften.amount, -20);
    EXPECT_EQ(soften.mode, 1);
    EXPECT_TRUE(size_fix_test::SameRect(filter->destRects[0], ShortRect(0, 0, 101, 101)));
    const auto sharpen = Block<SharpenSoftenBlock>(filter->blocks[1]);
    EXPECT_EQ(sharpen.kind, 3);
    EXPECT_EQ(sharpen.zero, 0);
    EXPECT_EQ(sharpen.amount, 50);
    EXPECT_EQ(sharpen.mode, 0);
    // The sharpen runs on the whole plane: no rectangle of its own.
    EXPECT_TRUE(size_fix_test::SameRect(filter->destRects[1], ShortRect(-1, -1, -1, -1)));
    EXPECT_EQ(app_.boxes.size(), 1u);

    // A failed soften says so; without the filter both do nothing.
    filter->answer = -1;
    EXPECT_EQ(AutoSoftenImage(window, image), 0);
    EXPECT_EQ(app_.boxes.size(), 2u);
    // The registry deletes its objects and keeps empty entries.
    for (auto& op : ops_)
        static_cast<void>(op.release());
    ops_.clear();
    app_.registry.DeleteObjects();
    EXPECT_EQ(AutoSoftenImage(window, image), 0);
    EXPECT_EQ(AutoSharpenImage(window, image), 0);
    EXPECT_EQ(app_.boxes.size(), 2u);
}

// A soften or sharpen cancelled part way keeps what its finished tiles
// wrote under its undo version: the fix takes that back, so the picture is
// as it was, unchanged, with no redo step, and nothing is said.
TEST_F(AutoFixesTest, ACancelledSoftenOrSharpenLeavesThePictureAsItWas)
{
    size_fix_test::RecordingFixOperation* filter = Register(kSharpenSoftenCommand, sizeof(SharpenSoftenBlock));
    filter->answerAfterRun = kStatusAlreadyReported;
    for (bool sharpen : {false, true}) {
        SCOPED_TRACE(sharpen ? "sharpen" : "soften");
        ImageDescriptorRecord* image = NoiseImage(120, 110, 23);
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        ImageWindowRecord* window = WindowFor(image);
        EXPECT_EQ(sharpen ? AutoSharpenImage(window, image) : AutoSoftenImage(window, image), 0);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        EXPECT_EQ(image->changed, 0);
        EXPECT_FALSE(CanRedo(image));
        EXPECT_TRUE(app_.boxes.empty());
    }
}

// Escape is pressed once the colour fix has written its first tiles: the
// progress update that notices a change in the picture queues the key.
struct ColourFixCancel {
    ImageDescriptorRecord* image = nullptr;
    std::vector<uint8_t> before;
    bool pressed = false;
};
ColourFixCancel g_colourFixCancel;

void PressEscapeOnceWritten(int16_t)
{
    ColourFixCancel& c = g_colourFixCancel;
    if (c.pressed || c.image == nullptr || ReadPlanePixels(c.image->planes[0]) == c.before)
        return;
    c.pressed = true;
    SetProgressCallback(nullptr);
    if (HWND focus = GetFocus())
        PostMessage(focus, WM_KEYDOWN, VK_ESCAPE, 0);
    else
        PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    vl::platform::AdvanceClock(kProgressEscapePollMs);
}

// The colour fix cancelled while it writes: the picture is as it was, not
// marked changed, with neither a redo step nor an undo step of its own.
TEST_F(AutoFixesTest, AColourFixCancelledPartWayLeavesThePictureAsItWas)
{
    ImageDescriptorRecord* image = NoiseImage(150, 200, 31);
    image->changed = 0;
    ImageWindowRecord* window = WindowFor(image);
    g_colourFixCancel = ColourFixCancel{image, ReadPlanePixels(image->planes[0]), false};
    const bool couldUndo = CanUndo(image);
    SetProgressSuppressed(0);
    SetProgressCallback(PressEscapeOnceWritten);
    const int16_t status = AutoColorImage(window, image);
    SetProgressCallback(nullptr);
    SetProgressSuppressed(1);
    ASSERT_TRUE(g_colourFixCancel.pressed);
    EXPECT_NE(status, 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), g_colourFixCancel.before);
    EXPECT_EQ(image->changed, 0);
    EXPECT_FALSE(CanRedo(image));
    EXPECT_EQ(CanUndo(image), couldUndo);
    EXPECT_TRUE(app_.boxes.empty());
    g_colourFixCancel = ColourFixCancel{};
}

class AutoFixAllTest : public AutoFixesTest {
protected:
    void SetUp() override
    {
        AutoFixesTest::SetUp();
        table_ = Register(kLookupTableCommand, sizeof(LookupTableBlock));
        table_->paint = 90;
        filter_ = Register(kSharpenSoftenCommand, sizeof(SharpenSoftenBlock));
    }
    // Sets the check boxes to the choices given (in the dialog's order).
    static void Choose(HWND d, std::initializer_list<bool> on)
    {
        int id = kAutoFixFirstCheck;
        for (bool wanted : on) {
            if (Checked(d, id) != wanted)
                Press(d, id);
            ++id;
        }
    }
    size_fix_test::RecordingFixOperation* table_ = nullptr;
    size_fix_test::RecordingFixOperation* filter_ = nullptr;
};

// Fix-all's levels on a picture they leave as it was: no step of its own,
// so the one Undo after OK takes back the user's change before the fix-all,
// and Cancel takes back nothing.
TEST_F(AutoFixAllTest, AStepThatChangesNoPixelIsNoUndoStepOfTheFixAll)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        ImageDescriptorRecord* image = NoiseImage(120, 120, 21);
        const std::vector<uint8_t> noise = ReadPlanePixels(image->planes[0]);
        // The user's change: the picture made the grey the stand-in table paints.
        ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
        const std::vector<uint8_t> grey = Uniform(120, 120, 90, 90, 90);
        WritePlanePixels(image->planes[0], grey);
        image->changed = 0;
        ImageWindowRecord* window = WindowFor(image);
        turns_.Push([&](HWND d) {
            Choose(d, {false, false, true, false, false, false, false});
            Press(d, kAutoFixApplyItem);
            Press(d, ok ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(RunAutoFixAll(window, image), 1);
        EXPECT_FALSE(table_->blocks.empty());
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), grey);
        EXPECT_EQ(image->changed, 0);
        EXPECT_FALSE(CanRedo(image));
        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), noise);
        table_->blocks.clear();
    }
}

TEST_F(AutoFixAllTest, FirstUseChoosesColourOnlyForColourImages)
{
    struct Case {
        int depth;
        bool colour;
    };
    for (const Case c : {Case{8, false}, Case{24, true}}) {
        ResetAutoFixState();
        ImageDescriptorRecord* image = NoiseImage(40, 40, 18, c.depth);
        turns_.Push([c](HWND d) {
            for (int id = kAutoFixFirstCheck; id < kAutoFixFirstCheck + kAutoFixChoiceCount; ++id)
                EXPECT_EQ(Checked(d, id), id != kAutoFixFirstCheck + kFixColour || c.colour) << id;
            EXPECT_FALSE(Enabled(d, IDOK));
            EXPECT_FALSE(Visible(d, IDOK));
            Press(d, IDCANCEL);
        });
        EXPECT_EQ(RunAutoFixAll(WindowFor(image), image), 1);
        EXPECT_EQ(GetAutoFixChoices().on[kFixColour], c.colour);
    }
}

TEST_F(AutoFixAllTest, WithEveryChoiceOffNothingIsAppliedAndOkComes)
{
    ImageDescriptorRecord* image = NoiseImage(120, 120, 19);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    turns_.Push([](HWND d) {
        Choose(d, {false, false, false, false, false, false, false});
        Press(d, kAutoFixApplyItem);
        EXPECT_TRUE(Enabled(d, IDOK));
        EXPECT_TRUE(Visible(d, IDOK));
        EXPECT_FALSE(Visible(d, kAutoFixApplyItem));
        EXPECT_FALSE(Enabled(d, kAutoFixApplyItem));
        Press(d, IDOK);
    });
    EXPECT_EQ(RunAutoFixAll(WindowFor(image), image), 1);
    EXPECT_TRUE(table_->blocks.empty());
    EXPECT_TRUE(filter_->blocks.empty());
    EXPECT_FALSE(CanUndo(image));
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    for (bool on : GetAutoFixChoices().on)
        EXPECT_FALSE(on);
}

// Enter presses the default button: Apply while OK is hidden, then OK.
TEST_F(AutoFixAllTest, EnterPressesApplyFirstAndThenOk)
{
    ImageDescriptorRecord* image = NoiseImage(60, 60, 21);
    int defaultBefore = 0, defaultAfter = 0;
    turns_.Push([&](HWND d) {
        Choose(d, {false, false, false, false, false, false, false});
        defaultBefore = LOWORD(SendMessage(d, DM_GETDEFID, 0, 0));
        Press(d, kAutoFixApplyItem);
        defaultAfter = LOWORD(SendMessage(d, DM_GETDEFID, 0, 0));
        Press(d, IDOK);
    });
    EXPECT_EQ(RunAutoFixAll(WindowFor(image), image), 1);
    EXPECT_EQ(defaultBefore, kAutoFixApplyItem);
    EXPECT_EQ(defaultAfter, IDOK);
}

TEST_F(AutoFixAllTest, CancelTakesEveryAppliedFixBackNewestFirst)
{
    ImageDescriptorRecord* image = NoiseImage(120, 120, 20);
    ImageWindowRecord* window = WindowFor(image, 1, 2);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    FixMarkRect(120, ShortRect(5, 5, 115, 110));
    turns_.Push([&](HWND d) {
        // Straighten finds no tilt in a rectangle, silently.
        Choose(d, {true, true, false, true, true, true, true});
        Press(d, kAutoFixApplyItem);
        EXPECT_EQ(image->width, 110);
        EXPECT_EQ(image->height, 105);
        EXPECT_EQ(window->zoomedWidth, 55);
        EXPECT_NE(ReadPlanePixels(image->planes[0]), Crop(before, 120, ShortRect(5, 5, 115, 110)));
        EXPECT_TRUE(Enabled(d, IDOK));
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(RunAutoFixAll(window, image), 1);
    EXPECT_TRUE(app_.boxes.empty());
    ASSERT_EQ(table_->blocks.size(), 1u);
    // Contrast alone: the stretch, without the shift.
    const auto block = Block<LookupTableBlock>(table_->blocks[0]);
    EXPECT_EQ(block.kind, 1);
    EXPECT_EQ(filter_->blocks.size(), 2u);
    EXPECT_EQ(image->width, 120);
    EXPECT_EQ(image->height, 120);
    EXPECT_EQ(window->zoomedWidth, 60);
    EXPECT_EQ(window->zoomedHeight, 60);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_FALSE(CanUndo(image));
    // Nothing cancelled comes back with Redo.
    EXPECT_FALSE(CanRedo(image));
}

// The picture's windows show what Cancel gave back: after the versions
// are switched the whole picture is repainted, also when no step changed
// its size (only the trim and the straighten make the window follow).
ImageDescriptorRecord* g_fixRepaintedImage = nullptr;
std::vector<std::vector<uint8_t>> g_fixRepaints;
void FixRecordRepaint(const ShortRect* area)
{
    if (area == nullptr)
        g_fixRepaints.push_back(ReadPlanePixels(g_fixRepaintedImage->planes[0]));
}

TEST_F(AutoFixAllTest, CancelRepaintsThePictureItGaveBack)
{
    ViewToolCalls calls = DefaultViewToolCalls();
    calls.refreshImageArea = FixRecordRepaint;
    SetViewToolCalls(&calls);
    ImageDescriptorRecord* image = NoiseImage(120, 120, 22);
    g_fixRepaintedImage = image;
    g_fixRepaints.clear();
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    turns_.Push([&](HWND d) {
        // Levels and sharpen only: the picture keeps its size.
        Choose(d, {false, false, true, true, false, false, true});
        Press(d, kAutoFixApplyItem);
        EXPECT_NE(ReadPlanePixels(image->planes[0]), before);
        g_fixRepaints.clear();
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(RunAutoFixAll(WindowFor(image), image), 1);
    SetViewToolCalls(nullptr);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    ASSERT_FALSE(g_fixRepaints.empty());
    EXPECT_EQ(g_fixRepaints.back(), before);
    g_fixRepaintedImage = nullptr;
}

TEST_F(AutoFixAllTest, ACancelMidRunTakesBackWhatWasApplied)
{
    SetProgressSuppressed(0);
    vl::platform::UseManualClock(100000);
    ImageDescriptorRecord* image = NoiseImage(120, 120, 21);
    ImageWindowRecord* window = WindowFor(image);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    FixMarkRect(120, ShortRect(5, 5, 115, 115));
    // Escape pressed in the dialog while the soften runs: the check after
    // it stops the fixes.
    filter_->onRun = [] {
        PostMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        vl::platform::AdvanceClock(kProgressEscapePollMs);
    };
    turns_.Push([&](HWND d) {
        Choose(d, {false, true, true, true, false, true, true});
        Press(d, kAutoFixApplyItem);
        EXPECT_EQ(filter_->blocks.size(), 1u);
        EXPECT_EQ(image->width, 120);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        EXPECT_FALSE(IsAutoFixAllRunning());
        // The dialog stays for another try or Cancel.
        EXPECT_TRUE(Visible(d, kAutoFixApplyItem));
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(RunAutoFixAll(window, image), 1);
    vl::platform::UseRealClock();
    EXPECT_EQ(table_->blocks.size(), 1u);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_FALSE(CanUndo(image));
}

} // namespace
