// The paint engine on real images in the tiled memory: strokes from press
// to release checked pixel for pixel against a direct-buffer renderer, the
// stamp counts, the stroke-wide options, colour picks, the clone source,
// the journal record of a stroke and its replay, and hostile payloads.
#include "tools/PaintEngine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/convert/NoiseTable.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/HsbColor.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "platform/testsupport/TempFolder.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "tools/BrushEffectModes.h"
#include "tools/BrushEngine.h"
#include "tools/BrushKernelsRow.h"
#include "tools/BrushShapes.h"
#include "tools/CapturedPattern.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintKernels.h"
#include "tools/PaintStrokePoints.h"
#include "tools/StrokeStamping.h"
#include "tools/ToolStrokeJournal.h"
#include "tools/ViewMouseDispatch.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/FeedbackDrawing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Codes handed to the report handler, in the order they came. SetUp empties the list, so a test
// that compares it with a one-element vector also proves that no second report was made for the
// same refusal.
std::vector<int16_t> g_reports;
void RecordReport(int16_t code, int16_t) { g_reports.push_back(code); }

// The rectangle is stored by value at the moment of the call, so the tests can look at the areas
// after the stroke without depending on the engine's own rectangle still holding them.
std::vector<ShortRect> g_strokeRepaints;
void RecordRepaint(ImageDescriptorRecord*, const ShortRect* area) { g_strokeRepaints.push_back(*area); }

// One journal call in decoded form: the record's bytes are read back into fields and the points
// are copied out. The points hold the recorded events in order; a clone stroke carries two more at
// the end, the source point and the stroke's first point.
struct JournalCall {
    uint8_t channel;
    int16_t code;
    PaintStrokeRecord record;
    std::vector<ShortPoint> points;
};
std::vector<JournalCall> g_journal;
// Stands in for the program's journal in the fixture. The points arrive as a pointer and a count
// and are copied here, so a later stroke that refills the point list does not change what a test
// compares or replays.
int RecordJournal(ImageDescriptorRecord*, uint8_t channel, int16_t code, const uint8_t* record, int32_t count,
                  const ShortPoint* points)
{
    JournalCall call{channel, code, ReadPaintStrokeRecord(record), {}};
    call.points.assign(points, points + count);
    g_journal.push_back(call);
    return 0;
}
// An adapter for SetPaintPointCallbacks, which takes this as its first function; the other three
// are passed there as they are.
void* CreatePoints() { return LockPaintPointList(); }

// Every field 0 (static storage starts zeroed).
BrushStrokeSettings ZeroedSettings()
{
    static const BrushStrokeSettings zero;
    return zero;
}

bool SamePoint(ShortPoint a, ShortPoint b) { return a.x == b.x && a.y == b.y; }

// The selection blend as the tests expect it. The mask byte becomes a weight out of 256: 0 stays
// 0, other bytes go up by one, so 255 weighs 256 and gives the incoming byte exactly. With 0x80
// the weight is 129: stored 0 and incoming 255 give 129 * 255 / 256 = 128.
uint8_t MaskBlend(int stored, int incoming, int mask)
{
    const int w = mask == 0 ? 0 : mask + 1;
    return static_cast<uint8_t>((stored * (256 - w) + w * incoming) / 256);
}

// The reference: every stamp of a stroke laid straight into a byte array.
struct ReferenceCanvas {
    // bpp counts bytes a pixel, not bits: 1 for grey, 3 for RGB, 4 for CMYK. It is the stride
    // between pixels in the interleaved rows of `pixels`.
    int width, height, bpp;
    Bytes pixels;
    Bytes mask; // the brush, W x H

    // Stamp centres of a stroke through the points: spacing in percent of
    // the larger side, n = (distance + step / 2) / step stamps per event.
    std::vector<ShortPoint> StampCentres(const std::vector<ShortPoint>& points, int W, int H, int spacing) const
    {
        // The press itself lays the first stamp, so a path of one point gives one centre.
        std::vector<ShortPoint> out{points[0]};
        int lx = points[0].x, ly = points[0].y;
        for (size_t i = 1; i < points.size(); ++i) {
            const int dx = points[i].x - lx, dy = points[i].y - ly;
            // The step is rounded to the nearest pixel and held at 1 or more, which keeps the
            // division below from dividing by zero. A brush of 9 at 25 percent gives (225 + 50) /
            // 100 = 2, one of 20 gives 550 / 100 = 5.
            const int step = std::max(1, (std::max(W, H) * spacing + 50) / 100);
            int d = 0;
            // Whole-number square root, rounded down: (3, 4) gives 5, and (1, 1) gives 1. It
            // avoids floating point, where rounding could add or drop a stamp.
            while ((d + 1) * (d + 1) <= dx * dx + dy * dy)
                ++d;
            // Half a step is added before dividing, so a stamp comes as soon as the pointer is
            // about half a step away. With step 5, 12 pixels give 14 / 5 = 2 stamps and 2 pixels
            // give 4 / 5 = 0. Spacing 0 skips the distance and lays one stamp for the event.
            const int n = spacing == 0 ? 1 : (d + step / 2) / step;
            // An event too close for a stamp leaves lx and ly where they are, so short moves add
            // up until their sum is long enough. Moving the start here would let a slow drag paint
            // nothing at all.
            if (n == 0)
                continue;
            // The stamps divide the way from the last counted event evenly, with the division cut
            // toward zero. For k = n the result is the event's own point, so rounding does not
            // build up along the path. From x = 10 to 15 with three stamps the centres are 11, 13
            // and 15.
            for (int k = 1; k <= n; ++k)
                out.emplace_back(static_cast<int16_t>(lx + k * dx / n), static_cast<int16_t>(ly + k * dy / n));
            lx = points[i].x;
            ly = points[i].y;
        }
        return out;
    }
    // Lays each stamp; selection < 0 means no selection mask.
    void Paint(const std::vector<ShortPoint>& centres, int W, int H, const uint8_t* colour, int selection)
    {
        // Half the brush rounded up, which settles where an even brush sits: side 9 gives 5 and a
        // stamp from centre - 4 to centre + 4, side 20 gives 10 and one from centre - 9 to centre
        // + 10.
        const int hw = (W + 1) / 2, hh = (H + 1) / 2;
        for (ShortPoint c : centres) {
            // The centre is pulled in until the brush lies wholly on the plane. For W = 9 on width
            // 200 it stays in 4 to 195, so the left edge runs from 0 to 191. The brush must not be
            // larger than the plane, because std::clamp needs its lower bound to be no greater
            // than the upper one.
            const int xk = std::clamp<int>(c.x, hw - 1, width - W + hw - 1);
            const int yk = std::clamp<int>(c.y, hh - 1, height - H + hh - 1);
            const int left = xk - hw + 1, top = yk - hh + 1;
            for (int r = 0; r < H; ++r)
                for (int q = 0; q < W; ++q) {
                    // The brush mask is packed with W bytes a row. A zero byte leaves the pixel
                    // alone, and skipping it here also keeps the selection blend away from it.
                    const int m = mask[r * W + q];
                    if (m == 0)
                        continue;
                    uint8_t* p = &pixels[(static_cast<size_t>(top + r) * width + left + q) * bpp];
                    for (int k = 0; k < bpp; ++k) {
                        const int v = p[k];
                        // A mask byte of 255 counts as 256, so the shift gives the paint colour
                        // exactly; with (m * difference) >> 8 full paint would stop short of it.
                        // The difference may be negative, and the shift then rounds down, not
                        // toward zero.
                        const int painted = v + (((colour[k] - v) * (m + 1)) >> 8);
                        // The selection blend works on the pixel as the earlier stamps left it, so
                        // overlapping stamps go on moving toward the paint. At weight 129 black
                        // under paint 200 becomes 100 after one stamp and 150 after two.
                        p[k] = selection < 0 ? static_cast<uint8_t>(painted) : MaskBlend(v, painted, selection);
                    }
                }
        }
    }
};

// The bench for the engine tests: SetUp starts the tiled memory and puts recorders in place of the
// repaint, journal and report handlers; Image and Window make what a stroke needs and keep it for
// TearDown; Use sets the tool, and Stroke or Send drives the engine by mouse messages. The tests
// then read pixels back and look at the three recorded lists.
class PaintEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The second argument is the memory budget in pages, as the large-image test below works
        // it out from kTmmPageKB. The spill folder belongs to folder_, which is declared before
        // memory_ and so is still there when the memory goes.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
        g_reports.clear();
        g_strokeRepaints.clear();
        g_journal.clear();
        // The engine, its hooks and its tool state are global and outlive a test, so they are
        // reset here before the callbacks go in. The resets must come first, or they could clear
        // what was just installed.
        SetReportErrorCodeHandler(RecordReport);
        ResetEngineToolHooks();
        ResetEngineToolState();
        ResetPaintEngine();
        ResetBrushPresetTable();
        SetPaintJournalCallbacks(RecordRepaint, RecordJournal, nullptr);
        SetPaintPointCallbacks(CreatePoints, UnlockPaintPointList, ClearPaintPointList, AppendPaintPoint);
        // The RGB, CMYK and index forms of the two colours are deliberately unrelated to each
        // other. A stroke that took the wrong form for the picture's depth would paint bytes that
        // no expectation here matches: (200, 30, 60) belongs to RGB, (20, 180, 40, 60) to CMYK and
        // 40 to grey.
        const BYTE fg[4] = {200, 30, 60, 0}, bg[4] = {10, 250, 90, 0};
        const BYTE fgInk[4] = {20, 180, 40, 60}, bgInk[4] = {5, 6, 7, 8};
        SetForegroundColor(fg);
        SetBackgroundColor(bg);
        SetForegroundCmyk(fgInk);
        SetBackgroundCmyk(bgInk);
        SetForegroundIndex(40);
        SetBackgroundIndex(220);
        // The preferences block is shared by the whole program, and the eyedropper tests change
        // its option bits, so the value is kept here for TearDown.
        savedOptions_ = GetPreferences()->paintEngineOptions;
    }
    void TearDown() override
    {
        GetPreferences()->paintEngineOptions = savedOptions_;
        // The engine is reset while the images still exist, since it can hold on to one of them as
        // its clone source.
        ResetPaintEngine();
        FreeBrushEngine();
        FreeCapturedPatterns();
        // Windows go before the images they point to.
        for (ImageWindowRecord* window : windows_)
            FreeImageWindowRecord(window);
        for (ImageDescriptorRecord* image : images_) {
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        FreePaintPointList();
        ResetEngineToolState();
        ResetEngineToolHooks();
        // The tiled memory goes after the images have been freed, because their planes live in it.
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }

    // Makes a picture filled with one value and registers it, so a test does not free it itself.
    // The types used with it are 1 for grey, 2 for indexed, 3 for RGB and 4 for CMYK, with depth
    // 8, 8, 24 and 32.
    ImageDescriptorRecord* Image(int depth, int type, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, value);
        images_.push_back(image);
        // The selection covers the whole plane, as a rectangle and as a mask of 255 bytes. Tests
        // of partial selection write over the mask afterwards and allocate an outline as well.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        Bytes all(static_cast<size_t>(width) * height, 255);
        // TmmPutPlaneRect writes to whichever image was selected last, so the two calls belong
        // together in this order. It takes the height before the width.
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        EXPECT_GE(TmmPutPlaneRect(all.data(), 0, 0, image->planes[0].height, image->planes[0].width), 0);
        return image;
    }
    ImageWindowRecord* Window(ImageDescriptorRecord* image)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        windows_.push_back(window);
        window->image = image;
        // The low bits of the view mask match the channel count: one bit for 8-bit pictures, three
        // for 24-bit, four for 32-bit. Stroke passes the same byte to SaveUndoRegion, so picture
        // and mask have to agree.
        window->viewMask = image->depth == 24 ? 0x87 : (image->depth == 32 ? 0x8F : 0x81);
        window->zoomNumerator = window->zoomDenominator = 1;
        return window;
    }
    // Settings that give plain full paint: full opacity, full strength and a hard tip whose mask
    // holds just 0 and 255 at side 9, as the golden test asserts. Each test starts from these and
    // changes only what it is about, with the rest of the fields at 0.
    static BrushStrokeSettings HardBrush(int side = 9)
    {
        BrushStrokeSettings s = ZeroedSettings();
        s.Width = s.Height = static_cast<int16_t>(side);
        s.ShapeKind = kBrushShapeRound;
        s.Strength = 100;
        s.Spacing = 25;
        s.Opacity = 255;
        s.Tip = 10;
        s.TimerInterval = 50;
        return s;
    }
    // The tool of the code current with these settings, as the brush tools
    // leave the engine before a press.
    static void Use(int16_t code, const BrushStrokeSettings& s, int depth)
    {
        // The tool is selected first and the brush engine is then set up for the same code and
        // depth; a press needs both. An ASSERT in a helper leaves only the helper, so a failure
        // here is recorded but the calling test runs on.
        SelectTool(code);
        ASSERT_EQ(SetUpBrushEngine(&s, code, static_cast<int16_t>(depth), 0), 0);
    }
    // The handler takes the keys before the coordinates; here they come last so that most calls
    // can leave them out. The coordinates are cut to 16 bits, and negative ones stand for points
    // outside the plane.
    static int16_t Send(ImageWindowRecord* w, uint16_t message, int x, int y, uint16_t keys = 0)
    {
        return PaintEngineHandleMessage(w, message, keys, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    // Press, moves, release, with the undo copy made first as the view does.
    static int16_t Stroke(ImageWindowRecord* w, const std::vector<ShortPoint>& points)
    {
        // A test that drives the engine with Send has to make this undo copy itself before the
        // press; those that need to look at the state in the middle of a stroke do so.
        EXPECT_EQ(SaveUndoRegion(w->image, 0, static_cast<uint8_t>(w->viewMask), 1), 0);
        // The result of the press is what the caller gets: 1 when the stroke started, 0 when it
        // was refused. Moves and release are sent either way, so a refused stroke is also shown to
        // ignore what follows it.
        const int16_t pressed = Send(w, kPaintLeftDown, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i)
            Send(w, kPaintMouseMove, points[i].x, points[i].y);
        Send(w, kPaintLeftUp, points.back().x, points.back().y);
        return pressed;
    }
    // Points from x0 toward x1, the sign of step giving the direction. The end is included only
    // when the step divides the span: Line(15, 85, 50, 3) stops at 84. A step of 0 must not be
    // passed, since x would never advance.
    static std::vector<ShortPoint> Line(int x0, int x1, int y, int step)
    {
        std::vector<ShortPoint> out;
        for (int x = x0; step > 0 ? x <= x1 : x >= x1; x += step)
            out.emplace_back(static_cast<int16_t>(x), static_cast<int16_t>(y));
        return out;
    }
    // The mask the reference renderer uses, made by the engine's own shape generator. The
    // generator gets the full-size buffer, and the packed rows of `side` bytes are then cut out of
    // it to fit the mask[r * W + q] look-up.
    static Bytes HardMask(int side)
    {
        Bytes mask(kBrushMaskBytes, 0);
        GenerateBrushShapeWithTip(kBrushShapeRound, static_cast<int16_t>(side), static_cast<int16_t>(side),
                                  mask.data(), static_cast<int16_t>(side), 10);
        mask.resize(static_cast<size_t>(side) * side);
        return mask;
    }
    // Reads the whole plane back and cuts out one pixel of depth / 8 bytes, so the result can be
    // compared with a byte list directly. Each call costs a full read; loops over many pixels use
    // ReadPlanePixels once.
    static Bytes Pixel(const ImagePlaneDescriptor& plane, int x, int y)
    {
        const Bytes all = ReadPlanePixels(plane);
        const int bpp = plane.depth / 8;
        return Bytes(all.begin() + (static_cast<ptrdiff_t>(y) * plane.width + x) * bpp,
                     all.begin() + (static_cast<ptrdiff_t>(y) * plane.width + x + 1) * bpp);
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    // Owned by the fixture from the moment Image or CheckeredPicture adds them.
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<ImageWindowRecord*> windows_;
    uint32_t savedOptions_ = 0;
};

// ---- The golden stroke ----------------------------------------------------------

TEST_F(PaintEngineTest, GoldenStrokeMatchesTheReferenceRenderer)
{
    struct Case {
        const char* name;
        int depth;
        int opacity;
        int selection; // mask byte, -1 none
    };
    const Case cases[] = {
        {"rgb", 24, 255, -1}, {"rgb opacity 229", 24, 229, -1}, {"rgb through mask 0x80", 24, 255, 0x80},
        {"cmyk", 32, 255, -1}, {"grey", 8, 255, -1},
    };
    // The reference treats a mask byte as a weight, and a hard brush makes that weight all or
    // nothing. The loop below makes sure of it, so that a difference in pixels points to the
    // placing of stamps or to the blends and not to soft edges.
    const Bytes mask = HardMask(9);
    for (uint8_t m : mask)
        ASSERT_TRUE(m == 0 || m == 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = Image(c.depth, c.depth == 8 ? 1 : (c.depth == 24 ? 3 : 4), 200, 100, 0);
        // A gradient under the stroke, so that misplaced pixels show.
        const int bpp = c.depth / 8;
        // Seven a byte plus i / 600, which on the RGB picture is the row number (200 pixels of 3
        // bytes). Neighbouring pixels and rows differ, so a stamp one pixel off changes the
        // comparison.
        Bytes start(static_cast<size_t>(200) * 100 * bpp);
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = static_cast<uint8_t>((i * 7 + i / 600) & 0xFF);
        WritePlanePixels(image->planes[0], start);
        // A mask of one half-weight byte over the whole picture, with the outline allocated and
        // marked as shown. The reference gets the same byte through c.selection.
        if (c.selection >= 0) {
            Bytes sel(200 * 100, static_cast<uint8_t>(c.selection));
            ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
            ASSERT_GE(TmmPutPlaneRect(sel.data(), 0, 0, 100, 200), 0);
            ASSERT_NE(AllocateSelectionOutline(image), nullptr);
            image->outlineShown = 1;
        }
        ImageWindowRecord* window = Window(image);
        BrushStrokeSettings s = HardBrush();
        s.Opacity = static_cast<int16_t>(c.opacity);
        Use(19, s, c.depth);
        // Seventeen events, 5 pixels apart. With side 9 and spacing 25 the step is 2, so each move
        // lays (5 + 1) / 2 = 3 stamps and the stroke has 1 + 16 * 3 = 49.
        const std::vector<ShortPoint> points = Line(10, 90, 50, 5);
        g_strokeRepaints.clear();
        ASSERT_EQ(Stroke(window, points), 1);

        ReferenceCanvas ref{200, 100, bpp, start, mask};
        // The colour form depends on the depth: inks for 32 bits, RGB for 24. A grey picture
        // paints with the foreground index, which SetUp put at 40.
        const uint8_t* colour = c.depth == 32 ? GetForegroundCmyk() : GetForegroundColor();
        uint8_t grey[4] = {40, 40, 40, 40};
        const auto centres = ref.StampCentres(points, 9, 9, 25);
        ref.Paint(centres, 9, 9, c.depth == 8 ? grey : colour, c.selection);
        // Opacity is applied once to the finished stroke against the pixels before it, not stamp
        // by stamp, or overlaps would add up. Full opacity is left out because the formula falls
        // short there: paint 200 over 0 would give (255 * 200) >> 8 = 199.
        if (c.opacity != 255) {
            for (size_t i = 0; i < ref.pixels.size(); ++i)
                ref.pixels[i] = static_cast<uint8_t>((c.opacity * ref.pixels[i] + (256 - c.opacity) * start[i]) >> 8);
        }
        const Bytes painted = ReadPlanePixels(image->planes[0]);
        ASSERT_EQ(painted.size(), ref.pixels.size());
        // The wrong bytes are counted so that a failure gives one number, not thousands of
        // messages.
        size_t wrong = 0;
        for (size_t i = 0; i < painted.size(); ++i)
            wrong += painted[i] != ref.pixels[i];
        EXPECT_EQ(wrong, 0u);
        EXPECT_NE(painted, start);
        // One repaint per 16 stamps and one at each segment's end, each
        // covering what changed, and no buffers left open.
        EXPECT_GE(g_strokeRepaints.size(), points.size());
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        // One stroke makes one journal call. The list is emptied for the next case, since SetUp
        // runs only once for the whole loop.
        EXPECT_EQ(g_journal.size(), 1u);
        g_journal.clear();
        // The settings come back as they were before the press.
        EXPECT_EQ(GetPaintEngineState().settings.Opacity, c.opacity);
        EXPECT_EQ(GetPaintEngineState().settings.OptionFlags & 0x8000, 0);
    }
}

// ---- Palette pictures -------------------------------------------------------------

// An indexed picture whose pixels alternate between entries 3 and 200, with
// a palette of distinct colours in which entry 77 is the foreground colour
// (200, 30, 60) exactly; or a grey picture of the same bytes.
ImageDescriptorRecord* CheckeredPicture(std::vector<ImageDescriptorRecord*>& images, bool indexed, Bytes* start)
{
    // The image goes straight into the fixture's list, so TearDown frees it. Unlike Image, this
    // sets only the selection rectangle and leaves the mask as it was made.
    ImageDescriptorRecord* image = MakeFilledImage(8, indexed ? 2 : 1, 100, 100, 0);
    images.push_back(image);
    image->planes[0].selection = ShortRect(0, 0, 100, 100);
    if (indexed) {
        image->palette.count = 256;
        for (int i = 0; i < 256; ++i) {
            // The first two components, i and 255 - i, already make the entries distinct. Entry 77
            // is written afterwards with the foreground colour, so looking up the paint has one
            // exact match.
            image->palette.entries[i][0] = static_cast<uint8_t>(i);
            image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
            image->palette.entries[i][2] = static_cast<uint8_t>((i * 37) & 0xFF);
        }
        image->palette.entries[77][0] = 200;
        image->palette.entries[77][1] = 30;
        image->palette.entries[77][2] = 60;
    }
    start->assign(100 * 100, 0);
    // Odd squares hold 200 and even ones 3. Both numbers are far from 77, so a blend between
    // entries would show as some other number.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            (*start)[static_cast<size_t>(y) * 100 + x] = ((x + y) & 1) != 0 ? 200 : 3;
    WritePlanePixels(image->planes[0], *start);
    return image;
}

// One soft stamp on a grey and an indexed picture of the same bytes, compared with a calculation
// made here pixel by pixel. The two cases share mask, position and start, and differ only in how
// the mask byte is used.
TEST_F(PaintEngineTest, ASoftStampOnPaletteEntriesTakesThePaintEntryFromHalfTheMaskOn)
{
    // One stamp of a soft round brush: a grey picture blends every pixel
    // under the mask as before; an indexed one gives the paint's entry where
    // the mask is 128 or more and keeps the old entry elsewhere, never a
    // number between two entries.
    Bytes soft(kBrushMaskBytes, 0);
    GenerateBrushShapeWithTip(kBrushShapeRound, 15, 15, soft.data(), 15, 1);
    soft.resize(15 * 15);
    int between = 0;
    for (uint8_t m : soft)
        between += m != 0 && m != 255;
    // More than 100 of the 225 mask bytes must lie strictly between 0 and 255; with a hard mask
    // both rules would give the same picture and the test would show nothing.
    ASSERT_GT(between, 100);
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "grey");
        Bytes start;
        ImageDescriptorRecord* image = CheckeredPicture(images_, indexed, &start);
        ImageWindowRecord* window = Window(image);
        BrushStrokeSettings s = HardBrush(15);
        s.Tip = 1;
        Use(19, s, 8);
        // The second point equals the first, so the move covers no distance and lays nothing: with
        // step 4, (0 + 2) / 4 is 0. Only the stamp of the press is on the picture.
        ASSERT_EQ(Stroke(window, {ShortPoint(50, 50), ShortPoint(50, 50)}), 1);

        // The indexed picture looks up the foreground RGB in its palette and finds entry 77; the
        // grey one uses the foreground index 40 as its level.
        const uint8_t paint = indexed ? 77 : 40;
        Bytes expected = start;
        for (int r = 0; r < 15; ++r)
            for (int q = 0; q < 15; ++q) {
                const int m = soft[static_cast<size_t>(r) * 15 + q];
                // The brush's corner is at 43 for a centre of 50: half of 15 rounded up is 8, and
                // 50 - 8 + 1 = 43.
                uint8_t& v = expected[static_cast<size_t>(43 + r) * 100 + 43 + q];
                if (indexed)
                    v = m >= 128 ? paint : v;
                else if (m != 0)
                    v = static_cast<uint8_t>(v + (((paint - v) * (m + 1)) >> 8));
            }
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), expected);
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    }
}

// The indexed rule with many options on at once. No exact picture is expected, only that each
// changed byte is 77, since texture and the other options decide which pixels take paint.
TEST_F(PaintEngineTest, TheDefaultBrushOnPaletteEntriesPaintsOnlyTheOldAndThePaintEntry)
{
    // The paint brush as the tool sets it up (opacity 90 %, strength 60,
    // soft tip, paper texture), with colour pickup, drips and colour cycling
    // on as well: on an indexed picture every pixel keeps its entry or takes
    // entry 77. Below half opacity the stroke changes nothing.
    struct Case {
        const char* name;
        int opacity;
        bool changes;
    };
    // The opacity acts as a threshold on entries: 229 of 256 is past the half and lets the paint
    // entry through, 100 is below it and keeps each old entry.
    for (const Case& c : {Case{"opacity 229", 229, true}, Case{"opacity 100", 100, false}}) {
        SCOPED_TRACE(c.name);
        Bytes start;
        ImageDescriptorRecord* image = CheckeredPicture(images_, true, &start);
        ImageWindowRecord* window = Window(image);
        BrushStrokeSettings s = HardBrush(21);
        s.Tip = 5;
        s.Strength = 60;
        s.Spacing = 15;
        s.Opacity = static_cast<int16_t>(c.opacity);
        s.ColorPickup = 30;
        s.StrokeFlags = kStrokePaperTexture | 0x20 | 0x200;
        Use(19, s, 8);
        ASSERT_EQ(Stroke(window, Line(15, 85, 50, 3)), 1);
        const Bytes painted = ReadPlanePixels(image->planes[0]);
        // `foreign` counts bytes that are neither the old entry nor the paint entry, the sign of
        // arithmetic on entry numbers. It has to be 0 in both cases.
        size_t changed = 0, foreign = 0;
        for (size_t i = 0; i < painted.size(); ++i) {
            changed += painted[i] != start[i];
            foreign += painted[i] != start[i] && painted[i] != 77;
        }
        EXPECT_EQ(foreign, 0u);
        if (c.changes)
            EXPECT_GT(changed, 500u);
        else
            EXPECT_EQ(changed, 0u);
        // The settings come back as they were before the press.
        EXPECT_EQ(GetPaintEngineState().settings.Opacity, c.opacity);
        EXPECT_EQ(GetPaintEngineState().settings.StrokeFlags, kStrokePaperTexture | 0x20 | 0x200);
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    }
}

// Each tool runs on an indexed and a grey picture with the same settings. The grey run is the
// control: without it a tool that did nothing anywhere would pass.
TEST_F(PaintEngineTest, KernelsThatWorkOutBytesFromBytesLeavePaletteEntriesAlone)
{
    // Lighten, darken, soften, sharpen, the effect brush, despeckle and the
    // look-up smudge would make entry numbers of unrelated colours: on an
    // indexed picture their strokes change nothing, while on a grey picture
    // the same strokes still paint.
    struct Case {
        int16_t code;
        int16_t paintMode;
    };
    // Pairs of tool code and paint mode. Only code 35 needs a mode other than 0, and it also gets
    // its own stroke flag below.
    const Case cases[] = {{9, 0}, {21, 0}, {10, 0}, {22, 0}, {26, 0}, {36, 0}, {35, 5}};
    for (const Case& c : cases) {
        for (const bool indexed : {true, false}) {
            SCOPED_TRACE(std::to_string(c.code) + (indexed ? " indexed" : " grey"));
            Bytes start;
            ImageDescriptorRecord* image = CheckeredPicture(images_, indexed, &start);
            ImageWindowRecord* window = Window(image);
            BrushStrokeSettings s = HardBrush(9);
            s.PaintMode = c.paintMode;
            s.Strength = 40;
            s.StrokeFlags = c.code == 35 ? 0x1000 : 0;
            s.LutContrast = 100;
            Use(c.code, s, 8);
            // The result of the press is not checked, so whether a tool refuses an indexed picture
            // or runs without effect is left open; the pixels alone decide.
            Stroke(window, Line(20, 80, 50, 4));
            const bool same = ReadPlanePixels(image->planes[0]) == start;
            // One check for both directions: the indexed picture has to be the same as before, the
            // grey one has to differ.
            EXPECT_EQ(same, indexed);
            EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
            // The next tool starts from a clean engine; state kept by one kernel must not reach
            // the one after it.
            ResetPaintEngine();
        }
    }
}

TEST(PaintStrokeOpacityTest, BlendMatchesThePlainSumForEveryOpacityAndLength)
{
    // The stroke's opacity blend against the plain sum: every opacity the
    // settings can hold and a few beyond, region lengths of odd pixel
    // counts at one to five bytes a pixel.
    std::vector<uint8_t> painted(64 * 64 * 5 + 7), before(painted.size()), plane(painted.size());
    // The two inputs follow different patterns, so swapped arguments give other bytes. The buffers
    // are 20,487 bytes long, and the longest region is 63 * 65 * 5 = 20,475, which leaves room for
    // the byte read behind it.
    for (size_t i = 0; i < painted.size(); ++i) {
        painted[i] = static_cast<uint8_t>(i * 71 + 3);
        before[i] = static_cast<uint8_t>(i * 13 + i / 64);
    }
    // Beyond 0 to 256 one of the two weights is negative and the sum can leave the byte range. The
    // expectation then keeps the low eight bits, and the blend must wrap in the same way and not
    // clamp.
    for (int opacity = -2; opacity <= 258; ++opacity) {
        // Lengths of 0, 1, 243, 22, 16,384 and 20,475 bytes. The odd ones do not divide into wide
        // blocks, so a blend that works in blocks has to handle its remainder too.
        for (const size_t count : {size_t{0}, size_t{1}, size_t{9 * 9 * 3}, size_t{11 * 2}, size_t{64 * 64 * 4},
                                   size_t{63 * 65 * 5}}) {
            std::fill(plane.begin(), plane.end(), uint8_t{0xEE});
            BlendStrokeOpacity(plane.data(), painted.data(), before.data(), count, opacity);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(plane[i], static_cast<uint8_t>((opacity * painted[i] + (256 - opacity) * before[i]) >> 8))
                    << "opacity " << opacity << ", byte " << i << " of " << count;
            // The byte right behind the region still has its filler, so the blend wrote no further
            // than `count`, including for an empty region.
            ASSERT_EQ(plane[count], 0xEE);
        }
    }
}

TEST(PaintStrokeLimitTest, LighterAndDarkerKeepTheRightByteOfEveryPairAtOneToFiveBytesAPixel)
{
    // Against the byte-by-byte rule: colour and grey pixels keep the larger
    // byte for lighter, inks (four bytes and more) the smaller; odd lengths.
    for (int bpp = 1; bpp <= 5; ++bpp) {
        for (const size_t pixels : {size_t{0}, size_t{1}, size_t{7}, size_t{33}, size_t{64 * 64}}) {
            const size_t count = pixels * static_cast<size_t>(bpp);
            // One byte more than the region is filled, as a guard against writing past the end.
            std::vector<uint8_t> before(count + 1), work(count + 1);
            for (size_t i = 0; i <= count; ++i) {
                before[i] = static_cast<uint8_t>(i * 53 + 7);
                work[i] = static_cast<uint8_t>(i * 29 + 100);
            }
            for (const bool lighter : {true, false}) {
                // Both directions start from the same work bytes, so the second is not tested on
                // the result of the first.
                std::vector<uint8_t> got(work);
                if (lighter)
                    KeepLighterBytes(got.data(), before.data(), count, bpp);
                else
                    KeepDarkerBytes(got.data(), before.data(), count, bpp);
                // More ink is darker, so the comparison turns round at four bytes a pixel. Lighter
                // at 3 bytes: true == true, the larger byte. Lighter at 4: true == false, the
                // smaller. Darker at 4: false == false, the larger.
                const bool larger = lighter == (bpp < 4);
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(got[i], larger ? std::max(work[i], before[i]) : std::min(work[i], before[i]))
                        << bpp << " bytes a pixel, byte " << i << (lighter ? " lighter" : " darker");
                ASSERT_EQ(got[count], work[count]);
            }
        }
    }
}

// ---- Stamp counts -----------------------------------------------------------------

TEST_F(PaintEngineTest, StampCountFollowsSpacingAndDistance)
{
    struct Case {
        int dx, dy, side, spacing, stamps;
    };
    // Traced with step 5 for side 20 at 25 percent: 12 pixels give 14 / 5 = 2, and (3, 4) is 5
    // long and gives 7 / 5 = 1. Side 1 at 1 percent would have step 0 and is raised to 1. The long
    // case has step 639 and distance 42,426, so (42,426 + 319) / 639 = 66; its squared distance of
    // 1.8 billion still fits 32 bits.
    for (const Case& c : {Case{12, 0, 20, 25, 2}, Case{2, 0, 20, 25, 0}, Case{0, 0, 20, 25, 0}, Case{3, 4, 20, 25, 1},
                          Case{40, 0, 9, 0, 1}, Case{1, 0, 1, 1, 1}, Case{30000, 30000, 64, 999, 66}}) {
        EXPECT_EQ(StrokeStampCount(c.dx, c.dy, c.side, c.side, c.spacing), c.stamps)
            << c.dx << "," << c.dy << " side " << c.side << " spacing " << c.spacing;
    }
}

// The same counting rule seen through real events, with side 20 and so a step of 5. Send is used
// in place of Stroke because the counters are read between events.
TEST_F(PaintEngineTest, EventsLayTheStampsTheirDistanceAsks)
{
    ImageDescriptorRecord* image = Image(24, 3, 120, 80, 255);
    ImageWindowRecord* window = Window(image);
    BrushStrokeSettings s = HardBrush(20);
    Use(19, s, 24);
    ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
    ASSERT_EQ(Send(window, kPaintLeftDown, 40, 40), 1);
    EXPECT_EQ(GetPaintEngineSnapshot().stampsLaid, 1);
    Send(window, kPaintMouseMove, 52, 40); // 12 pixels: two stamps
    EXPECT_EQ(GetPaintEngineSnapshot().lastSegmentStamps, 2);
    Send(window, kPaintMouseMove, 54, 40); // 2 pixels: none, the distance waits
    EXPECT_EQ(GetPaintEngineSnapshot().lastSegmentStamps, 0);
    // Measured from x = 52, where the last stamp was laid, and not from the event at 54: (4 + 2) /
    // 5 = 1. From 54 it would be 2 pixels and again no stamp.
    Send(window, kPaintMouseMove, 56, 40); // 4 from the last stamp: one
    EXPECT_EQ(GetPaintEngineSnapshot().lastSegmentStamps, 1);
    Send(window, kPaintLeftUp, 56, 40);
    // The press, two stamps, none and one make 4; the release at the same place adds nothing.
    EXPECT_EQ(GetPaintEngineSnapshot().stampsLaid, 4);

    // Spacing 0: one stamp per event however far; a press without a move
    // lays one stamp.
    s.Spacing = 0;
    Use(19, s, 24);
    Stroke(window, {ShortPoint(20, 20), ShortPoint(60, 20), ShortPoint(100, 60)});
    EXPECT_EQ(GetPaintEngineSnapshot().stampsLaid, 3);
    Stroke(window, {ShortPoint(30, 30)});
    // The counter starts again at each press: 1 here, not 4 together with the stroke before.
    EXPECT_EQ(GetPaintEngineSnapshot().stampsLaid, 1);
}

// The repaint rectangles are compared by number. Stamp centres of a 20 wide brush reach from
// centre - 9 up to, but not including, centre + 11, and the engine adds one pixel on each side.
TEST_F(PaintEngineTest, RepaintsComeEverySixteenStampsAndAtTheSegmentsEnd)
{
    ImageDescriptorRecord* image = Image(24, 3, 200, 60, 255);
    ImageWindowRecord* window = Window(image);
    Use(19, HardBrush(20), 24);
    ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
    ASSERT_EQ(Send(window, kPaintLeftDown, 30, 30), 1);
    ASSERT_EQ(g_strokeRepaints.size(), 1u);
    // The press: the stamp's region (centre 30, 20 wide: 21 to 41) and a
    // pixel around it.
    EXPECT_EQ(g_strokeRepaints[0].left, 21 - 1);
    EXPECT_EQ(g_strokeRepaints[0].top, 21 - 1);
    EXPECT_EQ(g_strokeRepaints[0].right, 41 + 1);
    EXPECT_EQ(g_strokeRepaints[0].bottom, 41 + 1);
    g_strokeRepaints.clear();
    // 100 pixels at step 5 are (100 + 2) / 5 = 20 stamps, centred at 35, 40 and so on to 130.
    Send(window, kPaintMouseMove, 130, 30); // 20 stamps 5 apart: 16, then the last 4
    EXPECT_EQ(GetPaintEngineSnapshot().lastSegmentStamps, 20);
    ASSERT_EQ(g_strokeRepaints.size(), 2u);
    // The first sixteen stamps run from centre 35 to 30 + 16 * 5 = 110, so the area goes from 25
    // to 122. The last four run from 115 to 130, so the second area goes from 105 to 142 and does
    // not include the first again.
    EXPECT_EQ(g_strokeRepaints[0].left, 35 - 9 - 1);
    EXPECT_EQ(g_strokeRepaints[0].right, 110 - 9 + 20 + 1);
    EXPECT_EQ(g_strokeRepaints[1].left, 115 - 9 - 1);
    EXPECT_EQ(g_strokeRepaints[1].right, 130 - 9 + 20 + 1);
    Send(window, kPaintLeftUp, 130, 30);
}

TEST_F(PaintEngineTest, AirbrushTicksEachLayAnotherStamp)
{
    ImageDescriptorRecord* image = Image(24, 3, 64, 64, 255);
    ImageWindowRecord* window = Window(image);
    BrushStrokeSettings s = HardBrush(9);
    Use(8, s, 24);
    ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
    ASSERT_EQ(Send(window, kPaintLeftDown, 30, 30), 1);
    // Moves do not paint with airbrush behaviour; ticks do, even in place.
    Send(window, kPaintMouseMove, 40, 30);
    // Still the one stamp of the press: the move to x = 40 has not painted.
    EXPECT_EQ(GetPaintEngineSnapshot().stampsLaid, 1);
    for (int tick = 1; tick <= 5; ++tick) {
        // A tick at the place of the last stamp has no distance, and with the spacing rule of the
        // paint brush it would lay nothing. Here it lays one stamp each time, so paint builds up
        // under a resting pointer.
        Send(window, kPaintRepeatTick, 30, 30);
        EXPECT_EQ(GetPaintEngineSnapshot().stampsLaid, 1 + tick);
    }
    Send(window, kPaintLeftUp, 30, 30);
    ASSERT_EQ(g_journal.size(), 1u);
    // The press and five ticks. The move is missing from the points, so a replay, which lays a
    // stamp for each one, gives the same number.
    EXPECT_EQ(g_journal[0].points.size(), 6u);
}

// ---- Stroke-wide options ----------------------------------------------------------

TEST_F(PaintEngineTest, OpacityHoldsAcrossCrossingsAndAddsPerStroke)
{
    // A black picture and white paint make the blended byte show the covered share directly.
    ImageDescriptorRecord* image = Image(24, 3, 80, 40, 0);
    ImageWindowRecord* window = Window(image);
    BrushStrokeSettings s = HardBrush(9);
    s.Opacity = 128;
    Use(19, s, 24);
    const BYTE white[4] = {255, 255, 255, 0};
    SetForegroundColor(white);
    std::vector<ShortPoint> back;
    // Four passes to and fro between x = 20 and x = 60, so the checked pixel at x = 40 is crossed
    // four times within one stroke.
    for (int pass = 0; pass < 4; ++pass)
        for (const ShortPoint& p : Line(pass % 2 ? 60 : 20, pass % 2 ? 20 : 60, 20, pass % 2 ? -4 : 4))
            back.push_back(p);
    // (128 x painted + 128 x before) >> 8: half of the way, however often
    // the stroke crossed the spot; the next stroke goes half of the rest.
    Stroke(window, back);
    // (128 * 255 + 128 * 0) >> 8 = 127. The second stroke starts from that: (128 * 255 + 128 *
    // 127) >> 8 = 191.
    EXPECT_EQ(Pixel(image->planes[0], 40, 20), (Bytes{127, 127, 127}));
    Stroke(window, back);
    EXPECT_EQ(Pixel(image->planes[0], 40, 20), (Bytes{191, 191, 191}));
}

// Through a half-selected area (mask byte 0x80, weight 129) a stroke below
// full opacity covers each pixel at the opacity times the selection weight,
// however often it crosses it: white at opacity 128 on black gives 127
// where the selection is full, 63 where it is half, and never more.
TEST_F(PaintEngineTest, APartlySelectedAreaTakesTheStrokeAtItsWeightOnce)
{
    // RGB and grey go through the same check, since the paint comes from the colour in one and
    // from the index in the other; both are set to white below.
    for (int depth : {24, 8}) {
        SCOPED_TRACE(depth);
        ImageDescriptorRecord* image = Image(depth, depth == 24 ? 3 : 1, 80, 40, 0);
        // Selected fully left of column 30, half from there on.
        Bytes selection(80 * 40, 255);
        for (int y = 0; y < 40; ++y)
            for (int x = 30; x < 80; ++x)
                selection[static_cast<size_t>(y) * 80 + x] = 0x80;
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_GE(TmmPutPlaneRect(selection.data(), 0, 0, 40, 80), 0);
        ASSERT_NE(AllocateSelectionOutline(image), nullptr);
        // The mask alone was already there as 255 bytes from Image; the shown outline goes with
        // the partial mask here, as in the golden test.
        image->outlineShown = 1;
        ImageWindowRecord* window = Window(image);
        BrushStrokeSettings s = HardBrush(9);
        s.Opacity = 128;
        Use(19, s, depth);
        const BYTE white[4] = {255, 255, 255, 0};
        SetForegroundColor(white);
        SetForegroundIndex(255);
        std::vector<ShortPoint> back;
        for (int pass = 0; pass < 4; ++pass)
            for (const ShortPoint& p : Line(pass % 2 ? 60 : 10, pass % 2 ? 10 : 60, 20, pass % 2 ? -4 : 4))
                back.push_back(p);
        Stroke(window, back);
        const int bpp = depth / 8;
        EXPECT_EQ(Pixel(image->planes[0], 20, 20), Bytes(static_cast<size_t>(bpp), 127));
        // Full selection gives 127 at this opacity; 129 parts of 256 of that are 63.99, cut to 63.
        // Blending the mask at each stamp would have pushed the pixel higher with each crossing.
        EXPECT_EQ(Pixel(image->planes[0], 45, 20), Bytes(static_cast<size_t>(bpp), 63));
        const Bytes all = ReadPlanePixels(image->planes[0]);
        int over = 0;
        // The column comes from the byte index: i / bpp is the pixel, and its remainder by 80 is
        // x. The half-selected side is allowed 64, one more than the value at the checked pixel,
        // so the limit does not hang on the order of rounding.
        for (size_t i = 0; i < all.size(); ++i)
            over += all[i] > ((i / bpp) % 80 < 30 ? 127 : 64) ? 1 : 0;
        EXPECT_EQ(over, 0);
        ResetPaintEngine();
    }
}

// Fading is read from the brush's working mask, not from the picture. Each stamp takes a quarter
// of what is left, so the mask shrinks by a fixed ratio and not by a fixed amount.
TEST_F(PaintEngineTest, FadeKeepsThreeQuartersOfTheMaskPerStamp)
{
    ImageDescriptorRecord* image = Image(24, 3, 80, 40, 0);
    ImageWindowRecord* window = Window(image);
    BrushStrokeSettings s = HardBrush(9);
    s.Fade = 4;
    Use(19, s, 24);
    ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
    ASSERT_EQ(Send(window, kPaintLeftDown, 20, 20), 1);
    // Row 4, column 4 of the 9 x 9 mask, the middle of the brush, which starts at 255.
    const int centre = 4 * 9 + 4;
    // The values carry eight bits of fraction, and the fraction has to be kept between stamps.
    // 65,280 less a quarter is 48,960, which reads as 191; less a quarter again is 36,720, which
    // reads as 143.
    int expected = 255 << 8;
    expected -= expected / 4;
    EXPECT_EQ(BrushWorkingMask()[centre], expected >> 8); // 191
    Send(window, kPaintMouseMove, 22, 20); // one stamp
    expected -= expected / 4;
    EXPECT_EQ(BrushWorkingMask()[centre], expected >> 8); // 143
    Send(window, kPaintLeftUp, 22, 20);
}

// The mixing function by itself, without a stroke. From segment 30 on the result is the background
// in all four bytes, and a segment far beyond, such as 500, must stay there and not run past it.
TEST_F(PaintEngineTest, FadeToBackgroundArrivesAtTheThirtiethSegment)
{
    const uint8_t fg[4] = {0, 100, 200, 30}, bg[4] = {255, 40, 0, 90};
    struct Case {
        int segment;
        uint8_t first;
    };
    // The first component runs from 0 to 255: 255 * 15 / 30 = 127.5 gives 127, and 255 * 29 / 30 =
    // 246.5 gives 246, both cut and not rounded.
    for (const Case& c : {Case{0, 0}, Case{15, 127}, Case{29, 246}, Case{30, 255}, Case{500, 255}}) {
        uint8_t colour[4];
        FadePaintColor(colour, c.segment, fg, bg);
        EXPECT_EQ(colour[0], c.first) << c.segment;
        if (c.segment >= 30) {
            EXPECT_EQ(0, std::memcmp(colour, bg, 4));
        }
    }
}

// The same fade through the mouse. With spacing 0 each event lays exactly one stamp, so event i is
// segment i.
TEST_F(PaintEngineTest, AStrokeFadingToTheBackgroundPaintsItFromTheThirtiethSegment)
{
    ImageDescriptorRecord* image = Image(24, 3, 200, 40, 128);
    ImageWindowRecord* window = Window(image);
    BrushStrokeSettings s = HardBrush(5);
    s.Spacing = 0;
    s.StrokeFlags = 0x100;
    Use(19, s, 24);
    std::vector<ShortPoint> points;
    // The events are 5 pixels apart and the brush is 5 wide, so it reaches 2 pixels each way. The
    // centre pixel of a stamp is not touched by its neighbours and keeps the colour of its own
    // segment.
    for (int i = 0; i <= 34; ++i)
        points.emplace_back(static_cast<int16_t>(10 + 5 * i), 20);
    Stroke(window, points);
    const uint8_t* fg = GetForegroundColor();
    const uint8_t* bg = GetBackgroundColor();
    // The press paints the foreground; segment t paints (fg (30 - t) + bg t) / 30.
    EXPECT_EQ(Pixel(image->planes[0], 10, 20), (Bytes{fg[0], fg[1], fg[2]}));
    const int mid = 15;
    // With the fixture's colours the first component is (200 * 15 + 10 * 15) / 30 = 105 at the
    // middle. At segment 29 the second component is (30 + 250 * 29) / 30 = 242, still short of
    // 250.
    EXPECT_EQ(Pixel(image->planes[0], 10 + 5 * mid, 20)[0], (fg[0] * (30 - mid) + bg[0] * mid) / 30);
    for (int segment : {30, 31, 34})
        EXPECT_EQ(Pixel(image->planes[0], 10 + 5 * segment, 20), (Bytes{bg[0], bg[1], bg[2]})) << segment;
    EXPECT_EQ(Pixel(image->planes[0], 10 + 5 * 29, 20)[1], (fg[1] * 1 + bg[1] * 29) / 30);
}

TEST_F(PaintEngineTest, LeavingThePlaneAndComingBackStartsASubStroke)
{
    ImageDescriptorRecord* image = Image(24, 3, 120, 60, 255);
    ImageWindowRecord* window = Window(image);
    Use(19, HardBrush(9), 24);
    // The pointer goes out past the left edge, moves on outside and comes back at x = 100. A line
    // from the last stamp to the re-entry would cross x = 60, the pixel checked below.
    Stroke(window, {ShortPoint(20, 30), ShortPoint(-10, 30), ShortPoint(-30, 30), ShortPoint(100, 30),
                    ShortPoint(104, 30)});
    // Nothing joins the exit to the re-entry.
    EXPECT_EQ(Pixel(image->planes[0], 60, 30), (Bytes{255, 255, 255}));
    EXPECT_EQ(Pixel(image->planes[0], 100, 30), (Bytes{200, 30, 60}));
    EXPECT_EQ(Pixel(image->planes[0], 20, 30), (Bytes{200, 30, 60}));
    // Every event is recorded, the ignored outside one too.
    ASSERT_EQ(g_journal.size(), 1u);
    // Two of the five points lie outside the plane. They have to be in the record, because a
    // replay that did not see them would join the exit to the re-entry.
    EXPECT_EQ(g_journal[0].points.size(), 5u);
}

TEST_F(PaintEngineTest, FullColourPickupPaintsWhatEachStampFindsAndLeavesNoBufferOpen)
{
    // With the pickup at 100 every stamp takes the colour under it: on a
    // plane of one colour the stroke changes nothing; without the pickup it
    // paints the brush colour. The stroke's sample buffer is gone after.
    for (const int depth : {24, 32}) {
        SCOPED_TRACE(depth);
        // The two pickups use the same path and the same plain picture of value 90; the run at 0
        // shows that the stroke really paints there.
        for (const int pickup : {100, 0}) {
            ImageDescriptorRecord* image = Image(depth, depth == 24 ? 3 : 4, 120, 60, 90);
            ImageWindowRecord* window = Window(image);
            BrushStrokeSettings s = HardBrush(9);
            s.ColorPickup = static_cast<int16_t>(pickup);
            Use(19, s, depth);
            const Bytes before = ReadPlanePixels(image->planes[0]);
            Stroke(window, Line(10, 100, 30, 6));
            const Bytes after = ReadPlanePixels(image->planes[0]);
            if (pickup == 100)
                EXPECT_EQ(after, before);
            else
                EXPECT_NE(after, before);
            EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
            // The open-buffer count covers the tiled memory, and this covers the pointer in the
            // stroke state, which must not be left pointing at a released buffer.
            EXPECT_EQ(GetPaintStrokeState().sample, nullptr);
        }
    }
}

// One press at full opacity would put the paint byte on the picture; the option flag makes the
// engine compare it with the old byte first. For inks the comparison is the other way round, since
// a larger ink value is darker.
TEST_F(PaintEngineTest, LightenAndDarkenOnlyFollowTheColourModel)
{
    struct Case {
        const char* name;
        int depth;
        uint16_t flag;
        uint8_t before, paint, after;
    };
    const Case cases[] = {
        {"cmyk lighten keeps the smaller ink", 32, 0x10, 100, 200, 100},
        {"cmyk lighten takes a smaller ink", 32, 0x10, 100, 50, 50},
        {"cmyk darken takes the larger ink", 32, 0x20, 100, 200, 200},
        {"rgb lighten keeps the larger value", 24, 0x10, 100, 50, 100},
        {"rgb darken takes the smaller value", 24, 0x20, 100, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = Image(c.depth, c.depth == 32 ? 4 : 3, 40, 40, c.before);
        ImageWindowRecord* window = Window(image);
        const BYTE colour[4] = {c.paint, c.paint, c.paint, c.paint};
        // Both forms get the same bytes, so one table serves both depths.
        SetForegroundColor(colour);
        SetForegroundCmyk(colour);
        BrushStrokeSettings s = HardBrush(9);
        s.OptionFlags = c.flag;
        Use(19, s, c.depth);
        Stroke(window, {ShortPoint(20, 20)});
        EXPECT_EQ(Pixel(image->planes[0], 20, 20), Bytes(static_cast<size_t>(c.depth / 8), c.after));
    }
}

// The changed colour is held in the engine's settings between press and release, so it is read
// while the button is still down.
TEST_F(PaintEngineTest, PaintModesVaryTheStrokeColourOnlyForTheStroke)
{
    struct Case {
        int mode;
        uint8_t in, out;
    };
    for (const Case& c : {Case{2, 0, 26}, Case{2, 255, 255}, Case{1, 200, 190}}) {
        ImageDescriptorRecord* image = Image(24, 3, 40, 40, 255);
        ImageWindowRecord* window = Window(image);
        const BYTE colour[4] = {c.in, c.in, c.in, 0};
        SetForegroundColor(colour);
        BrushStrokeSettings s = HardBrush(9);
        s.PaintMode = static_cast<int16_t>(c.mode);
        Use(19, s, 24);
        ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
        ASSERT_EQ(Send(window, kPaintLeftDown, 20, 20), 1);
        // The change depends on the colour as well as on the mode: under mode 2 black becomes 26
        // while 255 stays 255, so the result stays within a byte.
        EXPECT_EQ(GetPaintEngineState().settings.Color[0], c.out) << "mode " << c.mode << " from " << int(c.in);
        Send(window, kPaintLeftUp, 20, 20);
        // 0 is what the settings held before the press, since HardBrush starts from zeroed
        // settings and does not fill in Color.
        EXPECT_EQ(GetPaintEngineState().settings.Color[0], 0) << "restored";
    }
}

// Brushes larger than the picture in one or both directions. Pulling the centre in cannot help
// here, as no position makes the brush fit, so the stamp itself has to be cut down.
TEST_F(PaintEngineTest, ASmallPlaneClipsTheStampToItsPixels)
{
    struct Case {
        int width, height, side;
        int16_t code;
    };
    // The cases are larger in both directions, larger in both with one side long, larger with
    // another tool, and a single pixel under the largest side used in these tests.
    for (const Case& c : {Case{5, 5, 9, 19}, Case{3, 40, 20, 19}, Case{6, 6, 9, 10}, Case{1, 1, 64, 19}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " side " << c.side << " code " << c.code);
        ImageDescriptorRecord* image = Image(24, 3, c.width, c.height, 255);
        ImageWindowRecord* window = Window(image);
        BrushStrokeSettings s = HardBrush(c.side);
        Use(c.code, s, 24);
        Stroke(window, {ShortPoint(static_cast<int16_t>(c.width / 2), static_cast<int16_t>(c.height / 2)),
                        ShortPoint(0, 0), ShortPoint(static_cast<int16_t>(c.width - 1), static_cast<int16_t>(c.height - 1))});
        // The colour is known only for the paint brush. For code 10 the case shows that the stroke
        // runs through and closes its buffers.
        if (c.code == 19) {
            EXPECT_EQ(Pixel(image->planes[0], c.width / 2, c.height / 2), (Bytes{200, 30, 60}));
        }
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    }
}

// A stroke dragged along the picture's edge reaches its outermost pixels:
// the stamp is pulled in only as far as the brush fits, for odd and even
// brush sides alike.
TEST_F(PaintEngineTest, StrokesAlongTheEdgesPaintThePicturesOutermostPixels)
{
    constexpr int kW = 100, kH = 60;
    const Bytes paint{200, 30, 60}, white{255, 255, 255};
    // Half of an odd side and half of an even side round differently, which is where a last row or
    // column could be missed. By the reference rule, side 9 at y = 59 is pulled to 55 and covers
    // 51 to 59, side 4 is pulled to 57 and covers 56 to 59.
    for (int side : {9, 7, 4, 12}) {
        SCOPED_TRACE(testing::Message() << "side " << side);
        ImageDescriptorRecord* image = Image(24, 3, kW, kH, 255);
        ImageWindowRecord* window = Window(image);
        Use(19, HardBrush(side), 24);
        const struct {
            std::vector<ShortPoint> path;
            int x, y; // an outermost pixel on the path
        } edges[] = {
            {Line(20, 80, 0, 4), 50, 0},
            {Line(20, 80, kH - 1, 4), 50, kH - 1},
            {{ShortPoint(0, 15), ShortPoint(0, 25), ShortPoint(0, 35), ShortPoint(0, 45)}, 0, 30},
            {{ShortPoint(kW - 1, 15), ShortPoint(kW - 1, 25), ShortPoint(kW - 1, 35), ShortPoint(kW - 1, 45)},
             kW - 1, 30},
        };
        // The four strokes share one picture but each is checked at a pixel of its own edge, in
        // the middle of the path.
        for (const auto& edge : edges) {
            ASSERT_EQ(Stroke(window, edge.path), 1);
            EXPECT_EQ(Pixel(image->planes[0], edge.x, edge.y), paint) << edge.x << "," << edge.y;
        }
        // The middle of the picture, beyond every brush's reach, is as it was.
        EXPECT_EQ(Pixel(image->planes[0], kW / 2, kH / 2), white);
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    }
}

// ---- Picks, sources and refusals ----------------------------------------------------

TEST_F(PaintEngineTest, EyedropperPicksWithoutBuffersAndCtrlClickSetsTheBackground)
{
    ImageDescriptorRecord* image = Image(24, 3, 20, 20, 0);
    Bytes pixels(20 * 20 * 3);
    // Red is ten times the column and green ten times the row, so a picked colour tells where it
    // was read. The largest value, 190, fits a byte.
    for (int i = 0; i < 400; ++i) {
        pixels[i * 3] = static_cast<uint8_t>(i % 20 * 10);
        pixels[i * 3 + 1] = static_cast<uint8_t>(i / 20 * 10);
        pixels[i * 3 + 2] = 77;
    }
    WritePlanePixels(image->planes[0], pixels);
    ImageWindowRecord* window = Window(image);
    SelectTool(kEngineEyedropper);
    // No undo copy is made first, unlike for a stroke: a pick reads the picture and writes nothing
    // to it.
    EXPECT_EQ(Send(window, kPaintLeftDown, 3, 4), 1);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    EXPECT_EQ(GetForegroundColor()[0], 30);
    EXPECT_EQ(GetForegroundColor()[1], 40);
    EXPECT_EQ(Send(window, kPaintMouseMove, 5, 6), 1); // dragging keeps picking
    EXPECT_EQ(GetForegroundColor()[0], 50);
    EXPECT_EQ(Send(window, kPaintLeftUp, 5, 6), 1);
    // After the release a move is still answered with 1 but picks nothing; at (9, 9) it would have
    // set red to 90.
    EXPECT_EQ(Send(window, kPaintMouseMove, 9, 9), 1);
    EXPECT_EQ(GetForegroundColor()[0], 50);
    // The 0x1000 in the keys turns the right click into a pick for the background. The foreground
    // keeps the 50 from the drag.
    EXPECT_EQ(Send(window, kPaintRightDown, 7, 2, 0x1000), 1);
    EXPECT_EQ(GetBackgroundColor()[0], 70);
    EXPECT_EQ(GetBackgroundColor()[1], 20);
    EXPECT_EQ(GetForegroundColor()[0], 50);
    Send(window, kPaintRightUp, 7, 2, 0x1000);
    EXPECT_EQ(g_journal.size(), 0u);
}

// The mean has to be taken over the pixels that were really read. Dividing a corner's sum by nine
// would give a colour that is too dark.
TEST_F(PaintEngineTest, EyedropperBlockIsCutToThePlaneAndAveraged)
{
    ImageDescriptorRecord* image = Image(24, 3, 4, 4, 0);
    Bytes pixels(4 * 4 * 3);
    // Pixel (x, y) has the value (4 * y + x) * 10 in all three channels, so the means below can be
    // worked out from the position.
    for (int i = 0; i < 16; ++i)
        pixels[i * 3] = pixels[i * 3 + 1] = pixels[i * 3 + 2] = static_cast<uint8_t>(i * 10);
    WritePlanePixels(image->planes[0], pixels);
    ImageWindowRecord* window = Window(image);
    SelectTool(kEngineEyedropper);
    // A 3 x 3 block: at the corner only the four pixels inside count.
    GetPreferences()->paintEngineOptions = (GetPreferences()->paintEngineOptions & ~(7u << 7)) | (3u << 7);
    struct Case {
        int x, y;
        uint8_t mean;
    };
    // At (0, 0) four pixels count: 100 / 4 = 25. At (1, 1) the whole block fits: 450 / 9 = 50. At
    // (3, 3) it is four again: 500 / 4 = 125.
    for (const Case& c : {Case{0, 0, (0 + 10 + 40 + 50) / 4}, Case{1, 1, (0 + 10 + 20 + 40 + 50 + 60 + 80 + 90 + 100) / 9},
                          Case{3, 3, (100 + 110 + 140 + 150) / 4}}) {
        Send(window, kPaintLeftDown, c.x, c.y);
        Send(window, kPaintLeftUp, c.x, c.y);
        EXPECT_EQ(GetForegroundColor()[0], c.mean) << c.x << "," << c.y;
    }
}

// A pick brings both forms of the colour along: on a grey picture the
// colour shown is the picked grey, on an RGB picture the grey level that
// grey pictures paint with is the picked colour's.
TEST_F(PaintEngineTest, EyedropperPicksKeepTheColourAndItsGreyLevelTogether)
{
    ImageDescriptorRecord* grey = Image(8, 1, 4, 4, 90);
    ImageWindowRecord* greyWindow = Window(grey);
    SelectTool(kEngineEyedropper);
    // Clearing the three option bits at position 7 turns the averaging block off, so the pick
    // takes the pixel itself.
    GetPreferences()->paintEngineOptions &= ~(7u << 7);
    // The foreground starts as red, so a pick that set only the index would leave (255, 0, 0)
    // behind and fail.
    const BYTE red[4] = {255, 0, 0, 0};
    SetForegroundColor(red);
    Send(greyWindow, kPaintLeftDown, 1, 1);
    Send(greyWindow, kPaintLeftUp, 1, 1);
    EXPECT_EQ(GetForegroundIndex(), 90);
    EXPECT_EQ(Bytes(GetForegroundColor(), GetForegroundColor() + 3), (Bytes{90, 90, 90}));

    ImageDescriptorRecord* rgb = Image(24, 3, 4, 4, 0);
    Bytes pixels(4 * 4 * 3);
    for (int i = 0; i < 16; ++i) {
        pixels[i * 3] = 100;
        pixels[i * 3 + 1] = 150;
        pixels[i * 3 + 2] = 200;
    }
    WritePlanePixels(rgb->planes[0], pixels);
    ImageWindowRecord* rgbWindow = Window(rgb);
    Send(rgbWindow, kPaintRightDown, 2, 2, 0x1000);
    Send(rgbWindow, kPaintRightUp, 2, 2, 0x1000);
    EXPECT_EQ(GetBackgroundColor()[1], 150);
    // The grey level is a weighted sum whose weights 77, 150 and 29 add up to 256: (7,700 + 22,500
    // + 5,800) / 256 = 140. White therefore stays 255 exactly.
    EXPECT_EQ(GetBackgroundIndex(), (77 * 100 + 150 * 150 + 29 * 200) / 256);

    // On a CMYK picture the level is that of the pick's RGB form.
    ImageDescriptorRecord* cmyk = Image(32, 4, 4, 4, 0);
    WritePlanePixels(cmyk->planes[0], Bytes(4 * 4 * 4, 0));
    ImageWindowRecord* cmykWindow = Window(cmyk);
    SetActiveImageWindow(cmykWindow);
    Send(cmykWindow, kPaintLeftDown, 2, 2);
    Send(cmykWindow, kPaintLeftUp, 2, 2);
    // No ink at all is white in RGB, and white has the level 255, so the three forms are checked
    // against one another.
    EXPECT_EQ(Bytes(GetForegroundCmyk(), GetForegroundCmyk() + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(GetForegroundColor(), GetForegroundColor() + 3), (Bytes{255, 255, 255}));
    EXPECT_EQ(GetForegroundIndex(), 255);
    // The active window is global, and TearDown frees the window records, so the pointer must not
    // be left set.
    SetActiveImageWindow(nullptr);
}

// A background picked on an RGB or a grey picture keeps its CMYK form in
// step: a later pick on a CMYK picture, which gives both current colours
// their CMYK forms' RGB, must not bring back an older background.
TEST_F(PaintEngineTest, ABackgroundPickedOnAnotherPictureStaysOnACmykPicture)
{
    SelectTool(kEngineEyedropper);
    GetPreferences()->paintEngineOptions &= ~(7u << 7);
    ImageDescriptorRecord* cmyk = Image(32, 4, 4, 4, 0);
    WritePlanePixels(cmyk->planes[0], Bytes(4 * 4 * 4, 0));
    ImageWindowRecord* cmykWindow = Window(cmyk);
    struct Case {
        const char* name;
        int depth, type;
        Bytes pixel;
    };
    // RGB and grey each reach the CMYK form by their own path; the loop puts the old form back at
    // the start of each round, so the second case does not profit from the first.
    for (const Case& c : {Case{"rgb", 24, 3, {40, 90, 160}}, Case{"grey", 8, 1, {70}}}) {
        SCOPED_TRACE(c.name);
        // An old CMYK form of the background: full red.
        const BYTE staleCmyk[4] = {0, 255, 255, 0};
        SetBackgroundCmyk(staleCmyk);
        ImageDescriptorRecord* picture = Image(c.depth, c.type, 4, 4, 0);
        Bytes pixels;
        for (int i = 0; i < 16; ++i)
            pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        WritePlanePixels(picture->planes[0], pixels);
        ImageWindowRecord* window = Window(picture);
        SetActiveImageWindow(window);
        Send(window, kPaintRightDown, 1, 1, 0x1000);
        Send(window, kPaintRightUp, 1, 1, 0x1000);
        const Bytes picked(GetBackgroundColor(), GetBackgroundColor() + 3);
        // Makes sure that the background pick itself worked before its CMYK form is looked at.
        ASSERT_EQ(picked[0], c.pixel[0]);

        SetActiveImageWindow(cmykWindow);
        // This pick sets the foreground. The background is touched only because the picture is
        // CMYK, where both RGB colours are worked out again from their ink forms.
        Send(cmykWindow, kPaintLeftDown, 2, 2);
        Send(cmykWindow, kPaintLeftUp, 2, 2);
        // The background is the picked colour as the CMYK picture holds it.
        uint8_t form[4], back[3];
        // The expected RGB goes to inks and back as the program does it. The way there and back
        // can round, so the background is compared with this result and not with the picked bytes.
        CmykFromRgb(picked[0], picked[1], picked[2], &form[0], &form[1], &form[2], &form[3]);
        RgbFromCmyk(form[0], form[1], form[2], form[3], &back[0], &back[1], &back[2]);
        EXPECT_EQ(Bytes(GetBackgroundCmyk(), GetBackgroundCmyk() + 4), Bytes(form, form + 4));
        EXPECT_EQ(Bytes(GetBackgroundColor(), GetBackgroundColor() + 3), Bytes(back, back + 3));
        SetActiveImageWindow(nullptr);
    }
}

// The source is a point on one picture and the stroke runs on another. The distance between source
// point and press is fixed at the press, and each painted pixel is read from that distance away.
TEST_F(PaintEngineTest, CloneCopiesAcrossRgbImagesAndKeepsItsSource)
{
    ImageDescriptorRecord* from = Image(24, 3, 60, 60, 0);
    Bytes pattern(60 * 60 * 3);
    // The remainder by 251 gives a pattern that does not line up with the rows of 180 bytes, so a
    // wrong offset reads other bytes.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 13 % 251);
    WritePlanePixels(from->planes[0], pattern);
    ImageDescriptorRecord* to = Image(24, 3, 60, 60, 255);
    ImageWindowRecord* source = Window(from);
    ImageWindowRecord* target = Window(to);
    Use(24, HardBrush(9), 24);
    EXPECT_EQ(Send(source, kPaintRightDown, 20, 25, 0x1000), 1);
    Send(source, kPaintRightUp, 20, 25, 0x1000);
    // A Ctrl-click outside the plane keeps the source and the flags clear.
    EXPECT_EQ(Send(source, kPaintRightDown, -3, 25, 0x1000), 1);
    EXPECT_FALSE(GetPaintEngineSnapshot().right);
    EXPECT_EQ(GetPaintEngineSnapshot().sourcePoint.x, 20);
    EXPECT_EQ(GetPaintEngineSnapshot().sourceImage, from);
    EXPECT_EQ(IsPaintSourceReady(source), 1);

    // Paint at (30, 30): the source offset is (20, 25) - (30, 30).
    Stroke(target, {ShortPoint(30, 30), ShortPoint(34, 30)});
    // The offset is (-10, -5), so (32, 33) comes from (22, 28). That pixel lies off the line of
    // the stroke and shows that whole stamps are copied, not just their centres.
    for (const auto& [x, y] : {std::pair{30, 30}, std::pair{34, 30}, std::pair{32, 33}})
        EXPECT_EQ(Pixel(to->planes[0], x, y), Pixel(from->planes[0], x - 10, y - 5)) << x << "," << y;
    ASSERT_EQ(g_journal.size(), 1u);
    const auto& points = g_journal[0].points;
    // Two events, then the source point and the first point. A replay needs the last two to work
    // out the same offset without the click that set it.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(SamePoint(points[2], ShortPoint(20, 25)));
    EXPECT_TRUE(SamePoint(points[3], ShortPoint(30, 30)));

    // An indexed image on either side is refused before any buffer opens.
    ImageDescriptorRecord* indexed = Image(8, 2, 60, 60, 3);
    ImageWindowRecord* indexedWindow = Window(indexed);
    g_reports.clear();
    const Bytes before = ReadPlanePixels(indexed->planes[0]);
    // The refusal comes at the press: the result is 0, there is one report, and neither pixels nor
    // buffers are touched.
    EXPECT_EQ(Stroke(indexedWindow, {ShortPoint(30, 30)}), 0);
    EXPECT_EQ(g_reports, std::vector<int16_t>{-7009});
    EXPECT_EQ(ReadPlanePixels(indexed->planes[0]), before);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);

    // A source far from the brush shows its cross while the stroke lasts;
    // the release takes it off again.
    Send(source, kPaintRightDown, 5, 5, 0x1000);
    Send(source, kPaintRightUp, 5, 5, 0x1000);
    ASSERT_EQ(SaveUndoRegion(to, 0, 0x87, 1), 0);
    ASSERT_EQ(Send(target, kPaintLeftDown, 45, 45), 1);
    EXPECT_TRUE(GetPaintEngineSnapshot().markerDrawn);
    Send(target, kPaintLeftUp, 45, 45);
    EXPECT_FALSE(GetPaintEngineSnapshot().markerDrawn);
    EXPECT_EQ(Pixel(to->planes[0], 45, 45), Pixel(from->planes[0], 5, 5));

    // Closing the source window lets the source go.
    Send(source, kPaintEngineWindowClosing, 0, 0);
    // The engine must drop its pointer when the window closes, because the image may be freed
    // right after and a later stroke would read from it.
    EXPECT_EQ(GetPaintEngineSnapshot().sourceImage, nullptr);
}

// The picture that the loader below hands out; nullptr means there is no saved state. It is global
// because the loader is a plain function pointer and cannot capture anything.
ImageDescriptorRecord* g_savedState = nullptr;
// Plays the program's loader. It returns 0 when nothing can be loaded; otherwise it marks the
// image as holding its source, puts the saved picture's plane there and returns 1.
int LoadSavedState(ImageDescriptorRecord* image)
{
    if (g_savedState == nullptr)
        return 0;
    image->sourceKept = 1;
    image->sourcePlane.Assign(g_savedState->planes[0]);
    return 1;
}

// Restoring paints from the saved picture at the same place, without an offset. The target starts
// as plain 250, which the pattern, at most 240, does not contain, so painted and unpainted pixels
// cannot be confused.
TEST_F(PaintEngineTest, RestoringFromTheSavedStateLoadsItOnDemandAndReplays)
{
    ImageDescriptorRecord* saved = Image(24, 3, 60, 40, 0);
    Bytes pattern(60 * 40 * 3);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 17 % 241);
    WritePlanePixels(saved->planes[0], pattern);
    ImageDescriptorRecord* image = Image(24, 3, 60, 40, 250);
    ImageDescriptorRecord* copy = Image(24, 3, 60, 40, 250);
    ImageWindowRecord* window = Window(image);
    Use(25, HardBrush(9), 24);

    // No loader: refused with the report, nothing painted.
    g_savedState = nullptr;
    EXPECT_EQ(Stroke(window, {ShortPoint(20, 20)}), 0);
    EXPECT_EQ(g_reports, std::vector<int16_t>{-16022});
    EXPECT_EQ(Pixel(image->planes[0], 20, 20), (Bytes{250, 250, 250}));

    g_savedState = saved;
    SetSavedImageLoader(LoadSavedState);
    EXPECT_EQ(Stroke(window, {ShortPoint(20, 20), ShortPoint(40, 22)}), 1);
    EXPECT_EQ(Pixel(image->planes[0], 30, 21), Pixel(saved->planes[0], 30, 21));
    // Row 35 is well below the path, which runs from row 20 to 22 with a reach of 4. Loading the
    // saved picture must not bring back more than the brush covered.
    EXPECT_EQ(Pixel(image->planes[0], 30, 35), (Bytes{250, 250, 250}));
    ASSERT_EQ(g_journal.size(), 1u);
    // Only the two events. Unlike a clone stroke there is no source point to record, as source and
    // target positions are the same.
    EXPECT_EQ(g_journal[0].points.size(), 2u);
    const std::vector<uint8_t> payload = EncodePaintStrokePayload(
        g_journal[0].record, g_journal[0].points.data(), static_cast<int>(g_journal[0].points.size()));
    // The copy has not loaded its saved state yet, so the replay has to ask the loader as well,
    // just as the first stroke did.
    EXPECT_EQ(ReplayPaintStrokePayload(copy, 0x87, 25, payload.data(), static_cast<uint16_t>(payload.size())), 0);
    EXPECT_EQ(ReadPlanePixels(copy->planes[0]), ReadPlanePixels(image->planes[0]));
    for (ImageDescriptorRecord* loaded : {image, copy}) {
        // The source planes came from `saved`, which is in images_ and is freed by TearDown in its
        // own turn. They are taken out of both images first, so that FreeImage does not meet them
        // there.
        loaded->sourceKept = 0;
        loaded->sourcePlane = ImagePlaneDescriptor{};
    }
    g_savedState = nullptr;
}

TEST_F(PaintEngineTest, SamplePaintNeedsItsPickedSample)
{
    ImageDescriptorRecord* image = Image(24, 3, 60, 40, 250);
    Bytes pixels(60 * 40 * 3);
    // The top half plain, the bottom half the sample's colour.
    for (size_t i = 60 * 20 * 3; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i % 3 == 0 ? 10 : 200);
    for (size_t i = 0; i < 60 * 20 * 3; ++i)
        pixels[i] = 250;
    WritePlanePixels(image->planes[0], pixels);
    ImageWindowRecord* window = Window(image);
    BrushStrokeSettings s = HardBrush(9);
    // This option bit makes tool 11 paint from a picked sample. Without it the same tool wants a
    // captured pattern and reports another code, as the next test shows.
    s.OptionFlags = 0x2;
    Use(11, s, 24);
    FreePaintKernelState();
    // A sample can still be ready at this point, and the stroke would then be accepted. The
    // refusal is checked only if none is held.
    const bool heldBefore = IsPickedPatternReady() != 0;
    if (!heldBefore) {
        EXPECT_EQ(Stroke(window, {ShortPoint(20, 10)}), 0);
        EXPECT_EQ(g_reports, std::vector<int16_t>{-7034});
    }
    // The sample is taken in the lower half and used in the upper, plain half, so a changed pixel
    // there must come from the sample.
    EXPECT_EQ(Send(window, kPaintRightDown, 30, 30, 0x1000), 1);
    Send(window, kPaintRightUp, 30, 30, 0x1000);
    EXPECT_NE(IsPickedPatternReady(), 0);
    EXPECT_EQ(Stroke(window, {ShortPoint(20, 10), ShortPoint(30, 10)}), 1);
    EXPECT_NE(Pixel(image->planes[0], 25, 10), (Bytes{250, 250, 250}));
}

TEST_F(PaintEngineTest, PatternStrokeWithoutAPatternIsRefused)
{
    // Captured patterns are kept by the program and not by the picture, so one from an earlier
    // test could otherwise be used here.
    FreeCapturedPatterns();
    ImageDescriptorRecord* image = Image(24, 3, 40, 40, 90);
    ImageWindowRecord* window = Window(image);
    Use(11, HardBrush(9), 24);
    const Bytes before = ReadPlanePixels(image->planes[0]);
    EXPECT_EQ(Stroke(window, {ShortPoint(20, 20), ShortPoint(30, 20)}), 0);
    EXPECT_EQ(g_reports, std::vector<int16_t>{-7024});
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_EQ(g_journal.size(), 0u);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

// ---- Journal and replay -------------------------------------------------------------

TEST_F(PaintEngineTest, ReplayOntoACopyPaintsTheSamePixelsAndDrawsNothing)
{
    struct Case {
        int16_t code;
        int depth;
        int opacity;
    };
    // Plain paint in each depth and once below full opacity, then the tools that paint from
    // something picked: clone with code 24 and pattern with code 11.
    for (const Case& c : {Case{19, 24, 255}, Case{19, 24, 200}, Case{19, 32, 255}, Case{19, 8, 255}, Case{7, 24, 255},
                          Case{24, 24, 255}, Case{11, 24, 255}, Case{11, 32, 255}}) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " depth " << c.depth << " opacity " << c.opacity);
        const int type = c.depth == 8 ? 1 : (c.depth == 24 ? 3 : 4);
        ImageDescriptorRecord* image = Image(c.depth, type, 100, 60, 0);
        Bytes start(static_cast<size_t>(100) * 60 * (c.depth / 8));
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = static_cast<uint8_t>(i * 31 % 253);
        WritePlanePixels(image->planes[0], start);
        ImageDescriptorRecord* copy = Image(c.depth, type, 100, 60, 0);
        WritePlanePixels(copy->planes[0], start);
        ImageWindowRecord* window = Window(image);
        BrushStrokeSettings s = HardBrush(9);
        s.Opacity = static_cast<int16_t>(c.opacity);
        Use(c.code, s, c.depth);
        // These two tools need a source or pattern before the press. Old patterns are dropped
        // first, so the click takes its own from this picture.
        if (c.code == 24 || c.code == 11) {
            FreeCapturedPatterns();
            Send(window, kPaintRightDown, 70, 40, 0x1000);
            Send(window, kPaintRightUp, 70, 40, 0x1000);
        }
        // Emptied after the click and before the stroke, so that the single call expected below is
        // the stroke's.
        g_journal.clear();
        Stroke(window, {ShortPoint(12, 14), ShortPoint(30, 20), ShortPoint(55, 33), ShortPoint(60, 50)});
        ASSERT_EQ(g_journal.size(), 1u);
        const JournalCall call = g_journal[0];
        EXPECT_EQ(call.code, c.code);

        // Through the item's bytes, as the journal keeps them.
        const std::vector<uint8_t> payload =
            EncodePaintStrokePayload(call.record, call.points.data(), static_cast<int>(call.points.size()));
        // A payload is a head of 32 bytes, the last two of them the point count, and then four
        // bytes a point: four events make 48 bytes and a clone stroke's six points 56.
        EXPECT_EQ(payload.size(), 32u + 4u * call.points.size());
        const BrushStrokeSettings before = GetPaintEngineState().settings;
        g_strokeRepaints.clear();
        EXPECT_EQ(ReplayPaintStrokePayload(copy, call.channel, c.code, payload.data(),
                                           static_cast<uint16_t>(payload.size())),
                  0);
        EXPECT_TRUE(g_strokeRepaints.empty());
        EXPECT_EQ(ReadPlanePixels(copy->planes[0]), ReadPlanePixels(image->planes[0]));
        EXPECT_NE(ReadPlanePixels(copy->planes[0]), start);
        // A replay sets the engine up from the record and must put the user's brush back
        // afterwards. The comparison stops before MaskPointer, so the pointer and what lies behind
        // it in the struct are left out.
        EXPECT_EQ(0, std::memcmp(&GetPaintEngineState().settings, &before, offsetof(BrushStrokeSettings, MaskPointer)));
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        // The replay marks its target as changed, just as a stroke by hand does, although it asks
        // for no repaint.
        EXPECT_EQ(copy->changed, 1);
        ResetPaintEngine();
    }
}

// The program's own stroke journal: a stroke lands in the image's journal
// as one brush item, and replaying that item paints a copy the same way.
TEST_F(PaintEngineTest, AStrokeInTheImagesJournalReplaysOntoACopy)
{
    // From here the stroke goes to the journal attached to the image and not to the fixture's
    // recorder, so the test looks at `journal` and leaves g_journal alone.
    InstallToolStrokeJournal();
    SetJournalReplayHandler(kJournalBrush, ReplayToolStroke);
    ImageDescriptorRecord* image = Image(24, 3, 100, 60, 0);
    Bytes start(static_cast<size_t>(100) * 60 * 3);
    for (size_t i = 0; i < start.size(); ++i)
        start[i] = static_cast<uint8_t>(i * 31 % 253);
    WritePlanePixels(image->planes[0], start);
    ImageDescriptorRecord* copy = Image(24, 3, 100, 60, 0);
    WritePlanePixels(copy->planes[0], start);
    JournalOperationRecord journal;
    journal.AttachImage(image);
    ImageWindowRecord* window = Window(image);
    Use(19, HardBrush(9), 24);
    // Points the journal's units carry exactly on a 100 x 60 picture.
    Stroke(window, {ShortPoint(25, 10), ShortPoint(50, 20), ShortPoint(75, 50)});

    ASSERT_EQ(journal.GetCount(), 1);
    const JournalItemInfo item = journal.GetItem(0);
    EXPECT_EQ(item.category, kJournalBrush);
    EXPECT_EQ(item.operation, StrokeOperationOfTool(19));
    ASSERT_GE(item.size, 32 + 4 * 3);
    // A journal replays onto the image it is attached to, in its units.
    JournalOperationRecord replay;
    replay.AttachImage(copy);
    EXPECT_EQ(ReplayJournalItem(copy, item.target, item.category, item.operation, item.size, item.payload), 0);
    EXPECT_NE(ReadPlanePixels(copy->planes[0]), start);
    EXPECT_EQ(ReadPlanePixels(copy->planes[0]), ReadPlanePixels(image->planes[0]));
    // Handler and call are global. They are taken out again, so that later tests do not replay
    // through them.
    SetJournalReplayHandler(kJournalBrush, nullptr);
    SetReplayPaintStrokeCall(nullptr);
}

TEST_F(PaintEngineTest, RecordBytesAreLittleEndianWordsFieldByField)
{
    PaintStrokeRecord r;
    r.keyFlags = 0x1000;
    r.hardness = 50;
    r.widthPercent = 28;
    // Two different bytes, so the order shows: 0x0102 has to come out as 2, 1. The option flags
    // 0x8010 and the point value 300 (0x012C) do the same with a high byte.
    r.heightPercent = 0x0102;
    r.shapeKind = 1;
    r.strength = 100;
    r.spacing = 25;
    r.patternSpacing = 3;
    r.timerInterval = 50;
    r.fade = 4;
    r.opacity = 229;
    r.optionFlags = 0x8010;
    r.effectSelector = 7;
    const uint8_t colour[4] = {1, 2, 3, 4};
    std::memcpy(r.color, colour, 4);
    const ShortPoint points[2] = {ShortPoint(-1, 2), ShortPoint(300, 4)};
    const std::vector<uint8_t> bytes = EncodePaintStrokePayload(r, points, 2);
    // Thirteen words make 26 bytes, the colour adds four, the count 2 closes the head at 32, and
    // two points bring it to 40. The coordinate -1 is stored as FF FF and has to come back
    // negative.
    const std::vector<uint8_t> expected = {0x00, 0x10, 50, 0, 28, 0, 2, 1, 1, 0, 100, 0, 25, 0, 3, 0, 50, 0, 4, 0,
                                           229, 0, 0x10, 0x80, 7, 0, 1, 2, 3, 4, 2, 0, 0xFF, 0xFF, 2, 0, 0x2C, 1,
                                           4, 0};
    EXPECT_EQ(bytes, expected);
    PaintStrokeRecord back;
    std::vector<ShortPoint> pointsBack;
    ASSERT_TRUE(DecodePaintStrokePayload(bytes.data(), static_cast<uint16_t>(bytes.size()), &back, &pointsBack));
    EXPECT_EQ(back.opacity, 229);
    EXPECT_EQ(back.optionFlags, 0x8010);
    EXPECT_TRUE(SamePoint(pointsBack[0], ShortPoint(-1, 2)));
}

TEST_F(PaintEngineTest, PayloadsThatDoNotFitTheirSizeAreRefused)
{
    ImageDescriptorRecord* image = Image(24, 3, 24, 16, 9);
    const Bytes before = ReadPlanePixels(image->planes[0]);
    PaintStrokeRecord r;
    r.widthPercent = r.heightPercent = 20;
    r.strength = 100;
    r.opacity = 255;
    const ShortPoint points[3] = {ShortPoint(1, 1), ShortPoint(5, 5), ShortPoint(9, 9)};
    // The payload that fits: 32 + 3 * 4 = 44 bytes. Each case below changes it in one respect
    // only.
    const std::vector<uint8_t> good = EncodePaintStrokePayload(r, points, 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // 31 bytes, one less than the head, so even the point count is not complete.
    cases.push_back({"short head", std::vector<uint8_t>(good.begin(), good.begin() + 31)});
    cases.push_back({"missing point", std::vector<uint8_t>(good.begin(), good.end() - 4)});
    cases.push_back({"extra bytes", [&] { auto b = good; b.push_back(0); return b; }()});
    // Bytes 30 and 31 hold the count, low byte first. Here they claim 65,535 points while the data
    // holds three, so a reader that went by the count would run past the end.
    cases.push_back({"count too large", [&] { auto b = good; b[30] = 0xFF; b[31] = 0xFF; return b; }()});
    cases.push_back({"count beyond the limit", [&] {
                         auto b = good;
                         b[30] = static_cast<uint8_t>((kPaintStrokePointLimit + 1) & 0xFF);
                         b[31] = static_cast<uint8_t>((kPaintStrokePointLimit + 1) >> 8);
                         return b;
                     }()});
    for (const Case& c : cases) {
        PaintStrokeRecord out;
        std::vector<ShortPoint> outPoints;
        EXPECT_FALSE(DecodePaintStrokePayload(c.bytes.data(), static_cast<uint16_t>(c.bytes.size()), &out, &outPoints))
            << c.name;
        // The replay has to refuse with its error code as the decoder does, and before it paints:
        // the picture is compared after all cases.
        EXPECT_EQ(ReplayPaintStrokePayload(image, 0x87, 19, c.bytes.data(), static_cast<uint16_t>(c.bytes.size())),
                  -7001)
            << c.name;
    }
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

// A stroke longer than one journal item can hold ends by itself at the limit. Painting on would
// put stamps on the picture that no replay could repeat.
TEST_F(PaintEngineTest, AStrokeEndsWhereOneJournalItemIsFull)
{
    ImageDescriptorRecord* image = Image(24, 3, 64, 32, 255);
    ImageWindowRecord* window = Window(image);
    BrushStrokeSettings s = HardBrush(3);
    s.Spacing = 0;
    Use(19, s, 24);
    ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
    ASSERT_EQ(Send(window, kPaintLeftDown, 2, 2), 1);
    // Twenty moves more than fit. The press takes one point, so the limit is reached after
    // kPaintStrokePointLimit - 1 moves and the rest arrive with no stroke running.
    const int moves = kPaintStrokePointLimit + 20;
    // x runs from 2 to 61 and y from 2 to 29, so all points are inside the 64 x 32 picture and
    // none is passed over for lying outside.
    for (int i = 1; i <= moves; ++i)
        Send(window, kPaintMouseMove, 2 + i % 60, 2 + (i / 60) % 28);
    Send(window, kPaintLeftUp, 0, 0);
    ASSERT_EQ(g_journal.size(), 1u);
    EXPECT_EQ(g_journal[0].points.size(), static_cast<size_t>(kPaintStrokePointLimit));
    EXPECT_FALSE(GetPaintEngineSnapshot().left);
    // With spacing 0 there is one stamp for each point, so the same number of stamps and points
    // means that nothing was painted without being recorded.
    EXPECT_EQ(GetPaintEngineSnapshot().stampsLaid, kPaintStrokePointLimit);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    const std::vector<uint8_t> payload = EncodePaintStrokePayload(
        g_journal[0].record, g_journal[0].points.data(), static_cast<int>(g_journal[0].points.size()));
    // The payload's size travels as a 16-bit number. With 32 bytes of head and four a point the
    // limit can be at most (65,535 - 32) / 4 = 16,375 points.
    EXPECT_LE(payload.size(), 65535u);
}

// ---- Larger than memory -----------------------------------------------------------

long PeakResidentKB()
{
    // The largest resident size the process has ever had, which Linux gives in kilobytes. It does
    // not go down again, so a difference of two readings shows only growth beyond the earlier
    // peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(PaintEngineLargeImageTest, AStrokeOnAnImageLargerThanTheBudgetStaysWithinIt)
{
    vl::test::TempFolder folder;
    // 16 MB of tiled memory for a 36 MB picture: the rest lives in the
    // spill file.
    ScopedEngineMemory memory(folder.Path("spill/"), 16 * 1024 / kTmmPageKB);
    ASSERT_TRUE(memory.Started());
    SetReportErrorCodeHandler(RecordReport);
    ResetEngineToolHooks();
    ResetEngineToolState();
    ResetPaintEngine();
    // Read before the picture is made, so that filling its 36 million bytes counts as well as the
    // stroke.
    const long before = PeakResidentKB();
    ImageDescriptorRecord* image = MakeFilledImage(24, 3, 4000, 3000, 200);
    ASSERT_NE(image, nullptr);
    image->planes[0].selection = ShortRect(0, 0, 4000, 3000);
    ImageWindowRecord* window = AllocateImageWindowRecord();
    window->image = image;
    window->viewMask = 0x87;
    BrushStrokeSettings s = ZeroedSettings();
    s.Width = s.Height = 33;
    s.Strength = 100;
    s.Spacing = 25;
    s.Opacity = 229;
    s.Tip = 10;
    SelectTool(19);
    ASSERT_EQ(SetUpBrushEngine(&s, 19, 24, 0), 0);
    const BYTE blue[4] = {0, 0, 255, 0};
    SetForegroundColor(blue);
    ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
    ASSERT_EQ(PaintEngineHandleMessage(window, kPaintLeftDown, 0, 1000, 1500), 1);
    // y swings from 1500 to 1536 and jumps back each 40 pixels of x, so the stroke runs over
    // itself often, which the single blend below depends on.
    for (int x = 1004; x <= 2000; x += 4)
        PaintEngineHandleMessage(window, kPaintMouseMove, 0, static_cast<int16_t>(x), static_cast<int16_t>(1500 + (x % 40)));
    PaintEngineHandleMessage(window, kPaintLeftUp, 0, 2000, 1500);
    EXPECT_GT(GetPaintEngineSnapshot().stampsLaid, 100);
    uint8_t px[3] = {};
    ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    ASSERT_EQ(TmmGetPixelRect(px, 1500, 1500, 1, 1, 0x07), kTmmOk);
    // The blue channel at 229 of 256 over 200: (58,395 + 5,400) >> 8 = 249. Several stamps cover
    // this pixel, and the opacity counts once all the same.
    EXPECT_EQ(px[2], (229 * 255 + 27 * 200) >> 8);
    const long grown = PeakResidentKB() - before;
    // Less than the 35,156 KB of the picture itself; holding the whole plane in memory, or a whole
    // copy for undo, would go over it.
    EXPECT_LT(grown, 4000L * 3000 * 3 / 1024) << grown << " KB";
    EXPECT_TRUE(g_reports.empty());
    // This test does not use the fixture, so it puts the engine and the handler back itself, and
    // it frees the image before the memory object goes at the end of the scope.
    ResetPaintEngine();
    FreeBrushEngine();
    FreeImageWindowRecord(window);
    FreeImage(image);
    ResetEngineToolState();
    SetReportErrorCodeHandler(nullptr);
}

// ---- The user's road: the view's mouse, the window timer, undo --------------------

TEST_F(PaintEngineTest, ADragThroughTheViewPaintsMarksChangedAndUndoes)
{
    ImageDescriptorRecord* image = Image(24, 3, 64, 48, 128);
    ImageWindowRecord* window = Window(image);
    // Zoom 1:1 with the whole picture visible, so window coordinates are picture pixels.
    window->zoomedWidth = 64;
    window->zoomedHeight = 48;
    window->clientRect = ShortRect(0, 0, 64, 48);
    window->visible = LongRect(0, 0, 64, 48);
    const Bytes before = ReadPlanePixels(image->planes[0]);
    Use(19, HardBrush(9), 24);
    // No undo copy is made by the test: the view's dispatch has to do it before the press reaches
    // the engine, and the undo at the end depends on it.
    EXPECT_EQ(RunViewToolMouseDispatch(window, kEngineButtonDown, 10, 20), 1);
    // 0x200 and 0x202 are the Windows messages for a mouse move and for the release of the left
    // button.
    for (int x = 14; x <= 50; x += 4)
        RunViewToolMouseDispatch(window, 0x200, static_cast<int16_t>(x), 20);
    RunViewToolMouseDispatch(window, 0x202, 50, 20);
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(Pixel(image->planes[0], 30, 20), (Bytes{200, 30, 60}));
    // Ten rows below the path, while the brush reaches four, so the picture's own grey is still
    // there.
    EXPECT_EQ(Pixel(image->planes[0], 30, 30), (Bytes{128, 128, 128}));
    ASSERT_EQ(g_journal.size(), 1u);
    ASSERT_TRUE(CanUndo(image));
    ShortRect area;
    EXPECT_EQ(SwitchUndoVersion(image, &area, 5040), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

// A window procedure that passes the repeat timer on to the engine. Its data is static because
// Windows calls a plain function with no object; the test sets both members before the press.
struct TimerTarget {
    static inline ImageWindowRecord* window = nullptr;
    static inline int ticks = 0;
    static LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp)
    {
        // Other timers and other messages go on to DefWindowProc, and without a window record a
        // tick is neither counted nor passed on.
        if (m == WM_TIMER && wp == kPaintRepeatTimerId && window != nullptr) {
            ++ticks;
            PaintEngineHandleMessage(window, kPaintRepeatTick, 0, 30, 30);
            return 0;
        }
        return DefWindowProc(h, m, wp, lp);
    }
};

TEST_F(PaintEngineTest, TheAirbrushTimerPaintsAtItsIntervalUntilTheRelease)
{
    vl::platform::test::UiDriver ui;
    WNDCLASS wc{};
    wc.lpfnWndProc = TimerTarget::Proc;
    wc.lpszClassName = "PaintTimerTarget";
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, "PaintTimerTarget", "paint", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ImageDescriptorRecord* image = Image(24, 3, 64, 64, 255);
    ImageWindowRecord* window = Window(image);
    // The engine needs a real window handle to start its timer on; the other tests leave it unset
    // and send the ticks themselves.
    window->window = hwnd;
    TimerTarget::window = window;
    TimerTarget::ticks = 0;
    BrushStrokeSettings s = HardBrush(9);
    s.TimerInterval = 40;
    s.Strength = 10;
    Use(8, s, 24);
    ASSERT_EQ(SaveUndoRegion(image, 0, 0x87, 1), 0);
    ASSERT_EQ(Send(window, kPaintLeftDown, 30, 30), 1);
    // The driver moves the clock, so nothing waits in real time: 200 ms at an interval of 40 are
    // five ticks, and with the press six stamps.
    ui.AdvanceClock(200);
    EXPECT_EQ(TimerTarget::ticks, 5);
    EXPECT_EQ(GetPaintEngineSnapshot().stampsLaid, 6);
    Send(window, kPaintLeftUp, 30, 30);
    // The same time once more after the release. The count staying at five shows that the timer
    // was stopped and not merely ignored.
    ui.AdvanceClock(200);
    EXPECT_EQ(TimerTarget::ticks, 5);
    ASSERT_EQ(g_journal.size(), 1u);
    EXPECT_EQ(g_journal[0].points.size(), 6u);
    // The procedure loses its target before the window is destroyed, so messages sent during the
    // destruction do not reach the engine.
    TimerTarget::window = nullptr;
    window->window = nullptr;
    DestroyWindow(hwnd);
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace

// ---- Stamps painted straight in the tiles -----------------------------------------

// Strokes whose stamps are painted in the tiles in place give the bytes and
// leave the noise cursor of the same strokes through the work buffer, over
// every pixel layout, across tile corners, along the plane's edges, with
// odd and even brush sizes and soft brushes (whose steps draw noise), below
// full opacity and through selection masks; undo then brings back every
// byte, tiles never written before included.
// The mosaic effect measures from the centre of each stamp: a press a brush
// side or more away from the last cell (0, 0) paints a flat cell round the
// pointer and makes it the last cell; a press closer paints nothing.
TEST_F(PaintEngineTest, AMosaicStrokeMeasuresFromTheStampCentre)
{
    // The press is at (at, at), with the last cell at (0, 0). A press at (8, 8) is 11.3 away in a
    // straight line and still does not paint, so the distance counts along each axis and not along
    // the diagonal.
    const struct {
        int at;
        bool painted;
    } cases[] = {{12, true}, {9, true}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at " << c.at);
        ImageDescriptorRecord* image = Image(24, 3, 100, 60, 0);
        Bytes start(static_cast<size_t>(100) * 60 * 3);
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = static_cast<uint8_t>(i * 31 % 253);
        WritePlanePixels(image->planes[0], start);
        ImageWindowRecord* window = Window(image);
        // Selector and last cell are global and are set before each case, because a painted case
        // moves the cell. They are put back to 0 at the end for the tests that follow.
        SetBrushEffectSelector(8);
        SetMosaicCellCentre(0, 0);
        Use(26, HardBrush(9), 24);
        Stroke(window, {ShortPoint(static_cast<int16_t>(c.at), static_cast<int16_t>(c.at))});
        int16_t cx = -1, cy = -1;
        GetMosaicCellCentre(&cx, &cy);
        const Bytes after = ReadPlanePixels(image->planes[0]);
        auto pixel = [&](int x, int y) {
            const size_t at = (static_cast<size_t>(y) * 100 + x) * 3;
            return Bytes(after.begin() + static_cast<ptrdiff_t>(at), after.begin() + static_cast<ptrdiff_t>(at) + 3);
        };
        if (c.painted) {
            EXPECT_EQ(cx, c.at);
            EXPECT_EQ(cy, c.at);
            // The brush's middle row, pointer included, is one flat colour.
            for (int x = c.at - 3; x <= c.at + 3; ++x)
                EXPECT_EQ(pixel(x, c.at), pixel(c.at, c.at)) << x;
            EXPECT_TRUE(after != start);
        } else {
            EXPECT_EQ(cx, 0);
            EXPECT_EQ(cy, 0);
            EXPECT_TRUE(after == start);
        }
        SetBrushEffectSelector(0);
        SetMosaicCellCentre(0, 0);
        ResetPaintEngine();
    }
}

TEST_F(PaintEngineTest, InPlaceStampsMatchTheWorkBufferAndUndo)
{
    // The fields from opacity on have defaults, so the table names them only where a case differs
    // from full opacity without a mask.
    struct Case {
        const char* name;
        int depth;
        int16_t code; // 19 paint, 8 airbrush, 52 channel fill
        int side;
        int tip;
        bool written; // the plane's tiles written before the stroke
        int opacity = 255;
        int selection = -1; // the selection mask: none, one byte, or graded
    };
    // Bands of 0, 255 and bytes between, so that some stamps are kept out
    // whole, some replace and some weigh pixel by pixel.
    constexpr int kGradedMask = 1000;
    const Case cases[] = {
        {"rgb paint 9", 24, 19, 9, 10, true},      {"rgb paint 64 soft", 24, 19, 64, 3, true},
        {"rgb airbrush 33", 24, 8, 33, 3, true},   {"rgb channel fill 21", 24, 52, 21, 4, false},
        {"cmyk paint 63", 32, 19, 63, 4, true},    {"cmyk airbrush 17", 32, 8, 17, 2, false},
        {"grey paint 33", 8, 19, 33, 3, true},     {"grey airbrush 64", 8, 8, 64, 3, true},
        {"grey airbrush 9 unwritten", 8, 8, 9, 2, false},
        {"rgb paint 64 opacity 229", 24, 19, 64, 4, true, 229},
        {"cmyk airbrush 33 opacity 100", 32, 8, 33, 3, true, 100},
        {"grey paint 21 opacity 229 unwritten", 8, 19, 21, 3, false, 229},
        {"rgb channel fill 9 opacity 1", 24, 52, 9, 10, true, 1},
        {"rgb paint 64 mask 0x80", 24, 19, 64, 4, true, 255, 0x80},
        {"cmyk airbrush 33 mask 0x80", 32, 8, 33, 3, true, 255, 0x80},
        {"rgb paint 33 graded mask", 24, 19, 33, 3, true, 255, kGradedMask},
        {"grey airbrush 21 graded mask", 8, 8, 21, 2, true, 255, kGradedMask},
        {"cmyk paint 9 graded mask unwritten", 32, 19, 9, 4, false, 255, kGradedMask},
        {"rgb paint 33 opacity 229 mask 0x80", 24, 19, 33, 4, true, 229, 0x80},
    };
    constexpr int kW = 300, kH = 230;
    // Through the tile corners of every layout (128 x 128, 128 x 96 and
    // 256 x 192 pixels) and along all four edges.
    const ShortPoint corners[] = {{5, 3},     {128, 96},  {128, 128}, {256, 128}, {256, 192}, {299, 229},
                                  {150, 229}, {0, 229},   {0, 0},     {299, 0},   {200, 100}};
    // The corners are joined by straight runs. Each run is cut into the larger axis distance / 7 +
    // 1 parts, so events are at most 7 pixels apart: 123 pixels give 18 parts.
    std::vector<ShortPoint> points{corners[0]};
    for (size_t i = 1; i < std::size(corners); ++i) {
        const ShortPoint a = corners[i - 1], b = corners[i];
        const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) / 7 + 1;
        for (int k = 1; k <= steps; ++k)
            points.emplace_back(static_cast<int16_t>(a.x + (b.x - a.x) * k / steps),
                                static_cast<int16_t>(a.y + (b.y - a.y) * k / steps));
    }
    // Every row path this processor has: the widest paints a dab's pieces
    // at a tile edge where they lie, the narrower gather the edge.
    struct WidestRowsAfter {
        ~WidestRowsAfter() { SetBrushRowVectorCap(BrushRowVectorLevel()); }
    } restore;
    // From the widest path of this processor down to 0, with the complete table for each. Both
    // ways of painting run under the same cap, so they are compared with each other on the same
    // path.
    for (int cap = BrushRowVectorLevel(); cap >= 0; --cap)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(testing::Message() << "row path " << cap);
        SetBrushRowVectorCap(cap);
        const int bpp = c.depth / 8;
        // The 90 is also what Image fills the picture with, so `start` is right for the cases
        // whose tiles are not written before the stroke.
        Bytes start(static_cast<size_t>(kW) * kH * bpp, 90);
        for (size_t i = 0; i < start.size() && c.written; ++i)
            start[i] = static_cast<uint8_t>((i * 13 + i / 700 * 5) & 0xFF);
        Bytes result[2];
        uint16_t cursor[2] = {};
        int inPlace[2] = {};
        // The same stroke twice on new pictures: way 0 lets stamps be painted in the tiles, way 1
        // sends them through the work buffer. All else, the noise cursor included, starts the
        // same.
        for (int way = 0; way < 2; ++way) {
            ImageDescriptorRecord* image = Image(c.depth, c.depth == 8 ? 1 : (c.depth == 24 ? 3 : 4), kW, kH, 90);
            if (c.written)
                WritePlanePixels(image->planes[0], start);
            if (c.selection >= 0) {
                Bytes sel(static_cast<size_t>(kW) * kH, static_cast<uint8_t>(c.selection & 0xFF));
                for (size_t i = 0; i < sel.size() && c.selection == kGradedMask; ++i) {
                    const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW);
                    // Nothing is selected left of x = 60, everything is above row 100, and below
                    // it the byte changes from pixel to pixel, so some stamps lie across two kinds
                    // of area.
                    sel[i] = x < 60 ? 0 : (y < 100 ? 255 : static_cast<uint8_t>((x * 3 + y) & 0xFF));
                }
                ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
                ASSERT_GE(TmmPutPlaneRect(sel.data(), 0, 0, kH, kW), 0);
                ASSERT_NE(AllocateSelectionOutline(image), nullptr);
                image->outlineShown = 1;
            }
            ImageWindowRecord* window = Window(image);
            BrushStrokeSettings s = HardBrush(c.side);
            s.Tip = static_cast<int16_t>(c.tip);
            s.Spacing = 15;
            s.Opacity = static_cast<int16_t>(c.opacity);
            Use(c.code, s, c.depth);
            SetInPlaceStrokeStamps(way == 0);
            // Soft brushes draw from the noise table, so both ways must start at the same entry;
            // otherwise their pixels would differ for that reason alone.
            g_noiseTable.SetCursor(77);
            if (c.code == 8) {
                // The airbrush stamps at its timer's ticks, wherever the pointer is.
                ASSERT_EQ(SaveUndoRegion(image, 0, static_cast<uint8_t>(window->viewMask), 1), 0);
                ASSERT_EQ(Send(window, kPaintLeftDown, points[0].x, points[0].y), 1);
                for (size_t i = 1; i < points.size(); ++i)
                    Send(window, kPaintRepeatTick, points[i].x, points[i].y);
                Send(window, kPaintLeftUp, points.back().x, points.back().y);
            } else {
                ASSERT_EQ(Stroke(window, points), 1);
            }
            SetInPlaceStrokeStamps(true);
            cursor[way] = g_noiseTable.cursor;
            // Read before the undo and before the other way runs, while the stroke state still
            // describes this stroke.
            inPlace[way] = GetPaintStrokeState().stampsInPlace;
            result[way] = ReadPlanePixels(image->planes[0]);
            EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
            ShortRect area;
            ASSERT_TRUE(CanUndo(image));
            EXPECT_EQ(SwitchUndoVersion(image, &area, 5040), 0);
            // Undo is compared with the bytes before the stroke and not with the other way's undo,
            // so an error common to both would show too.
            EXPECT_EQ(ReadPlanePixels(image->planes[0]), start);
        }
        // Below full opacity through a mask the stamps go the long way.
        if (c.opacity == 255 || c.selection < 0) {
            EXPECT_GT(inPlace[0], 10);
        }
        // The second way really did use the work buffer. Together with the count above it shows
        // that two different roads were compared.
        EXPECT_EQ(inPlace[1], 0);
        EXPECT_NE(result[0], start);
        size_t wrong = 0;
        for (size_t i = 0; i < start.size(); ++i)
            wrong += result[0][i] != result[1][i];
        EXPECT_EQ(wrong, 0u);
        // The pixels can agree while one way draws more noise than the other; the next stroke
        // would then differ. Equal cursors rule that out.
        EXPECT_EQ(cursor[0], cursor[1]);
        if (c.code == 8 && c.tip < 10) {
            // A cursor still at 77 would make the comparison above empty, so the soft airbrush has
            // to have moved it.
            EXPECT_NE(cursor[0], 77) << "the soft airbrush drew no noise";
        }
    }
}
