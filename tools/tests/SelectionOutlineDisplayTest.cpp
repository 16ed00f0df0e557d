// The selection's marching ants on a headless window: rectangle selections
// drawn as a frame without cells at every zoom, edge cells built from the
// mask (an isolated pixel, the folded last column of a reduced view, a
// selection with too many cells), the inverted outline that a second draw
// takes off byte for byte, and the ants stepping between timer ticks.
#include "tools/SelectionOutlineDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/tests/GdiTestUtil.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "platform/win/Clock.h"
#include "services/FeedbackDrawing.h"
#include "services/ProgressWindow.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kCanvasWidth = 200;
constexpr int kCanvasHeight = 160;

void OutlineIgnoreReport(int16_t, int16_t) {}

class SelectionOutlineDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(OutlineIgnoreReport);
        ResetMarchingAntsUsers();
        ResetMarchingAnts();
        FreeOutlineTileBitmap();
        flags_ = GetSelectionDisplayFlags();
        SetSelectionDisplayFlags(2);
        record_ = AllocateImageWindowRecord();
        ASSERT_NE(record_, nullptr);
        record_->dc = canvas_.dc;
        record_->clientRect = ShortRect(0, 0, kCanvasWidth, kCanvasHeight);
        record_->viewMask = 0x87;
        record_->color = 0xFFFFFF;
        Paint();
    }
    void TearDown() override
    {
        SetActiveImageWindow(nullptr);
        for (ImageDescriptorRecord* image : images_) {
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        FreeImageWindowRecord(record_);
        FreeOutlineTileBitmap();
        SetSelectionBuildZoom(1, 1);
        ResetMarchingAntsUsers();
        SetSelectionDisplayFlags(flags_);
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }

    // Many colours, so that any change shows.
    void Paint()
    {
        for (int y = 0; y < canvas_.h; ++y)
            for (int x = 0; x < canvas_.w; ++x)
                SetPixel(canvas_.dc, x, y, RGB((x * 5) & 255, (y * 3) & 255, (x + y) & 255));
    }
    Bytes Surface() const { return Bytes(canvas_.bits, canvas_.bits + canvas_.w * canvas_.h * 4); }
    bool Changed(const Bytes& before, int x, int y) const
    {
        const size_t at = (static_cast<size_t>(y) * canvas_.w + x) * 4;
        return before[at] != canvas_.bits[at] || before[at + 1] != canvas_.bits[at + 1] ||
               before[at + 2] != canvas_.bits[at + 2];
    }

    // A 24-bit image whose base mask is `mask` (rows of `width`; '#' set)
    // with the selection rectangle given, its outline active and reset.
    ImageDescriptorRecord* Selection(int width, int height, const std::vector<const char*>& rows, ShortRect rect)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, 3, width, height, 90);
        images_.push_back(image);
        image->currentPlane = 1;
        Bytes mask(static_cast<size_t>(width) * height, 0);
        for (size_t y = 0; y < rows.size(); ++y)
            for (int x = 0; rows[y][x] != 0 && x < width; ++x)
                mask[y * width + x] = rows[y][x] == '#' ? 255 : rows[y][x] == '+' ? 128 : 0;
        SetMask(image, mask);
        image->planes[0].selection = rect;
        EXPECT_NE(AllocateSelectionOutline(image), nullptr);
        ActivateSelectionOutline(image);
        ResetSelectionOutline(image);
        return image;
    }
    static void SetMask(ImageDescriptorRecord* image, const Bytes& mask)
    {
        const ImagePlaneDescriptor& plane = image->planes[0];
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
    }
    // Shows the image at n/d scrolled to the top left, as the active window.
    void Show(ImageDescriptorRecord* image, int n, int d)
    {
        record_->image = image;
        record_->zoomNumerator = static_cast<int16_t>(n);
        record_->zoomDenominator = static_cast<int16_t>(d);
        record_->zoomedWidth = image->width * n / d;
        record_->zoomedHeight = image->height * n / d;
        record_->visible = LongRect(0, 0, std::min(kCanvasWidth, record_->zoomedWidth),
                                    std::min(kCanvasHeight, record_->zoomedHeight));
        SetActiveImageWindow(record_);
    }
    struct Cell {
        int row;
        uint8_t edges;
        int start, end;
        bool operator==(const Cell&) const = default;
    };
    static std::vector<Cell> Cells(const ImageDescriptorRecord* image)
    {
        std::vector<Cell> cells;
        SelectionOutlineBlock block = LockSelectionOutline(image);
        for (int r = 0; r < block.Rows(); ++r)
            for (uint16_t n = block.RowHead(r); n != 0;) {
                const OutlineCell c = block.Cell(n);
                cells.push_back(Cell{r, c.edges, c.start, c.end});
                n = c.next;
            }
        UnlockSelectionOutline();
        return cells;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    gditest::Canvas canvas_{kCanvasWidth, kCanvasHeight};
    ImageWindowRecord* record_ = nullptr;
    std::vector<ImageDescriptorRecord*> images_;
    int flags_ = 0;
};

TEST_F(SelectionOutlineDisplayTest, ARectangleSelectionIsAFrameAtEveryZoomAndBuildsNoCells)
{
    struct Case {
        int n, d;
        int left, top, right, bottom; // the frame on the window
    };
    const Case cases[] = {{1, 1, 20, 10, 60, 50}, {1, 2, 10, 5, 30, 25}, {2, 1, 40, 20, 120, 100}};
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Selection(100, 80, {}, ShortRect(20, 10, 60, 50));
        MarkSelectionRectangular(image);
        Show(image, c.n, c.d);
        Paint();
        const Bytes before = Surface();
        EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintAnimated), 0);
        // Ants on each side, nothing inside or outside.
        int framed = 0;
        for (int x = c.left; x < c.right; ++x)
            framed += Changed(before, x, c.top) ? 1 : 0;
        EXPECT_GT(framed, (c.right - c.left) / 4) << c.n << "/" << c.d;
        EXPECT_FALSE(Changed(before, (c.left + c.right) / 2, (c.top + c.bottom) / 2)) << c.n << "/" << c.d;
        EXPECT_FALSE(Changed(before, c.right + 2, c.bottom + 2)) << c.n << "/" << c.d;
        EXPECT_TRUE(Cells(image).empty()) << c.n << "/" << c.d;
        EXPECT_FALSE(GetOutlineTileInfo().present) << c.n << "/" << c.d;
    }
}

TEST_F(SelectionOutlineDisplayTest, OneUnselectedPixelMakesCellsThatAreDrawn)
{
    ImageDescriptorRecord* image = Selection(8, 6,
                                             {"######..", "######..", "###.##..", "######..", "######..", "......."},
                                             ShortRect(0, 0, 6, 5));
    Show(image, 1, 1);
    const Bytes before = Surface();
    EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintAnimated), 0);
    EXPECT_EQ(IsSelectionRectangular(image), 0);
    const std::vector<Cell> cells = Cells(image);
    ASSERT_FALSE(cells.empty());
    // The hole's neighbours carry edges toward it.
    EXPECT_NE(std::find(cells.begin(), cells.end(), Cell{2, kOutlineEdgeRight, 2, 3}), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), Cell{2, kOutlineEdgeLeft, 4, 5}), cells.end());
    const OutlineTileInfo tiles = GetOutlineTileInfo();
    ASSERT_TRUE(tiles.present);
    EXPECT_EQ(tiles.presentTiles, 1);
    EXPECT_TRUE(OutlineTileBit(0, 0));
    EXPECT_TRUE(OutlineTileBit(2, 2));
    EXPECT_FALSE(OutlineTileBit(3, 2)); // the hole itself
    EXPECT_FALSE(OutlineTileBit(1, 1)); // inside
    // The blit changed only outline pixels; the ants' pattern leaves some
    // of them as they were.
    int changed = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            if (Changed(before, x, y)) {
                ++changed;
                EXPECT_TRUE(OutlineTileBit(x, y)) << x << "," << y;
            }
    EXPECT_GT(changed, 0);
}

TEST_F(SelectionOutlineDisplayTest, AnIsolatedPixelIsOneCellWithFourEdges)
{
    ImageDescriptorRecord* image = Selection(5, 5, {".....", ".....", "..#..", ".....", "....."}, ShortRect(1, 1, 4, 4));
    Show(image, 1, 1);
    ASSERT_EQ(BuildSelectionOutline(image), 1);
    EXPECT_EQ(Cells(image), (std::vector<Cell>{{1, 15, 1, 2}}));
    SelectionOutlineBlock block = LockSelectionOutline(image);
    EXPECT_EQ(block.Columns(), 3);
    EXPECT_EQ(block.Rows(), 3);
    EXPECT_EQ(block.Rectangular(), 0);
    UnlockSelectionOutline();
}

// A build from a repaint or a tick, with no operation running, ends the
// progress it reports; inside an operation it leaves that operation's alone.
TEST_F(SelectionOutlineDisplayTest, ABuildOutsideAnOperationLeavesNoProgressRunning)
{
    ResetProgress();
    const bool wasManual = vl::platform::IsManualClock();
    if (!wasManual)
        vl::platform::UseManualClock(10000); // tick 0 would read as "not started"
    ImageDescriptorRecord* image = Selection(5, 5, {".....", ".###.", ".#.#.", ".###.", "....."}, ShortRect(1, 1, 4, 4));
    Show(image, 1, 1);
    for (int build = 0; build < 2; ++build) {
        ResetSelectionOutline(image);
        ASSERT_EQ(BuildSelectionOutline(image), 1) << build;
        EXPECT_FALSE(IsProgressRunning()) << build;
        vl::platform::AdvanceClock(kProgressWindowDelayMs + 1000);
    }
    EXPECT_EQ(GetProgressWindow(), nullptr);

    UpdateProgress(kProgressBegin, 0);
    ResetSelectionOutline(image);
    ASSERT_EQ(BuildSelectionOutline(image), 1);
    EXPECT_TRUE(IsProgressRunning());
    UpdateProgress(kProgressEnd, 0);
    EXPECT_FALSE(IsProgressRunning());
    ResetProgress();
    if (!wasManual)
        vl::platform::UseRealClock();
}

TEST_F(SelectionOutlineDisplayTest, AtHalfSizeTheOddLastColumnFoldsIntoTheLastShownColumn)
{
    // Columns 0-1 and 4 of a five-column image; at 1/2 the window shows two
    // columns, the second holding image columns 2 to 4.
    ImageDescriptorRecord* image = Selection(5, 4, {"##..#", "##..#", "##..#", "##..#"}, ShortRect(0, 0, 5, 4));
    Show(image, 1, 2);
    ASSERT_EQ(BuildSelectionOutline(image), 1);
    SelectionOutlineBlock block = LockSelectionOutline(image);
    EXPECT_EQ(block.Columns(), 2);
    EXPECT_EQ(block.Rows(), 2);
    EXPECT_EQ(block.EdgeSnapped(), 1);
    UnlockSelectionOutline();
    // Both shown columns are selected: one run with the outer edges.
    const std::vector<Cell> cells = Cells(image);
    ASSERT_FALSE(cells.empty());
    int lastColumn = 0;
    for (const Cell& c : cells)
        lastColumn = std::max(lastColumn, c.end);
    EXPECT_EQ(lastColumn, 2);
}

TEST_F(SelectionOutlineDisplayTest, TooManyCellsDrawNothingUntilTheNextReset)
{
    // A checkerboard: every selected pixel is a cell of its own.
    const int size = 400; // 80000 cells, more than any block holds
    std::vector<std::string> rows(size, std::string(size, '.'));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            rows[y][x] = (x + y) % 2 == 0 ? '#' : '.';
    std::vector<const char*> text;
    for (const std::string& row : rows)
        text.push_back(row.c_str());
    ImageDescriptorRecord* image = Selection(size, size, text, ShortRect(0, 0, size, size));
    Show(image, 1, 1);
    const Bytes before = Surface();
    EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintAnimated), 0);
    EXPECT_EQ(Surface(), before);
    SelectionOutlineBlock block = LockSelectionOutline(image);
    EXPECT_EQ(block.BuildFailed(), 1);
    UnlockSelectionOutline();
    // A smaller selection of the same mask is not tried until a reset.
    image->planes[0].selection = ShortRect(0, 0, 4, 4);
    EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintAnimated), 0);
    EXPECT_EQ(Surface(), before);
    ResetSelectionOutline(image);
    EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintAnimated), 0);
    EXPECT_NE(Surface(), before);
}

TEST_F(SelectionOutlineDisplayTest, TheInvertedOutlineDrawnTwiceRestoresTheWindow)
{
    struct Case {
        const char* name;
        bool rectangular;
        int n, d;
    };
    const Case cases[] = {{"cells 1:1", false, 1, 1},
                          {"cells 3:1", false, 3, 1},
                          {"cells 1:2", false, 1, 2},
                          {"frame 1:1", true, 1, 1},
                          {"frame 2:1", true, 2, 1}};
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Selection(60, 50,
                                                 {"", "", "", "", "", "     ######", "     ######", "     ##.###",
                                                  "     ######", "     ###   "},
                                                 ShortRect(5, 5, 11, 10));
        if (c.rectangular)
            MarkSelectionRectangular(image);
        Show(image, c.n, c.d);
        // The switches of the animated outline do not hold the inverted one.
        SetSelectionDisplayFlags(0);
        ShowSelectionOutline(image, 0);
        const Bytes before = Surface();
        EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintInverted), 0) << c.name;
        EXPECT_NE(Surface(), before) << c.name;
        EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintInverted), 0) << c.name;
        EXPECT_EQ(Surface(), before) << c.name;
        SetSelectionDisplayFlags(2);
    }
}

TEST_F(SelectionOutlineDisplayTest, TheAntsMoveOnEveryTickAndStayOffWhenSwitchedOff)
{
    ImageDescriptorRecord* image = Selection(60, 50, {}, ShortRect(4, 4, 40, 30));
    MarkSelectionRectangular(image);
    Show(image, 1, 1);
    Paint();
    PaintSelectionOutline(record_, kOutlinePaintAnimated);
    const Bytes first = Surface();
    Paint();
    PaintSelectionOutline(record_, kOutlinePaintAnimated);
    EXPECT_NE(Surface(), first);
    // The outline switched off, hidden, or the mask view alone: nothing.
    struct Off {
        int flags, visible;
        uint16_t view;
    };
    for (const Off& off : {Off{0, 1, 0x87}, Off{2, 0, 0x87}, Off{2, 1, 0x80}}) {
        SetSelectionDisplayFlags(off.flags);
        ShowSelectionOutline(image, off.visible);
        record_->viewMask = off.view;
        Paint();
        const Bytes before = Surface();
        DrawSelectionOutlineInWindow(record_);
        EXPECT_EQ(Surface(), before) << off.flags << off.visible << off.view;
    }
}

// What the erasing asked the view's renderer to repaint, and in what state.
struct Repaint {
    ShortRect rect;
    int visible;
    int32_t interruptible;
};
std::vector<Repaint> g_repaints;
int32_t g_interruptible = 1;
ImageDescriptorRecord* g_repaintedImage = nullptr;

int32_t RecordInterruptible(int32_t flag)
{
    const int32_t before = g_interruptible;
    g_interruptible = flag;
    return before;
}

int RecordRepaint(ImageWindowRecord*, ShortRect* rect)
{
    const int visible = ShowSelectionOutline(g_repaintedImage, 0);
    ShowSelectionOutline(g_repaintedImage, visible);
    g_repaints.push_back(Repaint{*rect, visible, g_interruptible});
    return 0;
}

TEST_F(SelectionOutlineDisplayTest, ErasingRepaintsTheFrameStripsOrThePresentTilesWithTheOutlineHidden)
{
    SetOutlineWindowRenderer(RecordRepaint, RecordInterruptible);
    // A frame: its four strips, one pixel past the right and bottom edges.
    ImageDescriptorRecord* frame = Selection(100, 80, {}, ShortRect(20, 10, 60, 50));
    MarkSelectionRectangular(frame);
    Show(frame, 1, 1);
    g_repaintedImage = frame;
    g_repaints.clear();
    EraseSelectionOutlineInWindow(record_);
    ASSERT_EQ(g_repaints.size(), 4u);
    const ShortRect strips[] = {{20, 10, 61, 11}, {20, 49, 61, 51}, {20, 10, 21, 51}, {59, 10, 61, 51}};
    for (size_t i = 0; i < 4; ++i) {
        const ShortRect& r = g_repaints[i].rect;
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({strips[i].left, strips[i].top, strips[i].right, strips[i].bottom}))
            << i;
        EXPECT_EQ(g_repaints[i].visible, 0) << i;
        EXPECT_EQ(g_repaints[i].interruptible, 0) << i;
    }
    EXPECT_EQ(g_interruptible, 1);
    EXPECT_EQ(ShowSelectionOutline(frame, 1), 1);

    // Cells: the 32 x 8 area of every tile that holds outline pixels, where
    // the tiles were drawn (the window scrolled by 8 x 4).
    ImageDescriptorRecord* cells = Selection(120, 80,
                                             {"", "", "", "", "", "", "", "", "", "", "          ##########",
                                              "          ##.#######", "          ##########"},
                                             ShortRect(10, 10, 20, 13));
    Show(cells, 1, 1);
    record_->visible = LongRect(8, 4, 8 + kCanvasWidth, 4 + 76);
    g_repaintedImage = cells;
    PaintSelectionOutline(record_, kOutlinePaintAnimated);
    const OutlineTileInfo tiles = GetOutlineTileInfo();
    ASSERT_TRUE(tiles.present);
    EXPECT_EQ(tiles.x, 2);
    EXPECT_EQ(tiles.y, 6);
    g_repaints.clear();
    EraseSelectionOutlineInWindow(record_);
    ASSERT_EQ(static_cast<int>(g_repaints.size()), tiles.presentTiles);
    EXPECT_EQ(std::vector<int>({g_repaints[0].rect.left, g_repaints[0].rect.top, g_repaints[0].rect.right,
                                g_repaints[0].rect.bottom}),
              std::vector<int>({2, 6, 34, 14}));
    EXPECT_EQ(g_repaints[0].visible, 0);
    SetOutlineWindowRenderer(nullptr, nullptr);
}

// A repaint that puts back, within the rectangle, what the window showed
// before any outline was drawn.
const Bytes* g_shownBefore = nullptr;
gditest::Canvas* g_shownOn = nullptr;

int RestoreRepaint(ImageWindowRecord*, ShortRect* rect)
{
    const int left = std::max<int>(rect->left, 0), right = std::min<int>(rect->right, g_shownOn->w);
    const int top = std::max<int>(rect->top, 0), bottom = std::min<int>(rect->bottom, g_shownOn->h);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const size_t at = (static_cast<size_t>(y) * g_shownOn->w + x) * 4;
            std::copy_n(g_shownBefore->data() + at, 4, g_shownOn->bits + at);
        }
    *rect = ShortRect();
    return 0;
}

TEST_F(SelectionOutlineDisplayTest, ARectangleThinnerThanAScreenPixelStillShowsItsAnts)
{
    // Reduced, a selection narrower or lower than one screen pixel keeps a
    // line of ants where it lies, and erasing takes them off again.
    struct Case {
        int n, d;
        ShortRect selection;
        int column, top, bottom; // a column the ants run down on the window
    };
    const Case cases[] = {{1, 4, ShortRect(21, 10, 23, 50), 5, 2, 12},
                          {1, 8, ShortRect(40, 16, 41, 79), 5, 2, 9},
                          {1, 4, ShortRect(8, 30, 60, 31), 2, 7, 8}};
    SetOutlineWindowRenderer(RestoreRepaint, RecordInterruptible);
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Selection(100, 80, {}, c.selection);
        MarkSelectionRectangular(image);
        Show(image, c.n, c.d);
        Paint();
        const Bytes before = Surface();
        g_shownBefore = &before;
        g_shownOn = &canvas_;
        EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintAnimated), 0);
        int changed = 0;
        for (int y = c.top; y < c.bottom; ++y)
            changed += Changed(before, c.column, y) ? 1 : 0;
        EXPECT_GT(changed, 0) << c.n << "/" << c.d << " " << c.selection.left;
        EraseSelectionOutlineInWindow(record_);
        EXPECT_EQ(Surface(), before) << c.n << "/" << c.d << " " << c.selection.left;
    }
    g_shownBefore = nullptr;
    g_shownOn = nullptr;
    SetOutlineWindowRenderer(nullptr, nullptr);
}

TEST_F(SelectionOutlineDisplayTest, ErasingAFrameThatRunsAlongTheWindowsEdgesLeavesNoAnts)
{
    // A selection larger than the part in view is framed along the window's
    // edges; erasing must take those ants off as well as the real edges.
    struct Case {
        int n, d;
        int scrollX, scrollY;
        ShortRect selection;
    };
    const Case cases[] = {
        {1, 1, 50, 40, ShortRect(10, 10, 390, 290)}, // beyond the window on all four sides
        {1, 1, 50, 40, ShortRect(60, 0, 120, 300)},  // beyond it above and below only
        {1, 2, 30, 20, ShortRect(0, 0, 400, 300)},   // the whole image, reduced
        {2, 1, 100, 60, ShortRect(30, 20, 200, 150)}, // enlarged
        {1, 1, 0, 0, ShortRect(20, 10, 60, 50)},     // wholly in view
    };
    SetOutlineWindowRenderer(RestoreRepaint, RecordInterruptible);
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Selection(400, 300, {}, c.selection);
        MarkSelectionRectangular(image);
        Show(image, c.n, c.d);
        record_->visible = LongRect(c.scrollX, c.scrollY, std::min(c.scrollX + kCanvasWidth, record_->zoomedWidth),
                                    std::min(c.scrollY + kCanvasHeight, record_->zoomedHeight));
        Paint();
        const Bytes before = Surface();
        g_shownBefore = &before;
        g_shownOn = &canvas_;
        EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintAnimated), 0);
        EXPECT_NE(Surface(), before) << c.n << "/" << c.d << " at " << c.scrollX;
        EraseSelectionOutlineInWindow(record_);
        EXPECT_EQ(Surface(), before) << c.n << "/" << c.d << " at " << c.scrollX;
    }
    g_shownBefore = nullptr;
    g_shownOn = nullptr;
    SetOutlineWindowRenderer(nullptr, nullptr);
}

TEST_F(SelectionOutlineDisplayTest, ScrollingLeavesTheAntsOnTheSamePixelsOfThePicture)
{
    // A disc whose bounds start on no multiple of the reductions: once the
    // selection's top left is scrolled out of view, the outline must stay
    // where it was on the zoomed picture, not move by a pixel.
    constexpr int kWidth = 240, kHeight = 180;
    std::vector<std::string> rows;
    for (int y = 0; y < kHeight; ++y) {
        std::string row;
        for (int x = 0; x < kWidth; ++x)
            row += (x - 121) * (x - 121) + (y - 91) * (y - 91) < 70 * 70 ? '#' : '.';
        rows.push_back(row);
    }
    std::vector<const char*> mask;
    for (const std::string& row : rows)
        mask.push_back(row.c_str());
    struct Case {
        int n, d;
        int scrollX, scrollY;
    };
    const Case cases[] = {{1, 1, 37, 23}, {1, 2, 30, 12}, {1, 3, 13, 11}, {1, 3, 20, 10},
                          {1, 4, 10, 7},  {1, 5, 11, 5},  {2, 1, 37, 23}, {3, 1, 100, 80}};
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Selection(kWidth, kHeight, mask, ShortRect(52, 22, 191, 161));
        // The outline's pixels in zoomed coordinates, within the part both
        // scroll positions show.
        auto outline = [&](int scrollX, int scrollY) {
            Show(image, c.n, c.d);
            record_->visible =
                LongRect(scrollX, scrollY, std::min(scrollX + kCanvasWidth, record_->zoomedWidth),
                         std::min(scrollY + kCanvasHeight, record_->zoomedHeight));
            EXPECT_EQ(PaintSelectionOutline(record_, kOutlinePaintAnimated), 0);
            std::set<std::pair<long, long>> pixels;
            const OutlineTileInfo tiles = GetOutlineTileInfo();
            EXPECT_TRUE(tiles.present);
            for (int y = 0; y < tiles.tilesDown * kOutlineTileRows; ++y)
                for (int x = 0; x < tiles.bytesPerRow * 8; ++x) {
                    const long zx = tiles.x + x + scrollX, zy = tiles.y + y + scrollY;
                    if (OutlineTileBit(x, y) && zx >= c.scrollX && zy >= c.scrollY && zx < kCanvasWidth &&
                        zy < kCanvasHeight)
                        pixels.insert({zx, zy});
                }
            return pixels;
        };
        const std::set<std::pair<long, long>> unscrolled = outline(0, 0);
        const std::set<std::pair<long, long>> scrolled = outline(c.scrollX, c.scrollY);
        EXPECT_FALSE(unscrolled.empty()) << c.n << "/" << c.d;
        EXPECT_EQ(scrolled, unscrolled) << c.n << "/" << c.d << " scrolled to " << c.scrollX << "," << c.scrollY;
    }
}

} // namespace
