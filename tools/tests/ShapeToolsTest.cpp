// The shape tools and their trackers: option records and settings words,
// the rubber-band trackers drawing into an image under undo, the rounded
// rectangle and the curve, and the engine's shape-code dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/TmmManager.h"
#include "model/ImageToolCalls.h"
#include "model/ImageViewCoreWindow.h"
#include "model/ImagingAppServices.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/TempFolder.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/CurrentEngineTool.h"
#include "tools/FloatingLayer.h"
#include "tools/CurveHelper.h"
#include "tools/PendingToolAction.h"
#include "tools/RoundRectHelper.h"
#include "tools/ShapeHelperDispatch.h"
#include "tools/ShapeHelpers.h"
#include "tools/ShapeTools.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// ---- Recorders ---------------------------------------------------------------------

std::vector<ShortRect> g_shapeRefreshes;
// Takes the place of the view's refresh call. A null area is stored as a default rectangle, so the
// number of entries still equals the number of calls.
void ShapeRecordRefresh(const ShortRect* area) { g_shapeRefreshes.push_back(area != nullptr ? *area : ShortRect()); }

// One line-status call as the trackers sent it: both end points, the length, and the angle in
// degrees.
struct ShapeLineReading {
    POINT first, second;
    double length, angle;
};

class ShapeRecordingServices : public ImagingAppServices {
public:
    void ShowLineStatus(const ImageWindowRecord*, POINT first, POINT second, double length, double angle) override
    {
        lines.push_back({first, second, length, angle});
    }
    void ShowStatusMessage(UINT id) override { messages.push_back(id); }
    void ClearStatusText() override { ++clears; }
    std::vector<ShapeLineReading> lines;
    std::vector<UINT> messages;
    int clears = 0;
};

// Code and detail of reported errors. It is global because the handler is a lambda without
// captures; it outlives a test, so a test that reads it clears it first.
std::vector<std::pair<int16_t, int16_t>> g_shapeReports;

// A switch, not a countdown: while it is above 0, clones through ShapeFailingClone keep failing.
// TearDown sets it back to 0.
int g_shapeFailClones = 0;
// Stands in for the undo store's clone call. It answers that no slot is free while the switch is
// on and passes the call to the real clone otherwise.
int16_t ShapeFailingClone(int16_t handle)
{
    if (g_shapeFailClones > 0)
        return kTmmNoFreeSlot;
    return TmmCloneImage(handle);
}

// A tracker that counts the calls reaching it.
class ShapeCountingHelper : public ToolHelperRoot {
public:
    // The comma expression counts the press, adds up the alternate argument and answers 0. A sum
    // of 0 therefore means no press arrived with the alternate key.
    int TrackDown(int, int alternate, int16_t, int16_t) override { return ++downs, alternates += alternate, 0; }
    int TrackUp(int, int, int16_t, int16_t) override { return ++ups, 0; }
    int downs = 0, ups = 0, alternates = 0;
};

class ShapeCountingTool : public ShapeToolBase {
public:
    ShapeCountingTool()
    {
        // The same tracker is kept under two pointers: helper_ for the tool's own dispatch,
        // counter so that tests can read the counts without a cast.
        counter = new ShapeCountingHelper();
        helper_ = counter;
    }
    ShapeCountingHelper* counter;
};

int g_shapePatternDeletes = 0;
// Counts its own destruction, which makes the tool's ownership of patterns visible. Its fill draws
// nothing, since only lifetime matters here.
class ShapeCountedPattern : public PatternTile {
public:
    ~ShapeCountedPattern() override { ++g_shapePatternDeletes; }
    int FillRect(ShapeTarget&, const ShortRect&, int) override { return 0; }
};

// ---- Fixture -----------------------------------------------------------------------

class ShapeToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine memory comes first because pictures are made from it. It is held by pointer
        // so that TearDown can release it at a chosen moment, after the pictures.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill"), 512);
        ASSERT_TRUE(memory_->Started());
        services_ = std::make_unique<ShapeRecordingServices>();
        // Starts from the default table and replaces only the refresh call, so the other view
        // calls keep their usual behaviour.
        calls_ = DefaultViewToolCalls();
        calls_.refreshImageArea = ShapeRecordRefresh;
        SetViewToolCalls(&calls_);
        g_shapeRefreshes.clear();
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        // The settings words are shared by the whole program, so what an earlier test left there
        // would change widths and styles here. Zero means no width and no style bits.
        PreferencesBlock* prefs = GetPreferences();
        prefs->toolOption1 = prefs->toolOption3 = prefs->toolOption4 = prefs->toolOption5 = 0;
        // The first components, 200 and 10, both differ from the white 255; Painted looks at that
        // component alone.
        const BYTE fg[4] = {200, 30, 40, 0}, bg[4] = {10, 90, 250, 0};
        SetForegroundColor(fg);
        SetBackgroundColor(bg);
    }
    // The order matters. A waiting tracker may still draw when it is finished, so it goes while
    // pictures, handlers and services exist. The view calls are unhooked before calls_ ends, the
    // pictures are freed next, and the engine memory they live in goes last.
    void TearDown() override
    {
        FinishToolHelper();
        SetUndoCloneFunction(nullptr);
        g_shapeFailClones = 0;
        SetReportErrorCodeHandler(nullptr);
        SetViewToolCalls(nullptr);
        for (ImageDescriptorRecord* image : images_) {
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        services_.reset();
        memory_.reset();
    }

    // A white RGB picture, wholly selected.
    ImageDescriptorRecord* Picture(int width = 120, int height = 90, uint16_t resolution = 72)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, 3, width, height, 255);
        image->xResolution = image->yResolution = resolution;
        images_.push_back(image);
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
        return image;
    }
    ImageWindowRecord* Window(ImageDescriptorRecord* image)
    {
        // Windows are held by pointer so that their addresses stay put when the vector grows;
        // trackers keep those addresses.
        windows_.push_back(std::make_unique<ImageWindowRecord>());
        windows_.back()->image = image;
        // The channel code for the three colour channels. Tests with one-channel pictures put 0x81
        // here instead.
        windows_.back()->viewMask = 0x87;
        return windows_.back().get();
    }
    // Lists the pixels whose first component is no longer 255. It steps three bytes a pixel, so it
    // fits 24-bit pictures only, and a colour with 255 in that component would go unseen.
    static std::vector<ShortPoint> Painted(const ImageDescriptorRecord* image)
    {
        const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
        std::vector<ShortPoint> out;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                if (bytes[(static_cast<size_t>(y) * image->width + x) * 3] != 255)
                    out.emplace_back(static_cast<int16_t>(x), static_cast<int16_t>(y));
        return out;
    }
    static ShortRect Extent(const std::vector<ShortPoint>& points)
    {
        // Starts inside out, and right and bottom are exclusive, one past the last pixel. An empty
        // list comes back as (32767, 32767, -32768, -32768), so check for points first where an
        // upper limit alone is tested.
        ShortRect r(32767, 32767, -32768, -32768);
        for (const ShortPoint& p : points) {
            r.left = std::min(r.left, p.x);
            r.top = std::min(r.top, p.y);
            r.right = std::max<int16_t>(r.right, static_cast<int16_t>(p.x + 1));
            r.bottom = std::max<int16_t>(r.bottom, static_cast<int16_t>(p.y + 1));
        }
        return r;
    }
    // Plays a full gesture: press, a move to the middle, a move to the end, release. From (20, 15)
    // to (70, 55) the middle move is at (45, 35). The two flags are passed the same way in all
    // four calls.
    static void Drag(ToolHelperRoot& helper, ShortPoint from, ShortPoint to, int constrain = 0, int alternate = 0)
    {
        helper.TrackDown(constrain, alternate, from.x, from.y);
        helper.TrackMove(constrain, alternate, static_cast<int16_t>((from.x + to.x) / 2),
                         static_cast<int16_t>((from.y + to.y) / 2));
        helper.TrackMove(constrain, alternate, to.x, to.y);
        helper.TrackUp(constrain, alternate, to.x, to.y);
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::unique_ptr<ShapeRecordingServices> services_;
    // A member and not a local of SetUp, because SetViewToolCalls is given its address and uses
    // the table throughout the test.
    ViewToolCalls calls_{};
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<std::unique_ptr<ImageWindowRecord>> windows_;
};

// ---- Tools -------------------------------------------------------------------------

TEST_F(ShapeToolsTest, PolygonSidesOutsideThreeToTenAreRefusedAndKeepTheCount)
{
    PolygonTool tool;
    // SetSides answers 1 when it takes the value and 0 when it refuses. The two refusals on either
    // side of the range must leave the 7 in place.
    EXPECT_EQ(tool.SetSides(7), 1);
    EXPECT_EQ(tool.SetSides(2), 0);
    EXPECT_EQ(tool.SetSides(11), 0);
    EXPECT_EQ(tool.GetSides(), 7);
    EXPECT_EQ(tool.SetSides(3), 1);
    EXPECT_EQ(tool.SetSides(10), 1);
    EXPECT_EQ(tool.GetSides(), 10);
}

TEST_F(ShapeToolsTest, ReplacingThePatternDeletesTheOldOneOnceAndTheToolDeletesTheLast)
{
    g_shapePatternDeletes = 0;
    {
        // The inner scope ends the tool's life before the last check, so the deletion by its
        // destructor is counted too.
        PaintShapeTool tool;
        auto* first = new ShapeCountedPattern();
        // The tool takes over the object from new; the test keeps the pointer only to pass the
        // same pattern a second time.
        tool.SetPattern(first);
        tool.SetPattern(first); // the same pattern again is kept, not deleted
        EXPECT_EQ(g_shapePatternDeletes, 0);
        tool.SetPattern(new ShapeCountedPattern());
        EXPECT_EQ(g_shapePatternDeletes, 1);
    }
    EXPECT_EQ(g_shapePatternDeletes, 2);
}

TEST_F(ShapeToolsTest, AButtonUpWithoutAPressNeverReachesTheTracker)
{
    ShapeCountingTool tool;
    // No press has gone before, so the tool must swallow this release. The same holds for the
    // second of the two releases below, because the first one ended the press.
    tool.OnButtonUp(nullptr, ShortPoint(5, 5), 0);
    EXPECT_EQ(tool.counter->ups, 0);
    EXPECT_EQ(tool.OnButtonDown(nullptr, ShortPoint(5, 5), 0), 1);
    tool.OnButtonUp(nullptr, ShortPoint(9, 9), 0);
    tool.OnButtonUp(nullptr, ShortPoint(9, 9), 0);
    EXPECT_EQ(tool.counter->downs, 1);
    EXPECT_EQ(tool.counter->ups, 1);
}

TEST_F(ShapeToolsTest, TheLineHintPromisesNoCtrlChainingTheToolsNeverPassOn)
{
    // The panel's tools hand their trackers no keys: a Ctrl press is a
    // plain press, so the line tracker's hint must not offer Ctrl+drag.
    ShapeCountingTool tool;
    EXPECT_EQ(tool.OnButtonDown(nullptr, ShortPoint(5, 5), 0x1000 | 0x400), 1);
    EXPECT_EQ(tool.counter->downs, 1);
    // The tracker was reached, but with its alternate argument at 0. This is the half of the test
    // that justifies the wording checked below.
    EXPECT_EQ(tool.counter->alternates, 0);
    HMODULE library = vl::test::LoadProgramResources();
    ASSERT_NE(library, nullptr);
    char text[256] = "";
    ASSERT_GT(LoadString(library, kLineTrackerHint, text, sizeof text), 0);
    EXPECT_EQ(std::string(text).find("Ctrl"), std::string::npos) << text;
    FreeLibrary(library);
}

TEST_F(ShapeToolsTest, EachToolPacksItsOptionsIntoItsSettingsWordAndKeepsTheOtherBits)
{
    struct Case {
        const char* name;
        int32_t id;
        // A pointer to member names the settings word the tool writes, so one loop can check tools
        // that keep their options in different words.
        uint32_t PreferencesBlock::*word;
        int32_t style;
        uint32_t expected; // the bits the tool owns, other bits all ones before
        uint32_t owned;
    };
    // Width 300 keeps its low 8 bits (44); style 1 sets both style bits.
    const Case cases[] = {
        {"rectangle", kPaintShapeToolId, &PreferencesBlock::toolOption3, 1, (44u << 12) | (1u << 20) | (1u << 21),
         (0xFFu << 12) | (3u << 20) | (7u << 22)},
        {"ellipse", kFrameShapeToolId, &PreferencesBlock::toolOption4, 0, (44u << 10) | (1u << 18),
         (0xFFu << 10) | (3u << 18)},
        {"polygon", kPolygonToolId, &PreferencesBlock::toolOption5, 2, 44u | (1u << 9) | (10u << 10),
         0xFFu | (3u << 8) | (0xFu << 10)},
        {"polyline", kPolylineToolId, &PreferencesBlock::toolOption4, 2, (44u << 20) | (1u << 29),
         (0xFFu << 20) | (3u << 28)},
        {"line", kLineEndToolId, &PreferencesBlock::toolOption1, 0, 44u | (3u << 8) | (1u << 11), 0xFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factory's result is owned here, so the tool is gone at the end of each pass. The
        // cast also proves that the id produced a shape tool.
        std::unique_ptr<EditingTool> made(MakeShapeTool(c.id));
        auto* tool = dynamic_cast<ShapeToolBase*>(made.get());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetToolId(), c.id);
        tool->SetOutlineWidth(300);
        tool->SetDrawStyle(c.style);
        if (auto* polygon = dynamic_cast<PolygonTool*>(tool))
            polygon->SetSides(10);
        // Traced for the line: width 300 keeps 44, style 2 becomes code 3 at bits 8 to 10, and
        // flag 3 keeps its low bit at bit 11, so the owned bits read 44 + 768 + 2048 = 2860.
        if (auto* line = dynamic_cast<LineEndTool*>(tool)) {
            line->SetEndStyle(2); // written as end code 3
            line->SetEndFlag(3);  // its low bit
        }
        PreferencesBlock* prefs = GetPreferences();
        // All ones before the call, so an owned bit the tool forgets to clear and a foreign bit it
        // clears by mistake both show.
        prefs->toolOption1 = prefs->toolOption3 = prefs->toolOption4 = prefs->toolOption5 = 0xFFFFFFFFu;
        tool->ApplyOptionsToSettings(0);
        const uint32_t word = prefs->*c.word;
        EXPECT_EQ(word & c.owned, c.expected);
        // Several tools share a word, such as ellipse and polyline in toolOption4. Bits outside
        // the tool's own must therefore come through unchanged.
        EXPECT_EQ(word & ~c.owned, 0xFFFFFFFFu & ~c.owned);
        // Every tool clears the fill code of the box word.
        EXPECT_EQ((prefs->toolOption3 >> 22) & 7, 0u);
    }
}

TEST_F(ShapeToolsTest, LineEndStylesMapToTheirCodesAndSevenOrMoreWriteZero)
{
    // Indexed by style. The codes do not follow the styles in order: style 2 gives 3 and style 6
    // gives 2. Styles 7 and 8 lie past the table and give 0, as a negative style does.
    const uint32_t expected[] = {0, 1, 3, 4, 5, 6, 2, 0, 0};
    for (int32_t style = 0; style <= 8; ++style)
        EXPECT_EQ(LineEndTool::EndCode(style), expected[style]) << style;
    EXPECT_EQ(LineEndTool::EndCode(-1), 0u);
    LineEndTool tool;
    EXPECT_EQ(tool.GetEndStyle(), 0); // starts at 0
}

TEST_F(ShapeToolsTest, TheOptionRecordIsTwentyFourLittleEndianBytesWithoutThePattern)
{
    PolylineTool tool;
    tool.SetDrawStyle(2);
    tool.SetOutlineWidth(0x0102);
    tool.SetShapeSize(-2);
    tool.SetPattern(new ShapeCountedPattern());
    uint8_t record[24];
    // Filled with a value the expected record does not contain, so a byte the tool fails to write
    // is caught.
    std::memset(record, 0xAA, sizeof record);
    ASSERT_EQ(tool.GetOptionRecordSize(), 24);
    ASSERT_EQ(tool.CopyOptionsOut(record), 24);
    // Bytes 4 to 7 hold the draw style, 8 and 9 the width 0x0102 with its low byte first, and 10
    // and 11 the size -2 as FE FF. The last four are zero although a pattern is set, so no pointer
    // leaves the program in a record.
    const uint8_t expected[24] = {0, 0, 0, 0, 2, 0, 0, 0, 2, 1, 0xFE, 0xFF, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(record, expected, 24));
    PolylineTool other;
    record[20] = 0x55; // a stray pointer in a record is never taken
    EXPECT_EQ(other.CopyOptionsIn(record), 1);
    EXPECT_EQ(other.GetOutlineWidth(), 0x0102);
    EXPECT_EQ(other.GetShapeSize(), -2);
    EXPECT_EQ(other.GetDrawStyle(), 2);
    EXPECT_EQ(other.GetPattern(), nullptr);
}

// ---- Rubber-band trackers ------------------------------------------------------------

TEST_F(ShapeToolsTest, TheRectangleToolDrawsItsDragIntoThePictureUnderUndo)
{
    ImageDescriptorRecord* image = Picture();
    ImageWindowRecord* window = Window(image);
    PaintShapeTool tool;
    tool.SetOutlineWidth(3);
    // The tracker belongs to the tool, so it must not be deleted here. The window is handed to it
    // directly because no view takes part in this test.
    RectangleShapeHelper* helper = static_cast<RectangleShapeHelper*>(tool.GetHelper());
    helper->SetWindow(window);
    ShapeToolBase* base = &tool;
    // Direct tracker calls, as the tool makes them with its view's window.
    base->ApplyOptionsToSettings(0);
    // The tracker takes width and style from the settings word, not from the tool, so the options
    // have to be applied before the drag starts.
    Drag(*helper, ShortPoint(20, 15), ShortPoint(70, 55));
    const std::vector<ShortPoint> painted = Painted(image);
    ASSERT_FALSE(painted.empty());
    const ShortRect extent = Extent(painted);
    // The tolerance leaves room for the outline's three pixels to lie on either side of the
    // dragged edge.
    EXPECT_NEAR(extent.left, 20, 2);
    EXPECT_NEAR(extent.top, 15, 2);
    EXPECT_NEAR(extent.right, 70, 2);
    EXPECT_NEAR(extent.bottom, 55, 2);
    // Outline only: the middle stays white.
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    // The byte offset is (y * 120 + x) * 3 for a picture 120 wide. Pixel (45, 35) is the centre of
    // the dragged rectangle.
    EXPECT_EQ(bytes[(35 * 120 + 45) * 3], 255);
    EXPECT_NE(bytes[(15 * 120 + 45) * 3], 255); // the top edge
    EXPECT_EQ(image->changed, 1);
    ShortRect area;
    // Going back one version must restore the white picture, which shows that the state was saved
    // before the first pixel was drawn.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_TRUE(Painted(image).empty());
}

TEST_F(ShapeToolsTest, ShiftConstrainsLinesRectanglesAndCircles)
{
    ImageWindowRecord* window = Window(Picture());
    // With the first argument set, a line snaps to the nearest main direction: (10, 3) is closer
    // to level and becomes (10, 0), while (10, -8) is closer to the diagonal and becomes (10,
    // -10).
    LineShapeHelper line(window);
    line.TrackDown(1, 0, 0, 0);
    line.TrackMove(1, 0, 10, 3);
    EXPECT_EQ(line.Current().view.x, 10);
    EXPECT_EQ(line.Current().view.y, 0);
    line.TrackMove(1, 0, 10, -8);
    EXPECT_EQ(line.Current().view.y, -10);
    RectangleShapeHelper rect(window);
    rect.TrackDown(1, 0, 0, 0);
    // The shorter side decides and the direction of the drag is kept: 40 by -25 becomes 25 by -25.
    rect.TrackMove(1, 0, 40, -25);
    EXPECT_EQ(rect.Current().view.x, 25);
    EXPECT_EQ(rect.Current().view.y, -25);
    EllipseShapeHelper ellipse(window);
    ellipse.TrackDown(1, 0, 10, 10);
    // The drag of (3, 4) has length 5, and that length is applied to both axes: 10 + 5 = 15.
    ellipse.TrackMove(1, 0, 13, 14);
    EXPECT_EQ(ellipse.Current().view.x, 15);
    EXPECT_EQ(ellipse.Current().view.y, 15);
}

TEST_F(ShapeToolsTest, PolylinePointsGrowByTwentyFiveAndRepeatsAreNotStored)
{
    PolylineShapeHelper polyline;
    // Fifty points fill two blocks of 25 exactly. Only the next one forces a third block, so the
    // capacity goes from 50 to 75.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(polyline.AddPoint(ShortPoint(static_cast<int16_t>(i), 0)), 1);
    EXPECT_EQ(polyline.Capacity(), 50);
    polyline.AddPoint(ShortPoint(50, 0));
    EXPECT_EQ(polyline.Capacity(), 75);
    // Equal to the last stored point, so it is passed over and the count stays at 51. A double
    // click, which lands twice on one spot, depends on this.
    polyline.AddPoint(ShortPoint(50, 0));
    EXPECT_EQ(polyline.Count(), 51);
}

TEST_F(ShapeToolsTest, APolylineOfOneSegmentDrawsNothingAndEnds)
{
    ImageDescriptorRecord* image = Picture();
    PolylineShapeHelper polyline(Window(image));
    Drag(polyline, ShortPoint(10, 10), ShortPoint(50, 40));
    // The double click is answered with 1, so it counts as handled, yet a single segment leaves
    // neither pixels nor a changed mark on the picture.
    EXPECT_EQ(polyline.TrackDoubleClick(0, 0, 50, 40), 1);
    EXPECT_TRUE(Painted(image).empty());
    EXPECT_EQ(image->changed, 0);
}

// The pictures' views as the image view cores hand them to the tools: view
// n shows the window in slot n (null once its window is released).
ImageWindowRecord* g_shapeViewWindows[2] = {};
// Made-up addresses that serve as identities only. No view object lies behind them, so code under
// test must hand them to the window reader and not look inside.
ImageViewCore* ShapeView(int n) { return reinterpret_cast<ImageViewCore*>(uintptr_t{0x7100} + 16u * n); }

TEST_F(ShapeToolsTest, AHalfDrawnPolylineIsDroppedWhenTheToolOrItsPictureChanges)
{
    // One segment is drawn on picture A and the polyline is left unfinished;
    // then the user goes elsewhere and draws a polyline of two segments on
    // picture B. A's points must not join B's polyline:
    //
    //   A: (10,10)-(40,20)            B: (60,60)-(90,60)-(90,85), closed
    const struct {
        const char* name;
        void (*leave)(PolylineTool& tool);
    } cases[] = {
        {"another picture becomes active",
         [](PolylineTool& tool) {
             // The new view is set before the old one is told it is inactive, so the tool has to
             // cope with hearing about the old view late.
             tool.SetView(ShapeView(1));
             tool.OnViewDeactivated(ShapeView(0));
         }},
        {"the pointer goes straight to another picture", [](PolylineTool&) {}},
        {"the picture is closed",
         [](PolylineTool& tool) {
             // The view's record is freed before the tool hears of it.
             g_shapeViewWindows[0] = nullptr;
             // The reader already answers null for this view, so the tool must let go of the
             // window without asking it for anything. The check that follows makes sure no stale
             // window pointer is left in the tracker.
             tool.DetachView(ShapeView(0));
             EXPECT_EQ(tool.GetHelper()->GetWindow(), nullptr);
             tool.SetView(ShapeView(1));
         }},
        {"another tool is chosen",
         [](PolylineTool& tool) {
             tool.Deactivate();
             tool.Activate(ShapeView(1));
         }},
    };
    // Connects the made-up views to the windows. The lambda captures nothing and therefore reads
    // the global slots; a view it does not know gives null. The hook is global too and is taken
    // out at the end of the test.
    SetViewCoreWindowReader([](const ImageViewCore* view) {
        for (int n = 0; n < 2; ++n)
            if (view == ShapeView(n))
                return g_shapeViewWindows[n];
        return static_cast<ImageWindowRecord*>(nullptr);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New pictures in each pass, so ink or a changed mark from one way of leaving cannot hide
        // a mistake in the next.
        ImageDescriptorRecord* a = Picture();
        ImageDescriptorRecord* b = Picture();
        g_shapeViewWindows[0] = Window(a);
        g_shapeViewWindows[1] = Window(b);
        PolylineTool tool;
        tool.SetOutlineWidth(1);
        tool.SetDrawStyle(0);
        tool.Activate(ShapeView(0));
        // One press, move and release through the tool's public handlers, so the tool itself has
        // to notice that the view has changed.
        const auto segment = [&tool](int view, ShortPoint from, ShortPoint to) {
            ASSERT_EQ(tool.OnButtonDown(ShapeView(view), from, 0), 1);
            tool.OnMouseMove(ShapeView(view), to, 0);
            tool.OnButtonUp(ShapeView(view), to, 0);
        };
        segment(0, ShortPoint(10, 10), ShortPoint(40, 20));
        c.leave(tool);
        segment(1, ShortPoint(60, 60), ShortPoint(90, 60));
        segment(1, ShortPoint(90, 60), ShortPoint(90, 85));
        tool.OnDoubleClick(ShapeView(1), ShortPoint(90, 85), 0);

        // The dropped segment must leave no trace on A: it is discarded, not drawn at the moment
        // of leaving.
        EXPECT_TRUE(Painted(a).empty());
        EXPECT_EQ(a->changed, 0);
        const std::vector<ShortPoint> drawn = Painted(b);
        ASSERT_FALSE(drawn.empty());
        const ShortRect extent = Extent(drawn);
        // B's points span 60 to 90 across and 60 to 85 down, with a small margin for the pen. If
        // A's points had joined in, the extent would begin near 10.
        EXPECT_GE(extent.left, 58) << extent.left;
        EXPECT_GE(extent.top, 58) << extent.top;
        EXPECT_LE(extent.right, 93) << extent.right;
        EXPECT_LE(extent.bottom, 88) << extent.bottom;
    }
    SetViewCoreWindowReader(nullptr);
}

TEST_F(ShapeToolsTest, APolylineSurvivesThePointerPassingOverAnotherPicture)
{
    SetViewCoreWindowReader([](const ImageViewCore* view) {
        for (int n = 0; n < 2; ++n)
            if (view == ShapeView(n))
                return g_shapeViewWindows[n];
        return static_cast<ImageWindowRecord*>(nullptr);
    });
    ImageDescriptorRecord* a = Picture();
    ImageDescriptorRecord* b = Picture();
    g_shapeViewWindows[0] = Window(a);
    g_shapeViewWindows[1] = Window(b);
    PolylineTool tool;
    tool.SetOutlineWidth(1);
    tool.SetDrawStyle(0);
    tool.Activate(ShapeView(0));
    const auto segment = [&tool](ShortPoint from, ShortPoint to) {
        ASSERT_EQ(tool.OnButtonDown(ShapeView(0), from, 0), 1);
        tool.OnMouseMove(ShapeView(0), to, 0);
        tool.OnButtonUp(ShapeView(0), to, 0);
    };
    segment(ShortPoint(10, 10), ShortPoint(40, 10));
    // Moves without a press over the other picture. Unlike a press there, they must not end the
    // polyline, so the next segment can carry on from (40, 10).
    tool.OnMouseMove(ShapeView(1), ShortPoint(70, 70), 0);
    tool.OnMouseMove(ShapeView(1), ShortPoint(80, 60), 0);
    segment(ShortPoint(40, 10), ShortPoint(40, 40));
    tool.OnDoubleClick(ShapeView(0), ShortPoint(40, 40), 0);
    EXPECT_TRUE(Painted(b).empty());
    const ShortRect extent = Extent(Painted(a));
    // Both segments have to be present: the first reaches from x 10 to 40 in row 10, the second
    // goes down to row 40. Losing the first would move the left edge to about 40.
    EXPECT_LE(extent.left, 11);
    EXPECT_LE(extent.top, 11);
    EXPECT_GE(extent.right, 40);
    EXPECT_GE(extent.bottom, 40);
    SetViewCoreWindowReader(nullptr);
}

TEST_F(ShapeToolsTest, SixSidedPolygonVerticesLieEverySixtyDegrees)
{
    // The number of sides is read from the settings word, from bit 10 upwards, and not from a
    // tool.
    GetPreferences()->toolOption5 = 6u << 10;
    RegularPolygonShapeHelper polygon(Window(Picture()));
    polygon.TrackDown(0, 0, 50, 40);
    polygon.TrackMove(0, 0, 80, 40);
    ASSERT_EQ(polygon.Sides(), 6);
    for (int i = 0; i < 6; ++i) {
        const double a = i * 3.14159265358979 / 3;
        // The press is the centre and the drag sets both radius and direction: 30 pixels to the
        // right puts vertex 0 at (80, 40). Vertex 1 lies at 60 degrees, about (65, 66). The
        // tolerance of 1 covers rounding to whole pixels.
        EXPECT_NEAR(polygon.Vertices()[i].x, 50 + 30 * std::cos(a), 1.0) << i;
        EXPECT_NEAR(polygon.Vertices()[i].y, 40 + 30 * std::sin(a), 1.0) << i;
    }
}

// ---- Rounded rectangle ------------------------------------------------------------------

TEST_F(ShapeToolsTest, TheRoundedRectangleIsTheSameForBothDragDirections)
{
    // Width 2 with the outline bit. Without a width nothing would be painted and the two pictures
    // would agree for the wrong reason.
    GetPreferences()->toolOption4 = 2u | (1u << 8);
    ImageDescriptorRecord* first = Picture();
    ImageDescriptorRecord* second = Picture();
    RoundRectHelper a(Window(first)), b(Window(second));
    Drag(a, ShortPoint(15, 10), ShortPoint(95, 70));
    Drag(b, ShortPoint(95, 70), ShortPoint(15, 10));
    const std::vector<ShortPoint> pa = Painted(first), pb = Painted(second);
    ASSERT_FALSE(pa.empty());
    // Compares whole planes, so a shift of one pixel between the two directions is enough to fail.
    EXPECT_EQ(ReadPlanePixels(first->planes[0]), ReadPlanePixels(second->planes[0]));
    // The corners are round: the bounds' corner pixel stays white.
    EXPECT_EQ(ReadPlanePixels(first->planes[0])[(10 * 120 + 15) * 3], 255);
    EXPECT_EQ(first->changed, 1);
}

TEST_F(ShapeToolsTest, TheCornerShrinksAsTheResolutionGrows)
{
    EXPECT_EQ(RoundRectCornerSize(72), 28);
    // The size falls in inverse proportion: 28 * 72 / 300 = 6.72, expected as 7. A resolution of 0
    // must not be divided by and gives the size for 72.
    EXPECT_EQ(RoundRectCornerSize(300), 7);
    EXPECT_EQ(RoundRectCornerSize(0), 28);
}

TEST_F(ShapeToolsTest, WidthZeroRepaintsExactlyTheBoundsAndTheReleaseAnswersOne)
{
    RoundRectHelper helper(Window(Picture()));
    EXPECT_EQ(helper.TrackUp(0, 0, 5, 5), 1); // without a press: nothing, still 1
    EXPECT_TRUE(g_shapeRefreshes.empty());
    // SetUp left the width at 0. The drag runs up and to the left, so the expected rectangle also
    // shows that the corners are put in order before the refresh.
    helper.TrackDown(0, 0, 30, 40);
    helper.TrackMove(0, 0, 10, 20);
    EXPECT_EQ(helper.TrackUp(0, 0, 10, 20), 1);
    ASSERT_EQ(g_shapeRefreshes.size(), 1u);
    const ShortRect r = g_shapeRefreshes[0];
    EXPECT_TRUE(r.left == 10 && r.top == 20 && r.right == 30 && r.bottom == 40)
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // One clearing for the two releases together.
    EXPECT_EQ(services_->clears, 1);
}

TEST_F(ShapeToolsTest, AFailedUndoSaveDrawsNoRoundedRectangle)
{
    GetPreferences()->toolOption4 = 4u | (1u << 8) | (1u << 9);
    ImageDescriptorRecord* image = Picture();
    // The undo store saves through this clone call, so both the function and the switch must be
    // set before the drag. TearDown puts the usual clone back.
    SetUndoCloneFunction(ShapeFailingClone);
    g_shapeFailClones = 1;
    RoundRectHelper helper(Window(image));
    Drag(helper, ShortPoint(10, 10), ShortPoint(60, 50));
    EXPECT_TRUE(Painted(image).empty());
    EXPECT_EQ(image->changed, 0);
    // Refusing to draw is not enough: the rubber band must be gone from the screen as well.
    EXPECT_EQ(helper.IsFeedbackShown(), 0);
}

// ---- Curve --------------------------------------------------------------------------------

TEST_F(ShapeToolsTest, ACurveDragOfFourPixelsStaysIdle)
{
    CurveHelper curve(Window(Picture()));
    // Four pixels along both axes are still taken for a slip of the hand. Five along one axis, in
    // the second drag, are enough for a curve.
    Drag(curve, ShortPoint(20, 20), ShortPoint(24, 24));
    EXPECT_EQ(curve.GetState(), CurveHelper::kIdle);
    EXPECT_EQ(curve.IsFeedbackShown(), 0);
    Drag(curve, ShortPoint(20, 20), ShortPoint(25, 20));
    EXPECT_EQ(curve.GetState(), CurveHelper::kHandlesShown);
    EXPECT_EQ(curve.Handle(3).x, 21); // a third of 5, truncated
    // Two thirds of 5 is 3.33, truncated to 3, so the handle stands at 23.
    EXPECT_EQ(curve.Handle(4).x, 23);
}

TEST_F(ShapeToolsTest, FanModeStartsEveryCurveLineAtTheFirstPoint)
{
    // Bit 11 of this word turns the fan on.
    GetPreferences()->toolOption3 = 1u << 11;
    CurveHelper curve(Window(Picture()));
    Drag(curve, ShortPoint(10, 10), ShortPoint(60, 10));
    Drag(curve, ShortPoint(90, 80), ShortPoint(90, 30), 0, 1); // away from the handles, chained
    EXPECT_EQ(curve.GetFanMode(), 1);
    EXPECT_EQ(curve.LineStart().view.x, 10);
    EXPECT_EQ(curve.LineStart().view.y, 10);
    // The word is changed between two drags of the same tracker, so the mode must be read anew
    // when a line starts. With the fan off, the chained line begins at (90, 30), where the
    // previous one ended, and not at its own press.
    GetPreferences()->toolOption3 = 0;
    Drag(curve, ShortPoint(100, 5), ShortPoint(110, 60), 0, 1); // chained: from the last end
    EXPECT_EQ(curve.LineStart().view.x, 90);
    EXPECT_EQ(curve.LineStart().view.y, 30);
}

TEST_F(ShapeToolsTest, AHandlePressPicksTheFirstHitInTheOrderOneToFour)
{
    CurveHelper curve(Window(Picture()));
    // Handles at 10, 16 (a third) and 22 (two thirds) and 28 along x: the
    // boxes of handles 1 and 3 overlap at x 12..13.
    Drag(curve, ShortPoint(10, 30), ShortPoint(28, 30));
    ASSERT_EQ(curve.GetState(), CurveHelper::kHandlesShown);
    // Both boxes contain x 13, so the order of testing decides and handle 1 wins. While a handle
    // is dragged the state is its number plus 2, which makes 3 here and 5 for handle 3.
    curve.TrackDown(0, 0, 13, 30);
    EXPECT_EQ(curve.GetState(), 3); // handle 1
    curve.TrackUp(0, 0, 13, 30);
    curve.TrackDown(0, 0, 19, 30);
    EXPECT_EQ(curve.GetState(), 5); // handle 3 alone (its box is 12..19)
    curve.TrackMove(0, 0, 19, 10);
    curve.TrackUp(0, 0, 19, 10);
    EXPECT_EQ(curve.GetState(), 1);
    // The dragged handle follows the pointer, from row 30 up to row 10.
    EXPECT_EQ(curve.Handle(3).y, 10);
}

TEST_F(ShapeToolsTest, TheCurveLineReadsItsAngleCounterClockwise)
{
    struct Case {
        int16_t dx, dy;
        double angle;
    };
    // Rows count downwards, so a dy of -40 points up and reads 90. A line straight to the right
    // reads 360 and not 0.
    const Case cases[] = {{40, 0, 360}, {-40, 0, 180}, {0, -40, 90}, {0, 40, 270}};
    for (const Case& c : cases) {
        services_->lines.clear();
        CurveHelper curve(Window(Picture()));
        curve.TrackDown(0, 0, 60, 45);
        curve.TrackMove(0, 0, static_cast<int16_t>(60 + c.dx), static_cast<int16_t>(45 + c.dy));
        // Fatal on purpose, since back() on an empty vector is undefined.
        ASSERT_FALSE(services_->lines.empty());
        EXPECT_DOUBLE_EQ(services_->lines.back().angle, c.angle) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ(services_->lines.back().length, 40.0);
        curve.TrackUp(0, 0, static_cast<int16_t>(60 + c.dx), static_cast<int16_t>(45 + c.dy));
        FinishToolHelper();
    }
}

TEST_F(ShapeToolsTest, DeletingTheCurveWithHandlesShownDrawsItOnce)
{
    GetPreferences()->toolOption3 = 2; // width 2
    ImageDescriptorRecord* image = Picture();
    {
        // The inner scope is the point of the test: the tracker's destructor is what draws the
        // waiting curve.
        CurveHelper curve(Window(image));
        Drag(curve, ShortPoint(10, 60), ShortPoint(100, 60));
        // The line is 90 long, so handle 3 stands a third of the way along, at 10 + 30 = 40, and
        // this press lands on its centre.
        curve.TrackDown(0, 0, 40, 60); // handle 3 bent upwards
        curve.TrackMove(0, 0, 40, 10);
        curve.TrackUp(0, 0, 40, 10);
        EXPECT_TRUE(Painted(image).empty());
    }
    // A single refresh stands for a single drawing; a second one would mean the curve was drawn
    // again on the way out.
    ASSERT_EQ(g_shapeRefreshes.size(), 1u);
    const std::vector<ShortPoint> painted = Painted(image);
    ASSERT_FALSE(painted.empty());
    const ShortRect extent = Extent(painted);
    EXPECT_LT(extent.top, 45); // bent, not straight along row 60
    EXPECT_EQ(image->changed, 1);
}

// ---- Engine shape codes --------------------------------------------------------------------

TEST_F(ShapeToolsTest, TheDispatchKeepsOneTrackerPerCodeUntilItIsDone)
{
    GetPreferences()->toolOption4 = 2u | (1u << 8); // rounded rectangles: width 2, outlined
    ImageDescriptorRecord* image = Picture();
    ImageWindowRecord* window = Window(image);
    // The press creates the tracker for code 80, and later messages with the same code go to that
    // one. A new tracker on each message would lose the starting point.
    DispatchToolMouseMessage(window, 80, 21, kEngineButtonDown, 0, 10, 10);
    ASSERT_TRUE(HasToolHelper());
    EXPECT_NE(dynamic_cast<RoundRectHelper*>(GetToolHelper()), nullptr);
    DispatchToolMouseMessage(window, 80, 21, kEngineMouseMove, 0, 60, 50);
    DispatchToolMouseMessage(window, 80, 21, kEngineButtonUp, 0, 60, 50);
    EXPECT_FALSE(HasToolHelper()); // the rounded rectangle is done at release
    EXPECT_FALSE(Painted(image).empty());

    DispatchToolMouseMessage(window, 84, 21, kEngineButtonDown, 0, 10, 80);
    DispatchToolMouseMessage(window, 84, 21, kEngineButtonUp, 0, 100, 80);
    // Unlike the rounded rectangle, the curve outlives the release, because its handles are now
    // waiting to be dragged.
    ASSERT_NE(dynamic_cast<CurveHelper*>(GetToolHelper()), nullptr);
    EXPECT_EQ(static_cast<CurveHelper*>(GetToolHelper())->GetState(), CurveHelper::kHandlesShown);
    const size_t before = g_shapeRefreshes.size();
    EndPendingToolAction(window); // leaving the tool draws the waiting curve
    EXPECT_FALSE(HasToolHelper());
    EXPECT_EQ(g_shapeRefreshes.size(), before + 1);
    // Code 79 has no tracker here, so the press must leave the dispatch empty.
    DispatchToolMouseMessage(window, 79, 21, kEngineButtonDown, 0, 10, 10);
    EXPECT_FALSE(HasToolHelper());
}

// A picture's own pending work is ended before it is saved, printed or
// asked about: the curve waiting on it is drawn, one undoable change, and
// the code is left; a curve waiting on another picture stays as it is.
TEST_F(ShapeToolsTest, FinishingTheHelperOfAPictureDrawsOnlyACurveWaitingOnIt)
{
    ImageDescriptorRecord* image = Picture();
    ImageDescriptorRecord* other = Picture();
    ImageWindowRecord* window = Window(image);
    // The curve's settings word is still 0 from SetUp. Choosing the code gives it a width of 2,
    // without which the finished curve would leave no pixels to check.
    SelectShapeTrackerCode(kCurveTrackerCode);
    DispatchToolMouseMessage(window, 84, 21, kEngineButtonDown, 0, 10, 80);
    DispatchToolMouseMessage(window, 84, 21, kEngineButtonUp, 0, 100, 80);
    ASSERT_NE(dynamic_cast<CurveHelper*>(GetToolHelper()), nullptr);

    // Asking about another picture, or about none, answers false and has no side effects: tracker,
    // code and both pictures stay as they are.
    EXPECT_FALSE(FinishToolHelperOnImage(other));
    EXPECT_FALSE(FinishToolHelperOnImage(nullptr));
    EXPECT_TRUE(HasToolHelper());
    EXPECT_EQ(GetEffectiveToolId(), 84);
    EXPECT_TRUE(Painted(image).empty());
    EXPECT_TRUE(Painted(other).empty());

    EXPECT_TRUE(FinishToolHelperOnImage(image));
    EXPECT_FALSE(HasToolHelper());
    // Finishing also leaves the tool code, so -1 is in effect afterwards.
    EXPECT_EQ(GetEffectiveToolId(), -1);
    EXPECT_FALSE(Painted(image).empty());
    EXPECT_TRUE(Painted(other).empty());
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(other->changed, 0);
    EXPECT_TRUE(CanUndo(image));
    // Nothing is left to finish.
    EXPECT_FALSE(FinishToolHelperOnImage(image));
}

TEST_F(ShapeToolsTest, TheMenuSelectsTheCodeAndStartsUnsetSettingsOutlinedTwoPixelsWide)
{
    PreferencesBlock* prefs = GetPreferences();
    // The low ten bits, width and two style bits, are clear, which counts as unset. All higher
    // bits are ones, so any harm done to the neighbours in this word would show.
    prefs->toolOption4 = 0xFFFFFC00u; // the ellipse and polyline bits kept
    SelectShapeTrackerCode(kRoundRectTrackerCode);
    EXPECT_EQ(GetEffectiveToolId(), 80);
    EXPECT_EQ(prefs->toolOption4, 0xFFFFFC00u | 2u | (1u << 8));
    // The width is 5, so the settings count as made and choosing the code must not replace them
    // with the starting values.
    prefs->toolOption4 = 5u | (1u << 9); // set by an option page: kept
    SelectShapeTrackerCode(kRoundRectTrackerCode);
    EXPECT_EQ(prefs->toolOption4, 5u | (1u << 9));
    prefs->toolOption3 = 0;
    SelectShapeTrackerCode(kCurveTrackerCode);
    EXPECT_EQ(GetEffectiveToolId(), 84);
    EXPECT_EQ(prefs->toolOption3, 2u);
    // The chosen code is global, so the curve is put away before the next test.
    SelectTool(0);
}

TEST_F(ShapeToolsTest, GreyPicturesTakeTheForegroundIndexAndBlackAndWhiteOnesSurvive)
{
    SetForegroundIndex(40);
    GetPreferences()->toolOption3 = (2u << 12) | (1u << 20);
    g_shapeReports.clear();
    // Replaces the silent handler from SetUp in order to keep the reports; TearDown removes it
    // again.
    SetReportErrorCodeHandler([](int16_t code, int16_t detail) { g_shapeReports.emplace_back(code, detail); });
    const auto& reports = g_shapeReports;
    // The grey picture runs first and the reports are not cleared in between. Finding exactly one
    // in the second pass therefore also shows that the grey picture caused none.
    for (int depth : {8, 1}) {
        SCOPED_TRACE(depth);
        ImageDescriptorRecord* image = MakeFilledImage(depth, depth == 8 ? 1 : 0, 64, 48, 255);
        images_.push_back(image);
        ImageWindowRecord* window = Window(image);
        window->viewMask = 0x81;
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        RectangleShapeHelper helper(window);
        Drag(helper, ShortPoint(10, 10), ShortPoint(50, 40));
        // The pen's bytes cannot go into a plane of eight pixels a byte:
        // a black-and-white picture is refused as the menu's shapes are
        // (before, the bytes landed packed, an eighth as wide, as garbage).
        EXPECT_EQ(image->changed, depth == 8 ? 1 : 0);
        if (depth == 1) {
            EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
            // The refusal must come before the undo save, or the user could undo a change that
            // never took place.
            EXPECT_FALSE(CanUndo(image));
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].first, kStatusToolNotForImage);
        }
        if (depth == 8) {
            const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
            // One byte a pixel here, so the offset is y * 64 + x without the factor 3. The value
            // is the index 40 itself and not a component of the foreground colour.
            EXPECT_EQ(bytes[10 * 64 + 30], 40); // the top edge in the index
            EXPECT_EQ(bytes[25 * 64 + 30], 255);
        }
    }
}

TEST_F(ShapeToolsTest, IndexedPicturesTakeThePaletteEntriesNearestTheCurrentColours)
{
    // The indexes kept beside the colours are grey levels (76 for red,
    // 255 for white) that this four-entry palette does not hold.
    const BYTE red[4] = {255, 0, 0, 0}, white[4] = {255, 255, 255, 0};
    SetForegroundColor(red);
    SetBackgroundColor(white);
    SetForegroundIndex(76);
    SetBackgroundIndex(255);
    // Filled with 3, an entry that is nearest to neither colour, so edge, inside and untouched
    // area end up with three different values.
    ImageDescriptorRecord* image = MakeFilledImage(8, 2, 64, 48, 3);
    images_.push_back(image);
    // Measured by squared distance, red is 3525 from entry 2 (55, 10 and 20 apart) and far more
    // from the others. White is 875 from entry 1 (5, 15 and 25 apart).
    const uint8_t entries[4][3] = {{0, 0, 0}, {250, 240, 230}, {200, 10, 20}, {100, 150, 200}};
    image->palette.count = 4;
    std::memcpy(image->palette.entries, entries, sizeof entries);
    ImageWindowRecord* window = Window(image);
    window->viewMask = 0x81;
    // An outlined and filled rectangle, two pixels wide.
    GetPreferences()->toolOption3 = (2u << 12) | (1u << 20) | (1u << 21);
    RectangleShapeHelper helper(window);
    Drag(helper, ShortPoint(10, 10), ShortPoint(50, 40));
    EXPECT_EQ(image->changed, 1);
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    EXPECT_EQ(bytes[10 * 64 + 30], 2); // the top edge: the entry nearest red
    EXPECT_EQ(bytes[25 * 64 + 30], 1); // the inside: the entry nearest white
    EXPECT_EQ(bytes[5 * 64 + 30], 3);  // outside, untouched
}

} // namespace

TEST_F(ShapeToolsTest, OnAMovedSelectionTheShapeLandsWhereItWasDragged)
{
    ImageDescriptorRecord* image = Picture();
    ImageWindowRecord* window = Window(image);
    image->planes[0].selection = ShortRect(30, 30, 80, 80);
    ASSERT_EQ(LiftFloatLayer(image, 0x87, kFloatSelectionCopy, 0), 0);
    // The current plane counts from 1, so 2 means planes[1], the lifted layer that the shape must
    // be drawn on.
    ASSERT_EQ(image->currentPlane, 2);
    const ImagePlaneDescriptor& layer = image->planes[1];
    ASSERT_EQ(layer.origin.x, 30);
    ASSERT_EQ(layer.origin.y, 30);
    // An outlined rectangle from (40, 40) to (70, 60) of the picture: on the
    // layer, whose top-left corner lies at (30, 30), from (10, 10) to (40, 30).
    GetPreferences()->toolOption3 = (2u << 12) | (1u << 20);
    RectangleShapeHelper helper(window);
    Drag(helper, ShortPoint(40, 40), ShortPoint(70, 60));
    const std::vector<uint8_t> bytes = ReadPlanePixels(layer);
    // The row length is the layer's and not the picture's; the layer is smaller, and the wrong
    // width would read other pixels.
    auto red = [&](int x, int y) { return bytes[(static_cast<size_t>(y) * layer.width + x) * 3]; };
    auto green = [&](int x, int y) { return bytes[(static_cast<size_t>(y) * layer.width + x) * 3 + 1]; };
    // Layer position (25, 10) is picture position (55, 40), the middle of the top edge that was
    // dragged.
    EXPECT_EQ(red(25, 10), 200);  // the top edge in the foreground
    EXPECT_EQ(green(25, 10), 30);
    // Layer position (40, 20) is picture position (70, 50), half-way down the right edge.
    EXPECT_EQ(green(40, 20), 30); // the right edge
    EXPECT_EQ(green(25, 20), 255); // inside, untouched
    EXPECT_EQ(green(45, 45), 255); // where the picture's (40, 40) would fall on the layer
    EXPECT_EQ(image->changed, 1);
}

// Every 24-bit picture is drawn in the colour's three bytes, also one kept
// to five bits a component (before, such a picture took the colour's grey
// index in its red channel alone: a red outline came out cyan).
TEST_F(ShapeToolsTest, FiveBitColourPicturesTakeTheColourInAllThreeChannels)
{
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgbFive, 64, 48, 255);
    images_.push_back(image);
    ImageWindowRecord* window = Window(image);
    // Set to a value that occurs in none of the colour's components, so a grey index written in
    // place of the colour would be recognised.
    SetForegroundIndex(76);
    GetPreferences()->toolOption3 = (2u << 12) | (1u << 20);
    RectangleShapeHelper helper(window);
    Drag(helper, ShortPoint(10, 10), ShortPoint(50, 40));
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    // Pixel (30, 10) is the middle of the top edge. Its three bytes must be the foreground colour
    // from SetUp in full: 200, 30 and 40.
    const uint8_t* edge = &bytes[(10 * 64 + 30) * 3];
    EXPECT_EQ(edge[0], 200);
    EXPECT_EQ(edge[1], 30);
    EXPECT_EQ(edge[2], 40);
    EXPECT_EQ(bytes[(25 * 64 + 30) * 3 + 1], 255);
}
