// The brush tools: how their option record becomes the paint engine's
// stroke settings, the seven registered tools' settings, the messages a
// press, moves, ticks and release send to the engine at image points, the
// undo copy and changed mark of a stroke, the owned pattern image and
// custom brush, and a real stroke through the engine with undo and redo.
#include "tools/BrushTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/image/TypedImage.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ImageViewCoreWindow.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "platform/testsupport/TempFolder.h"
#include "prefs/PreferencesBlock.h"
#include "tools/BrushEngine.h"
#include "tools/BrushShapes.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditToolCalls.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"
#include "tools/ProductToolRegistry.h"
#include "tools/StrokeStamping.h"
#include "tools/ToolStrokeJournal.h"

namespace {

using BrushBytes = std::vector<uint8_t>;

// A brush or pattern object that counts its deletions.
int g_brushObjectsDeleted = 0;
// It has a size but no pixels: both pixel calls refuse. That is enough for the ownership tests,
// which look only at the size taken over and at the number of deletions.
class CountedBrushObject : public TypedImageAccessor {
public:
    explicit CountedBrushObject(int16_t side) { StoreDescription(PixelGrey, side, side, 1, 72, 72, nullptr); }
    ~CountedBrushObject() override { ++g_brushObjectsDeleted; }
    int Check() override { return 0; }
    int GetRect(BYTE*, const ShortRect&, int32_t, int, uint32_t) override { return kTypedImageNotAvailable; }
    int PutRect(const BYTE*, const ShortRect&, int32_t, int, uint32_t) override { return kTypedImageNotAvailable; }
};

// Counts only objects of the class below. A plain TmmTypedImage, such as a copy a tool makes for
// itself, does not raise it.
int g_typedImagesDeleted = 0;
class CountedTypedImage : public TmmTypedImage {
public:
    ~CountedTypedImage() override { ++g_typedImagesDeleted; }
};

// ---- The settings mapping -------------------------------------------------------

TEST(BrushStrokeMapping, TheOptionRecordBecomesTheEnginesSettings)
{
    // The first four numbers and the flag go into the option record; the last four are what the
    // engine must get. Opacity turns from percent into 0 to 255 and is cut down: 90 gives 229.5,
    // so 229, and 150 is held at 255. Tip 3, tips out of range and tip 0 without a brush become
    // 10. Unknown shapes become 6 and paint mode 7 becomes 16.
    struct Case {
        const char* name;
        int opacity, tip, shape, mode;
        bool customBrush;
        int16_t engineOpacity, engineTip, engineShape, engineMode;
    } const cases[] = {
        {"opacity 90", 90, 5, 0, 0, false, 229, 5, 0, 0},
        {"opacity 100", 100, 5, 5, 6, false, 255, 5, 5, 6},
        {"opacity 0", 0, 5, 0, 0, false, 0, 5, 0, 0},
        {"tip 3", 100, 3, 0, 0, false, 255, 10, 0, 0},
        {"tip 0 without a brush", 100, 0, 0, 0, false, 255, 10, 0, 0},
        {"tip 0 with a brush", 100, 0, 0, 0, true, 255, 0, 0, 0},
        {"tip 9", 100, 9, 0, 0, false, 255, 9, 0, 0},
        {"tip 11", 100, 11, 0, 0, false, 255, 10, 0, 0},
        {"tip -1", 100, -1, 0, 0, false, 255, 10, 0, 0},
        {"shape 9", 100, 1, 9, 0, false, 255, 1, 6, 0},
        {"shape -2", 100, 1, -2, 0, false, 255, 1, 6, 0},
        {"paint mode 7", 100, 1, 0, 7, false, 255, 1, 0, 16},
        {"opacity 150", 150, 1, 0, 0, false, 255, 1, 0, 0},
    };
    // This brush lives on the stack, so neither the option record nor the mapping may delete it.
    CountedBrushObject brush(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrushToolOptions o;
        o.Opacity = static_cast<int16_t>(c.opacity);
        o.Tip = c.tip;
        o.ShapeKind = c.shape;
        o.PaintMode = c.mode;
        o.CustomBrush = c.customBrush ? &brush : nullptr;
        const BrushStrokeSettings s = BuildBrushStrokeSettings(o, 0x1101);
        EXPECT_EQ(s.Opacity, c.engineOpacity);
        EXPECT_EQ(s.Tip, c.engineTip);
        EXPECT_EQ(s.ShapeKind, c.engineShape);
        EXPECT_EQ(s.PaintMode, c.engineMode);
    }
}

TEST(BrushStrokeMapping, TheOtherFieldsCarryOverOrStayZero)
{
    BrushToolOptions o;
    // Nearly every field gets a value of its own, so that two fields swapped in the mapping would
    // show.
    o.Size = 33;
    o.Spacing = 12;
    o.Strength = 44;
    o.AuxValue = 99;
    o.TimerInterval = 200;
    o.Fade = 5;
    o.Scatter = 6;
    o.ColorPickup = 7;
    o.ColorFloor = 8;
    o.PickupBias = 9;
    // This word and AuxValue have no counterpart among the expected settings. Their odd values
    // would show if they leaked into a field that has to stay zero.
    o.SpareWord = 77;
    o.OptionFlags = 0x8002;
    o.StrokeFlags = 0x18;
    // The fourth byte is set to 40 on purpose: only three colour bytes may cross over, and the
    // engine's fourth must be 0.
    const uint8_t fg[4] = {10, 20, 30, 40};
    std::memcpy(o.ForegroundColour, fg, 4);
    const BrushStrokeSettings s = BuildBrushStrokeSettings(o, 0x1201);
    // The single brush size fills both the width and the height.
    EXPECT_EQ(s.Width, 33);
    EXPECT_EQ(s.Height, 33);
    EXPECT_EQ(s.ShapeRecordId, 0);
    EXPECT_EQ(s.Strength, 44);
    EXPECT_EQ(s.Spacing, 12);
    EXPECT_EQ(s.PatternSpacing, 0);
    EXPECT_EQ(s.TimerInterval, 200);
    EXPECT_EQ(s.Fade, 5);
    EXPECT_EQ(s.Scatter, 6);
    EXPECT_EQ(s.ColorPickup, 7);
    EXPECT_EQ(s.ColorFloor, 8);
    EXPECT_EQ(s.PickupBias, 9);
    EXPECT_EQ(s.LutContrast, 0);
    EXPECT_EQ(s.OptionFlags, 0x8002);
    EXPECT_EQ(s.StrokeFlags, 0x18);
    EXPECT_EQ((BrushBytes{s.Color, s.Color + 4}), (BrushBytes{10, 20, 30, 0}));
    // The record was given no pattern image, so the handle, size and offsets of the pattern all
    // stay empty.
    EXPECT_EQ(s.MaskPointer, nullptr);
    EXPECT_EQ(s.PatternImage, HGLOBAL{});
    EXPECT_EQ(s.PatternWidth, 0);
    EXPECT_EQ(s.PatternHeight, 0);
    EXPECT_EQ(s.PatternOffsetX, 0);
    EXPECT_EQ(s.PatternOffsetY, 0);
}

TEST(BrushStrokeMapping, TheUndoCopyCoversTheViewedColourPlanes)
{
    // When the low bits name planes, only those are kept: 0x87 and 0x187 both give 0x07. A bare
    // 0x80 has no low bits and comes back unchanged.
    struct Case {
        uint16_t view;
        uint8_t planes;
    } const cases[] = {{0x80, 0x80}, {0x87, 0x07}, {0x81, 0x01}, {0x8F, 0x0F}, {0x07, 0x07}, {0x187, 0x07}};
    for (const Case& c : cases)
        EXPECT_EQ(BrushUndoPlaneCode(c.view), c.planes) << c.view;
}

// ---- The registered tools -------------------------------------------------------

TEST(BrushToolSet, TheSevenToolsStartWithTheirOwnSettings)
{
    // One row for each registered tool. The last column is the first byte of the starting
    // foreground colour; the other two bytes must be 0, so a tool starts either black or red.
    struct Case {
        int32_t id;
        int16_t size, spacing, opacity, strength;
        int32_t tip;
        int16_t timer, pickup;
        uint16_t strokeFlags;
        int16_t code, cursor;
        uint8_t red;
    } const cases[] = {
        {0x1101, 20, 15, 90, 60, 5, 0, 0, 1, 20, 5, 0},       {0x1201, 25, 20, 90, 50, 4, 200, 0, 0x18, 20, 12, 0},
        {0x1B01, 20, 20, 50, 75, 7, 0, 100, 3, 20, 18, 0},    {0x1C01, 20, 15, 100, 100, 6, 0, 0, 1, 24, 76, 0},
        {0x1C02, 20, 15, 100, 100, 6, 0, 0, 1, 41, 82, 255}, {0x1C03, 20, 15, 100, 10, 6, 0, 0, 1, 36, 81, 255},
        {0x1C04, 20, 15, 100, 100, 6, 0, 0, 1, 12, 24, 255},
    };
    // A registry of its own gives tools still at their starting settings, whatever other tests did
    // to theirs.
    ProductToolRegistry registry;
    registry.PopulateToolRegistry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The cast gives null both for an id that is not registered and for a tool that is not a
        // brush, so it is asserted before use.
        auto* tool = dynamic_cast<BrushToolBase*>(registry.FindTool(c.id));
        ASSERT_NE(tool, nullptr);
        // The panel reaches the brush settings through its accessors.
        ASSERT_NE(dynamic_cast<BrushToolAccess*>(tool), nullptr);
        const BrushToolOptions& o = tool->Options();
        EXPECT_EQ(o.Size, c.size);
        EXPECT_EQ(o.Spacing, c.spacing);
        EXPECT_EQ(o.Opacity, c.opacity);
        EXPECT_EQ(o.Strength, c.strength);
        EXPECT_EQ(o.Tip, c.tip);
        EXPECT_EQ(o.TimerInterval, c.timer);
        EXPECT_EQ(o.ColorPickup, c.pickup);
        EXPECT_EQ(o.StrokeFlags, c.strokeFlags);
        EXPECT_EQ(tool->GetEngineToolCode(), c.code);
        EXPECT_EQ(tool->GetCursorShapeCode(), c.cursor);
        EXPECT_EQ((BrushBytes{o.ForegroundColour, o.ForegroundColour + 3}), (BrushBytes{c.red, 0, 0}));
        EXPECT_EQ((BrushBytes{o.BackgroundColour, o.BackgroundColour + 3}), (BrushBytes{255, 255, 255}));
        EXPECT_EQ(o.ShapeKind, 0);
        EXPECT_EQ(o.PaintMode, 0);
        EXPECT_EQ(o.AuxValue, 0);
        // The record size is what callers allocate before copying the options out, so it has to
        // match the structure exactly.
        EXPECT_EQ(tool->GetOptionRecordSize(), static_cast<int16_t>(sizeof(BrushToolOptions)));
    }
    // The base class shares the id 0x1101 with a registered tool but not its settings: spacing is
    // 20 instead of 15, opacity 100 instead of 90 and tip 3 instead of 5.
    BrushToolBase plain;
    EXPECT_EQ(plain.GetToolId(), 0x1101);
    EXPECT_EQ(plain.Options().Size, 20);
    EXPECT_EQ(plain.Options().Spacing, 20);
    EXPECT_EQ(plain.Options().Opacity, 100);
    EXPECT_EQ(plain.Options().Tip, 3);
    EXPECT_EQ(plain.Options().StrokeFlags, 0);
}

// ---- Owned objects ----------------------------------------------------------------

TEST(BrushToolObjects, ACustomBrushSetsTipAndSizeAndNullKeepsThem)
{
    // The counter is global and keeps its value from test to test, so it starts again from zero
    // here.
    g_brushObjectsDeleted = 0;
    {
        // The inner scope ends the tool's life before the last count is checked, so deletions made
        // by its destructor are included.
        BrushToolDefaults tool;
        tool.SetBrushSize(12);
        tool.SetBrushTip(5);
        // The tool takes ownership of the brush. It also switches to tip 0, the custom brush tip,
        // and takes the brush's side as its size, so the 5 and 12 set above are lost.
        EXPECT_EQ(tool.SetCustomBrush(new CountedBrushObject(31)), 1);
        EXPECT_EQ(tool.GetBrushTip(), 0);
        EXPECT_EQ(tool.GetBrushSize(), 31);
        // Replacing deletes the old brush.
        EXPECT_EQ(tool.SetCustomBrush(new CountedBrushObject(9)), 1);
        EXPECT_EQ(g_brushObjectsDeleted, 1);
        EXPECT_EQ(tool.GetBrushSize(), 9);
        // Tip and size are moved away from what the brush had set, so the checks after the null
        // call can tell kept values from reset ones.
        tool.SetBrushTip(4);
        tool.SetBrushSize(15);
        // Null still deletes the brush held so far, which makes two deletions.
        EXPECT_EQ(tool.SetCustomBrush(nullptr), 1);
        EXPECT_EQ(g_brushObjectsDeleted, 2);
        EXPECT_EQ(tool.GetBrushTip(), 4);
        EXPECT_EQ(tool.GetBrushSize(), 15);
        EXPECT_EQ(tool.GetCustomBrush(), nullptr);
        tool.SetCustomBrush(new CountedBrushObject(5));
        tool.SetPatternImage(new CountedBrushObject(5));
    }
    // The tool deletes both of its objects when it goes.
    EXPECT_EQ(g_brushObjectsDeleted, 4);
}

// A copied-out record names the tool's objects without owning them:
// copying it back in after they were replaced must not adopt the old ones.
TEST(BrushToolObjects, CopyingARecordInKeepsTheToolsOwnObjects)
{
    g_brushObjectsDeleted = 0;
    {
        BrushToolDefaults tool;
        tool.SetCustomBrush(new CountedBrushObject(17));
        tool.SetPatternImage(new CountedBrushObject(3));
        // The record is copied as raw bytes, so it carries the addresses of the two objects as
        // well as the plain settings.
        std::vector<uint8_t> record(static_cast<size_t>(tool.GetOptionRecordSize()));
        EXPECT_EQ(tool.CopyOptionsOut(record.data()), tool.GetOptionRecordSize());
        // Replacing deletes the objects the record names.
        auto* brush = new CountedBrushObject(21);
        auto* pattern = new CountedBrushObject(4);
        tool.SetCustomBrush(brush);
        tool.SetPatternImage(pattern);
        EXPECT_EQ(g_brushObjectsDeleted, 2);
        // The record's settings come in; its stale references do not.
        BrushToolOptions changed;
        // Brings the old addresses into the changed record. They point at objects that are already
        // deleted, so the tool must not read, keep or delete them.
        std::memcpy(&changed, record.data(), sizeof changed);
        changed.Opacity = 37;
        changed.Size = 8;
        // Opacity and size come in from the record while both pointers stay the tool's own. The
        // size becomes 8 although the current brush has side 21.
        EXPECT_EQ(tool.CopyOptionsIn(&changed), 1);
        EXPECT_EQ(tool.GetOpacity(), 37);
        EXPECT_EQ(tool.GetBrushSize(), 8);
        EXPECT_EQ(tool.GetCustomBrush(), brush);
        EXPECT_EQ(tool.GetPatternImage(), pattern);
    }
    // Two deletions from the replacements and two from the tool's end. A higher count would mean
    // an object was deleted twice, a lower one that an object leaked.
    EXPECT_EQ(g_brushObjectsDeleted, 4);
}

// ---- Forwarding to the engine -------------------------------------------------------

struct BrushEngineCall {
    uint16_t message, keys;
    int16_t x, y;
    // The global painting flag as it stood when the message arrived. It is read inside the call
    // because the tool clears it again before the test could look.
    int32_t painting;
    bool operator==(const BrushEngineCall&) const = default;
};
// These are globals because the hooks are plain function pointers made from lambdas, which can't
// capture the fixture.
std::vector<BrushEngineCall> g_brushCalls;
int16_t g_brushEngineAnswer = 1;
ImageWindowRecord* g_brushWindow = nullptr;
// Only an address to compare with: there is no view object behind it, so it must not be read
// through.
ImageViewCore* const kBrushView = reinterpret_cast<ImageViewCore*>(uintptr_t{0x5000});

class BrushToolForwardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine memory has to be running before the image below is made, and TearDown ends it
        // only after that image is freed.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
        g_brushCalls.clear();
        g_brushEngineAnswer = 1;
        ResetEngineToolState();
        calls_ = DefaultEditToolCalls();
        // Only the engine's message handler is replaced; the other calls keep their defaults. The
        // replacement paints nothing: it notes the call and gives the answer the test has chosen.
        calls_.paintEngineHandleMessage = [](ImageWindowRecord*, uint16_t message, uint16_t keys, int16_t x,
                                             int16_t y) -> int16_t {
            g_brushCalls.push_back({message, keys, x, y, GetToolPaintingFlag()});
            return g_brushEngineAnswer;
        };
        SetEditToolCalls(&calls_);
        image_ = MakeFilledImage(24, kImageTypeRgb, 64, 48, 128);
        ASSERT_NE(image_, nullptr);
        // The selection covers the whole picture, so no press falls outside it.
        image_->planes[0].selection = ShortRect(0, 0, 64, 48);
        window_ = AllocateImageWindowRecord();
        window_->image = image_;
        window_->viewMask = 0x87;
        // At 1:1 and with no scrolling set up here, view points and image points are the same; the
        // zoom test changes this.
        window_->zoomNumerator = window_->zoomDenominator = 1;
        g_brushWindow = window_;
        // Any view other than the made-up one gets no window, which is how the case of a view
        // without a window is reached.
        SetViewCoreWindowReader([](const ImageViewCore* view) { return view == kBrushView ? g_brushWindow : nullptr; });
    }
    void TearDown() override
    {
        // The hooks go first, so that nothing can find the window or the image once they are
        // freed.
        SetViewCoreWindowReader(nullptr);
        SetEditToolCalls(nullptr);
        g_brushWindow = nullptr;
        FreeImageWindowRecord(window_);
        FreeImage(image_);
        ResetPaintEngine();
        FreeBrushEngine();
        ResetEngineToolState();
        memory_.reset();
    }

    // Declared before the memory and so destroyed after it: the spill folder has to outlast the
    // memory that was given its path.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    EditToolCalls calls_{};
    ImageDescriptorRecord* image_ = nullptr;
    ImageWindowRecord* window_ = nullptr;
};

TEST_F(BrushToolForwardTest, PressMovesAndReleaseReachTheEngineAtImagePoints)
{
    struct Case {
        const char* name;
        uint16_t keys;
        uint16_t down, up;
        // How far the changed mark must have risen after the press. Ctrl turns the press and
        // release messages 0x201 and 0x202 into 0x204 and 0x205, while Shift leaves them alone;
        // moves are sent as 0x200 in all three rows.
        int marks;
    } const cases[] = {{"plain", 0, 0x201, 0x202, 1}, {"ctrl", 0x1000, 0x204, 0x205, 0}, {"shift", 0x400, 0x201, 0x202, 1}};
    PaintBrushTool tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_brushCalls.clear();
        // Cleared for each row, because a mark left by the row before would hide a press that
        // fails to set its own.
        image_->changed = 0;
        EXPECT_EQ(tool.OnButtonDown(kBrushView, ShortPoint(5, 6), c.keys), 1);
        // A Ctrl press only picks a colour: the picture is not marked.
        EXPECT_EQ(image_->changed, c.marks);
        tool.OnMouseMove(kBrushView, ShortPoint(7, 8), c.keys);
        tool.OnButtonUp(kBrushView, ShortPoint(9, 10), c.keys);
        // The release is sent without the painting flag.
        EXPECT_EQ(g_brushCalls, (std::vector<BrushEngineCall>{{c.down, c.keys, 5, 6, 1},
                                                              {0x200, c.keys, 7, 8, 1},
                                                              {c.up, c.keys, 9, 10, 0}}));
        EXPECT_EQ(GetToolPaintingFlag(), 0);
        EXPECT_FALSE(tool.IsStrokeActive());
    }
    // The engine was prepared for the tool: its code and settings.
    EXPECT_EQ(GetEffectiveToolId(), 20);
    // The tool's own defaults after mapping: 90 percent of 255 is 229, and the brush size of 20
    // becomes the width.
    EXPECT_EQ(GetPaintEngineState().settings.Opacity, 229);
    EXPECT_EQ(GetPaintEngineState().settings.Width, 20);
}

TEST_F(BrushToolForwardTest, AScrolledZoomedViewMapsItsPointToTheImage)
{
    window_->zoomNumerator = 2;
    window_->zoomDenominator = 1;
    // The scroll position counts in zoomed pixels, so it is added before dividing by the zoom: x
    // is (100 + 10) / 2 = 55 and y is (40 + 10) / 2 = 25.
    window_->visible = LongRect(100, 40, 300, 190);
    PaintBrushTool tool;
    ASSERT_EQ(tool.OnButtonDown(kBrushView, ShortPoint(10, 10), 0), 1);
    ASSERT_EQ(g_brushCalls.size(), 1u);
    EXPECT_EQ(g_brushCalls[0].x, 55);
    EXPECT_EQ(g_brushCalls[0].y, 25);
}

TEST_F(BrushToolForwardTest, OnlyTheAirbrushSendsRepeatTicksAndOnlyWhileStroking)
{
    PaintBrushTool brush;
    AirbrushTool airbrush;
    // A tick before any press must be dropped, even by the tool that does repeat.
    airbrush.OnTimerTick(kBrushView, ShortPoint(3, 3), 0);
    EXPECT_TRUE(g_brushCalls.empty());
    for (BrushToolBase* tool : {static_cast<BrushToolBase*>(&brush), static_cast<BrushToolBase*>(&airbrush)}) {
        g_brushCalls.clear();
        ASSERT_EQ(tool->OnButtonDown(kBrushView, ShortPoint(3, 3), 0), 1);
        // Two ticks fall inside the stroke and one after the release. The airbrush must send
        // exactly the first two, the paint brush none.
        tool->OnTimerTick(kBrushView, ShortPoint(4, 4), 0);
        tool->OnTimerTick(kBrushView, ShortPoint(5, 5), 0);
        tool->OnButtonUp(kBrushView, ShortPoint(5, 5), 0);
        tool->OnTimerTick(kBrushView, ShortPoint(6, 6), 0);
        size_t ticks = 0;
        for (const BrushEngineCall& call : g_brushCalls)
            ticks += call.message == 0x300 ? 1 : 0;
        EXPECT_EQ(ticks, tool == &airbrush ? 2u : 0u) << tool->GetToolId();
    }
}

TEST_F(BrushToolForwardTest, ARefusedPressSendsNothingMoreAndLeavesThePictureUnmarked)
{
    PaintBrushTool tool;
    g_brushEngineAnswer = 0;
    // The engine's answer of 0 is handed back as the result of the press.
    EXPECT_EQ(tool.OnButtonDown(kBrushView, ShortPoint(5, 5), 0), 0);
    EXPECT_EQ(image_->changed, 0);
    // The undo copy taken for the press is given up again: no empty step.
    EXPECT_FALSE(CanUndo(image_));
    EXPECT_FALSE(CanRedo(image_));
    tool.OnMouseMove(kBrushView, ShortPoint(6, 6), 0);
    tool.OnButtonUp(kBrushView, ShortPoint(6, 6), 0);
    // The one recorded call is the refused press itself; the move and the release after it were
    // held back because no stroke had begun.
    EXPECT_EQ(g_brushCalls.size(), 1u);
    // After a stroke, a refused press leaves that stroke one Undo away.
    g_brushEngineAnswer = 1;
    ASSERT_EQ(tool.OnButtonDown(kBrushView, ShortPoint(5, 5), 0), 1);
    tool.OnButtonUp(kBrushView, ShortPoint(5, 5), 0);
    g_brushEngineAnswer = 0;
    EXPECT_EQ(tool.OnButtonDown(kBrushView, ShortPoint(7, 7), 0), 0);
    ShortRect area;
    // A single step back reaches the oldest state, with nothing more to undo and one step to redo.
    // An undo copy left behind by the refused press would have added a second step.
    EXPECT_EQ(SwitchUndoVersion(image_, &area, kUndoToOlder), 0);
    EXPECT_FALSE(CanUndo(image_));
    EXPECT_TRUE(CanRedo(image_));
    // A view without a window: nothing at all.
    g_brushCalls.clear();
    g_brushEngineAnswer = 1;
    EXPECT_EQ(tool.OnButtonDown(reinterpret_cast<ImageViewCore*>(uintptr_t{0x6000}), ShortPoint(5, 5), 0), 0);
    EXPECT_TRUE(g_brushCalls.empty());
}

TEST_F(BrushToolForwardTest, PicksAndCloneSourcesTakeNoUndoCopyAndLeaveThePictureUnchanged)
{
    // The eyedropper's press and any brush's Ctrl press only pick a colour
    // or set the clone source; a plain press of a brush after them paints.
    EyedropperTool dropper;
    CloneBrushTool clone;
    PaintBrushTool brush;
    // All three tools work on the same picture in turn, so an undo copy taken by any of them would
    // still be seen after the next one.
    for (BrushToolBase* tool : {static_cast<BrushToolBase*>(&dropper), static_cast<BrushToolBase*>(&clone),
                                static_cast<BrushToolBase*>(&brush)}) {
        SCOPED_TRACE(tool->GetToolId());
        g_brushCalls.clear();
        ASSERT_EQ(tool->OnButtonDown(kBrushView, ShortPoint(5, 5), 0x1000), 1);
        tool->OnButtonUp(kBrushView, ShortPoint(5, 5), 0x1000);
        EXPECT_FALSE(CanUndo(image_));
        EXPECT_EQ(image_->changed, 0);
        EXPECT_EQ(g_brushCalls.front().message, 0x204);
    }
    // The same clone tool without Ctrl does take an undo copy and mark the picture, so the key
    // state of each press decides, not the tool's last use.
    ASSERT_EQ(clone.OnButtonDown(kBrushView, ShortPoint(9, 9), 0), 1);
    clone.OnButtonUp(kBrushView, ShortPoint(9, 9), 0);
    EXPECT_TRUE(CanUndo(image_));
    EXPECT_EQ(image_->changed, 1);
}

TEST_F(BrushToolForwardTest, ThePressTakesTheCurrentColoursIntoTheTool)
{
    const BYTE fg[4] = {11, 22, 33, 0}, bg[4] = {44, 55, 66, 0};
    ::SetForegroundColor(fg);
    ::SetBackgroundColor(bg);
    // This tool is used because it starts with red, which differs from the current colour set
    // above; the order of set-up and refresh would otherwise not show.
    RedEyeTool tool;
    // The first press still carries the red the tool starts with; the
    // current colours are taken after the engine's set-up.
    ASSERT_EQ(tool.OnButtonDown(kBrushView, ShortPoint(5, 5), 0), 1);
    EXPECT_EQ((BrushBytes{GetPaintEngineState().settings.Color, GetPaintEngineState().settings.Color + 3}),
              (BrushBytes{255, 0, 0}));
    EXPECT_EQ((BrushBytes{tool.Options().ForegroundColour, tool.Options().ForegroundColour + 3}),
              (BrushBytes{11, 22, 33}));
    EXPECT_EQ((BrushBytes{tool.Options().BackgroundColour, tool.Options().BackgroundColour + 3}),
              (BrushBytes{44, 55, 66}));
    tool.OnButtonUp(kBrushView, ShortPoint(5, 5), 0);
    uint8_t out[4] = {};
    // The colour is written into the caller's buffer, and that same pointer is returned.
    EXPECT_EQ(tool.GetForegroundColor(out), out);
    EXPECT_EQ((BrushBytes{out, out + 3}), (BrushBytes{11, 22, 33}));
}

// ---- A real stroke ----------------------------------------------------------------------

class BrushToolStrokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
        // Hooks, tool state, engine and presets are all shared by the program. They are put back
        // first, so the stroke runs on the real engine and not on something another test left
        // there.
        ResetEngineToolHooks();
        ResetEngineToolState();
        ResetPaintEngine();
        ResetBrushPresetTable();
        SetPaintJournalCallbacks(nullptr, nullptr, nullptr);
        // The engine keeps the points of a stroke through these calls. The lambda is there only to
        // turn the lock's result into the void pointer the hook type asks for.
        SetPaintPointCallbacks([]() -> void* { return LockPaintPointList(); }, UnlockPaintPointList,
                               ClearPaintPointList, AppendPaintPoint);
        const BYTE fg[4] = {200, 30, 60, 0}, bg[4] = {10, 250, 90, 0};
        ::SetForegroundColor(fg);
        ::SetBackgroundColor(bg);
        SetViewCoreWindowReader([](const ImageViewCore* view) { return view == kBrushView ? g_brushWindow : nullptr; });
    }
    void TearDown() override
    {
        SetViewCoreWindowReader(nullptr);
        g_brushWindow = nullptr;
        // Windows go before the images they point at, and the engine memory goes last of all,
        // since the images were made while it was running.
        for (ImageWindowRecord* window : windows_)
            FreeImageWindowRecord(window);
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        ResetPaintEngine();
        FreeBrushEngine();
        FreePaintPointList();
        ResetEngineToolState();
        ResetEngineToolHooks();
        memory_.reset();
    }
    // Makes a 120 x 60 picture in a 1:1 window. Both are kept in the fixture's lists and freed in
    // TearDown, so the caller must not free them.
    ImageWindowRecord* Picture()
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 120, 60, 0);
        images_.push_back(image);
        image->planes[0].selection = ShortRect(0, 0, 120, 60);
        BrushBytes all(static_cast<size_t>(120) * 60, 255);
        // The write below takes no handle and goes to the plane selected last, so the mask has to
        // be selected first. All of it is set to 255 to leave every pixel open to paint.
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        EXPECT_GE(TmmPutPlaneRect(all.data(), 0, 0, 60, 120), 0);
        // A gradient under the stroke, so that misplaced pixels show.
        BrushBytes start(static_cast<size_t>(120) * 60 * 3);
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = static_cast<uint8_t>((i * 7 + i / 360) & 0xFF);
        WritePlanePixels(image->planes[0], start);
        ImageWindowRecord* window = AllocateImageWindowRecord();
        windows_.push_back(window);
        window->image = image;
        window->viewMask = 0x87;
        window->zoomNumerator = window->zoomDenominator = 1;
        return window;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<ImageWindowRecord*> windows_;
};

// The tool's drag paints what the engine paints for the same settings and
// points when driven directly, and undo and redo switch between the two.
TEST_F(BrushToolStrokeTest, ADragPaintsAsTheEngineDoesAndUndoesAndRedoes)
{
    // Two pictures with the same content, one for the tool and one for the engine called directly,
    // so their pixels can be compared byte by byte afterwards.
    ImageWindowRecord* byTool = Picture();
    ImageWindowRecord* direct = Picture();
    const BrushBytes before = ReadPlanePixels(byTool->image->planes[0]);

    PaintBrushTool tool;
    // Without this the first press would paint with the tool's starting black. The options read
    // after the stroke would hold the new colour by then, and the direct stroke would not match.
    tool.RefreshColors(); // the colours of the previous refresh reach the settings
    g_brushWindow = byTool;
    byTool->image->changed = 0;
    ASSERT_EQ(tool.OnButtonDown(kBrushView, ShortPoint(10, 30), 0), 1);
    for (int x = 15; x <= 100; x += 5)
        tool.OnMouseMove(kBrushView, ShortPoint(static_cast<int16_t>(x), 30), 0);
    tool.OnButtonUp(kBrushView, ShortPoint(100, 30), 0);
    EXPECT_EQ(byTool->image->changed, 1);
    const BrushBytes painted = ReadPlanePixels(byTool->image->planes[0]);

    // Taken from the tool's own record and not typed in again, so a changed default can't make the
    // two strokes differ.
    const BrushStrokeSettings s = BuildBrushStrokeSettings(tool.Options(), 0x1101);
    // Repeats by hand what the tool does on a press: select code 20, set up the engine, save the
    // undo copy, then send the message. The copy has to come before the press, which already
    // paints.
    SelectTool(20);
    ASSERT_EQ(SetUpBrushEngine(&s, 20, 24, 3), 0);
    ASSERT_EQ(SaveUndoRegion(direct->image, 0, 0x07, 1), 0);
    ASSERT_EQ(PaintEngineHandleMessage(direct, 0x201, 0, 10, 30), 1);
    // The same 18 moves as above, from 15 to 100 in steps of 5. Spacing depends on the path, so
    // other points could place the dabs differently.
    for (int x = 15; x <= 100; x += 5)
        PaintEngineHandleMessage(direct, 0x200, 0, static_cast<int16_t>(x), 30);
    PaintEngineHandleMessage(direct, 0x202, 0, 100, 30);
    EXPECT_EQ(painted, ReadPlanePixels(direct->image->planes[0]));

    // On the path the colour moved toward the foreground; far away nothing.
    auto at = [&](const BrushBytes& pixels, int x, int y) {
        // Three bytes per pixel and 120 pixels per row: (50, 30) starts at (30 * 120 + 50) * 3 =
        // 10950.
        const size_t i = (static_cast<size_t>(y) * 120 + x) * 3;
        return BrushBytes{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    EXPECT_NE(at(painted, 50, 30), at(before, 50, 30));
    // The first byte of this pixel starts at 136, which is 64 away from the foreground's 200. The
    // stroke must bring it closer but need not reach it, since the opacity is below 100.
    EXPECT_LT(std::abs(at(painted, 50, 30)[0] - 200), std::abs(at(before, 50, 30)[0] - 200));
    // The brush is 20 wide and runs along row 30, so these rows lie at least 25 pixels from the
    // path and must be untouched.
    for (int y : {0, 5, 55, 59})
        for (int x = 0; x < 120; x += 7)
            EXPECT_EQ(at(painted, x, y), at(before, x, y)) << x << "," << y;

    ShortRect area;
    ASSERT_TRUE(CanUndo(byTool->image));
    EXPECT_EQ(SwitchUndoVersion(byTool->image, &area, kUndoToOlder), 0);
    // Undo has to bring back every byte of the plane, not just those on the path; redo below must
    // do the same for the painted state.
    EXPECT_EQ(ReadPlanePixels(byTool->image->planes[0]), before);
    ASSERT_TRUE(CanRedo(byTool->image));
    EXPECT_EQ(SwitchUndoVersion(byTool->image, &area, kRedoToNewer), 0);
    EXPECT_EQ(ReadPlanePixels(byTool->image->planes[0]), painted);
}

// The retouching tools on a real picture: dust takes out isolated specks
// along the path, red-eye takes the red out of a red patch.
TEST_F(BrushToolStrokeTest, DustAndRedEyeRetouchAlongThePath)
{
    // One tool looks for small white dots, the other for a red area, so the flag selects which
    // test picture is drawn.
    struct Case {
        int32_t id;
        bool specks;
    } const cases[] = {{0x1C03, true}, {0x1C02, false}};
    ProductToolRegistry registry;
    registry.PopulateToolRegistry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ImageWindowRecord* window = Picture();
        BrushBytes start(static_cast<size_t>(120) * 60 * 3, 128);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                uint8_t* p = &start[(static_cast<size_t>(y) * 120 + x) * 3];
                // Single white pixels on grey 128, every 7 columns in every fourth row. Row 30,
                // where the stroke runs, is one of those rows.
                if (c.specks && y % 4 == 2 && x % 7 == 3)
                    p[0] = p[1] = p[2] = 255;
                // An 11 x 11 red patch centred on (60, 30), so the stroke goes straight through
                // its middle.
                if (!c.specks && y >= 25 && y <= 35 && x >= 55 && x <= 65) {
                    p[0] = 230;
                    p[1] = 20;
                    p[2] = 25;
                }
            }
        WritePlanePixels(window->image->planes[0], start);
        g_brushWindow = window;
        auto* tool = dynamic_cast<BrushToolBase*>(registry.FindTool(c.id));
        ASSERT_NE(tool, nullptr);
        // The size the panel's brush grid gives a tool whose size it has no
        // cell for.
        tool->SetBrushSize(7);
        ASSERT_EQ(tool->OnButtonDown(kBrushView, ShortPoint(10, 30), 0), 1);
        // The path starts left of the counted columns and ends right of them, so their whole width
        // is retouched.
        for (int x = 14; x <= 110; x += 4)
            tool->OnMouseMove(kBrushView, ShortPoint(static_cast<int16_t>(x), 30), 0);
        tool->OnButtonUp(kBrushView, ShortPoint(110, 30), 0);
        const BrushBytes after = ReadPlanePixels(window->image->planes[0]);
        // Counts matching pixels in rows 28 to 32 and columns 20 to 100, a band narrower than the
        // brush of size 7. At the start it holds 11 specks or 55 red pixels.
        auto count = [](const BrushBytes& p, auto test) {
            int n = 0;
            for (int y = 28; y <= 32; ++y)
                for (int x = 20; x <= 100; ++x)
                    n += test(&p[(static_cast<size_t>(y) * 120 + x) * 3]) ? 1 : 0;
            return n;
        };
        if (c.specks) {
            // The limit of 200 lies between the grey ground of 128 and the white specks of 255.
            // The count only has to fall; not every speck must go.
            auto white = [](const uint8_t* p) { return p[0] > 200; };
            EXPECT_LT(count(after, white), count(start, white));
        } else {
            // Both halves are needed: the patch has 230 and 20, while the grey ground fails the
            // first test with 128.
            auto red = [](const uint8_t* p) { return p[0] > 150 && p[1] < 60; };
            EXPECT_LT(count(after, red), count(start, red));
        }
    }
}

// The clone tool keeps an RGB copy of the pattern image it is given and
// deletes the object it was given, once.
TEST_F(BrushToolStrokeTest, TheClonePatternIsAnRgbCopyAndTheGivenImageIsDeletedOnce)
{
    g_typedImagesDeleted = 0;
    {
        CloneBrushTool clone;
        auto* grey = new CountedTypedImage;
        BrushBytes ramp(16 * 8);
        // 128 values from 0 to 254 in steps of 2, so no value wraps or repeats and each pixel can
        // be told by its grey.
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<uint8_t>(i * 2);
        ASSERT_EQ(grey->CreateFromPixels(PixelGrey, 16, 8, 16, ramp.data(), 72, 72, nullptr), kTypedImageOk);
        EXPECT_EQ(clone.SetPatternImage(grey), 1);
        // The given image is already gone when the call returns, so the caller must not use it
        // afterwards.
        EXPECT_EQ(g_typedImagesDeleted, 1);
        auto* kept = dynamic_cast<TmmTypedImage*>(clone.GetPatternImage());
        // The kept pattern has to be a TmmTypedImage, because the checks below read its descriptor
        // and plane.
        ASSERT_NE(kept, nullptr);
        EXPECT_NE(static_cast<TypedImageAccessor*>(kept), static_cast<TypedImageAccessor*>(grey));
        EXPECT_EQ(kept->GetDescriptor().depth, 24);
        EXPECT_EQ(kept->GetDescriptor().type, kImageTypeRgb);
        EXPECT_EQ(kept->Width(), 16);
        EXPECT_EQ(kept->Height(), 8);
        const BrushBytes rgb = ReadPlanePixels(kept->GetPlane());
        ASSERT_EQ(rgb.size(), ramp.size() * 3);
        // Bytes 30 to 32 are pixel 10, whose grey was 20; the copy repeats that grey in all three
        // channels.
        EXPECT_EQ((BrushBytes{rgb[30], rgb[31], rgb[32]}), (BrushBytes{20, 20, 20}));
        // Null is stored as null; the copy goes.
        EXPECT_EQ(clone.SetPatternImage(nullptr), 1);
        EXPECT_EQ(clone.GetPatternImage(), nullptr);
    }
    // Still one: the tool's own copy is not of the counting class, so this number rises only if
    // the given image were deleted a second time.
    EXPECT_EQ(g_typedImagesDeleted, 1);
}

} // namespace
