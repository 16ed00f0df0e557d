// The engine's tool option records: the root tool's defaults, the record's
// constructor, the table filled from the preferences, and the current
// engine tool with its options, listener and tool-changed callback.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "tools/BrushStrokeSettings.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditingTool.h"
#include "tools/PendingToolAction.h"

namespace {

// Gives the eight overrides trivial bodies and leaves Activate, SetView, DetachView and the colour
// calls to EditingTool, so the test below sees the base class's own behaviour.
class PlainTool : public EditingTool {
public:
    int16_t GetOptionRecordSize() override { return 0; }
    int16_t CopyOptionsOut(void*) override { return 0; }
    int16_t CopyOptionsIn(const void*) override { return 1; }
    int OnButtonDown(ImageViewCore*, ShortPoint, uint16_t) override { return 0; }
    void OnButtonUp(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnDoubleClick(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnMouseMove(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnTimerTick(ImageViewCore*, ShortPoint, uint16_t) override {}
};

// Turns n into a distinct made-up address, so View(2) is 0x2000. The pointers serve for comparison
// alone and must not be dereferenced. View(0) would be null and could not stand for a view.
ImageViewCore* View(int n) { return reinterpret_cast<ImageViewCore*>(static_cast<uintptr_t>(0x1000 * n)); }

TEST(EditingToolRoot, StartsWithoutViewFollowsItsViewAndReportsAFixedColour)
{
    PlainTool tool;
    EXPECT_EQ(tool.GetToolId(), 0);
    EXPECT_EQ(tool.GetTargetView(), nullptr);
    tool.Activate(View(1));
    tool.DetachView(View(2)); // another view: the target stays
    EXPECT_EQ(tool.GetTargetView(), View(1));
    tool.DetachView(View(1));
    EXPECT_EQ(tool.GetTargetView(), nullptr);
    tool.SetView(View(3));
    tool.Activate(nullptr);
    // Activate stores a null view like any other, replacing the one SetView had just set.
    EXPECT_EQ(tool.GetTargetView(), nullptr);

    // The root keeps no colour: whatever it is told, it reports the same one.
    uint8_t before[4] = {1, 2, 3, 4};
    // The first reading is the reference. The two arrays start with different bytes, so a getter
    // that wrote nothing would leave 1, 2, 3, 4 against 9, 9, 9, 9 and fail the comparison.
    tool.GetForegroundColor(before);
    const uint8_t white[4] = {255, 255, 255, 0};
    EXPECT_EQ(tool.SetForegroundColor(white), 0);
    tool.ApplyOptionsToSettings(77);
    uint8_t after[4] = {9, 9, 9, 9};
    // The getter fills the caller's four bytes and returns that same pointer.
    EXPECT_EQ(tool.GetForegroundColor(after), after);
    EXPECT_EQ(std::memcmp(before, after, 4), 0);
    EXPECT_EQ(tool.GetBackgroundColor(after), after);
    EXPECT_EQ(std::memcmp(before, after, 4), 0);
}

TEST(ToolOptionRecord, AFreshRecordHasBothTrailingWordsClear)
{
    alignas(BrushStrokeSettings) unsigned char storage[sizeof(BrushStrokeSettings)];
    std::memset(storage, 0xA5, sizeof storage);
    // Placement new without parentheses runs the constructor over the 0xA5 bytes. A member the
    // constructor does not set would keep that pattern, so the zeros below come from the
    // constructor and not from fresh memory.
    auto* record = new (storage) BrushStrokeSettings;
    EXPECT_EQ(record->PatternOffsetX, 0);
    EXPECT_EQ(record->PatternOffsetY, 0);
    // The object lives in a local array, so its destructor is called by hand; delete would try to
    // free stack memory.
    record->~BrushStrokeSettings();
}

// A preferences block whose tool words hold the given values, in its byte
// form (little-endian words at their offsets).
struct ToolWords {
    // Each number in a name is the byte offset at which MakePreferences writes that word. Words a
    // test does not set stay zero.
    uint32_t p399 = 0, p403 = 0, p407 = 0, p413 = 0, p417 = 0, p421 = 0, p425 = 0, p429 = 0, p437 = 0;
    uint16_t w411 = 0;
};

PreferencesBlock MakePreferences(const ToolWords& w)
{
    uint8_t bytes[kPreferencesBlockSize] = {};
    // Writes the low byte first whatever the host's byte order: 0x01020304 at 399 becomes 04 03 02
    // 01 in bytes 399 to 402.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(399, w.p399);
    put32(403, w.p403);
    put32(407, w.p407);
    // This word is two bytes wide, because the next one begins at 413. 0x1234 is stored as 0x34 at
    // 411 and 0x12 at 412.
    bytes[411] = static_cast<uint8_t>(w.w411);
    bytes[412] = static_cast<uint8_t>(w.w411 >> 8);
    put32(413, w.p413);
    put32(417, w.p417);
    put32(421, w.p421);
    put32(425, w.p425);
    put32(429, w.p429);
    put32(437, w.p437);
    PreferencesBlock block{};
    UnpackPreferences(bytes, block);
    return block;
}

// The tool state is reached through free functions and not through an object the fixture owns, so
// it is reset on both sides of each test to keep one test's selection and callbacks out of the
// next.
class EngineToolOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetEngineToolState();
        g_log.clear();
    }
    void TearDown() override { ResetEngineToolState(); }

    static void Listen()
    {
        // Listener and callback write to the same log, so a test can check the order in which they
        // run as well as whether they run.
        SetToolFormatListener([](ToolOptionRecord* options, int16_t code, int16_t depth, int16_t type) {
            // Subtracting the table's start gives the record's index, which reads better in a
            // failure than an address; -1 marks a null record.
            const int record = options != nullptr ? static_cast<int>(options - ToolOptionTable()) : -1;
            g_log.push_back("format " + std::to_string(code) + " record " + std::to_string(record) + " " +
                            std::to_string(depth) + "/" + std::to_string(type));
        });
        SetToolChangedCallback([] {
            g_log.push_back("changed");
            return 5;
        });
    }

    // Static, so the lambdas in Listen can reach it without a capture. It therefore outlives each
    // test and SetUp has to empty it.
    static inline std::vector<std::string> g_log;
};

TEST_F(EngineToolOptionsTest, TheTableIsFilledFromThePreferenceWords)
{
    ToolWords w;
    // Several fields are packed into each word. Here 200 from bit 3 is record 13's size and 5 from
    // bit 11 is record 14's shape.
    w.p399 = (200u << 3) | (5u << 11) | (255u << 14);
    // Record 16's fields: 64 in the low byte is scaled to 200, 77 is the amount in bits 8 to 14,
    // bit 15 turns into flag 4, and 9 from bit 16 is the level.
    w.p403 = 64u | (77u << 8) | (1u << 15) | (9u << 16);
    w.p407 = 32u | (1u << 8);
    w.w411 = 0x1234;
    // Shape 3, size 40 and amount 90 are expected in record 19 and again in record 20. The 6 and
    // the 123 higher up match no expected value, so filling record 20 from them would fail.
    w.p413 = 3u | (40u << 3) | (90u << 11) | (6u << 18) | (123u << 21);
    // Record 17's size 150 and amount 60 start at bits 10 and 18. The 7 from bit 25 is already
    // record 18's shape, whose size 33 and amount 44 follow in the next word.
    w.p417 = 11u | (2u << 7) | (150u << 10) | (60u << 18) | (7u << 25);
    w.p421 = 33u | (44u << 8);
    w.p425 = (16u << 10) | (99u << 18) | (1u << 25);
    // Record 21's fields: size 12, then bits 8 and 9 holding 01, which gives flag 2, then mode 63
    // from bit 10.
    w.p429 = 12u | (1u << 8) | (63u << 10);
    w.p437 = 255u << 3;
    const PreferencesBlock prefs = MakePreferences(w);
    InitToolOptionRecords(&prefs);
    // This pointer is read again after the second fill below, so the test relies on the table
    // being refilled in place.
    const ToolOptionRecord* t = ToolOptionTable();

    struct Case {
        const char* what;
        int actual;
        int expected;
    };
    // Scaled sizes are value * 100 / 32 with the fraction dropped: 255 gives 796 (from 796.875),
    // 64 gives 200, 32 gives 100 and 16 gives 50. Other sizes are expected just as they were
    // packed.
    const std::vector<Case> cases = {
        {"13 size", t[13].Width, 200},
        {"13 shape", t[13].ShapeRecordId, 4},
        {"13 white", t[13].Color[0] + t[13].Color[1] + t[13].Color[2], 3 * 255},
        {"14 shape", t[14].ShapeRecordId, 5},
        {"14 size: 255 scaled by 100 / 32", t[14].Width, 796},
        {"14 amount", t[14].Strength, 100},
        {"15 size: 32 scaled", t[15].Width, 100},
        {"15 mode", t[15].Spacing, 1},
        {"15 extra", t[15].TimerInterval, 0x1234},
        {"16 shape", t[16].ShapeRecordId, 2},
        {"16 size: 64 scaled", t[16].Height, 200},
        {"16 amount", t[16].Strength, 77},
        {"16 level", t[16].Fade, 9},
        {"16 flags 4 from bit 15", t[16].OptionFlags, 4},
        {"17 shape", t[17].ShapeRecordId, 2},
        {"17 size", t[17].Width, 150},
        {"17 amount", t[17].Strength, 60},
        {"18 shape", t[18].ShapeRecordId, 7},
        {"18 size", t[18].Width, 33},
        {"18 amount", t[18].Strength, 44},
        {"19 shape", t[19].ShapeRecordId, 3},
        {"19 size", t[19].Width, 40},
        {"19 amount", t[19].Strength, 90},
        {"20 shape as 19", t[20].ShapeRecordId, 3},
        {"20 size as 19", t[20].Width, 40},
        {"20 amount as 19", t[20].Strength, 90},
        {"21 shape", t[21].ShapeRecordId, 1},
        {"21 size", t[21].Width, 12},
        {"21 amount", t[21].Strength, 50},
        {"21 mode", t[21].Spacing, 63},
        {"21 flags 2 from bits 01", t[21].OptionFlags, 2},
        {"22 size: 16 scaled", t[22].Width, 50},
        {"22 amount", t[22].Strength, 99},
        {"24 size: 255 scaled", t[24].Width, 796},
        {"24 flags", t[24].OptionFlags, 1},
        {"26 size", t[26].Width, 32},
        {"26 shape", t[26].ShapeRecordId, 1},
        {"limit of a filled record", t[17].Opacity, 255},
        {"14 black", t[14].Color[0] + t[14].Color[1] + t[14].Color[2], 0},
        {"record 23 untouched", t[23].Width + t[23].Opacity, 0},
        {"record 0 untouched", t[0].Width + t[0].Opacity + t[0].Strength, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    // The table above checks mostly one side of each size; this loop shows that the filled records
    // are square.
    for (int r : {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 26})
        EXPECT_EQ(t[r].Width, t[r].Height) << r;

    // Bit 15 clear gives no flags; bits 8-9 other than 01 none either.
    w.p403 &= ~(1u << 15);
    // Clears both bits before setting them to 11. Bit 8 is still on, so this tells a comparison of
    // the whole pair with 01 from a test of bit 8 alone.
    w.p429 = (w.p429 & ~(3u << 8)) | (3u << 8);
    const PreferencesBlock other = MakePreferences(w);
    InitToolOptionRecords(&other);
    // The first fill left 4 and 2 here, so a refill has to clear old flags as well as set new
    // ones.
    EXPECT_EQ(t[16].OptionFlags, 0);
    EXPECT_EQ(t[21].OptionFlags, 0);
}

TEST_F(EngineToolOptionsTest, SelectingACodeNotifiesOnlyForCodesWithARecord)
{
    Listen();
    SelectTool(-1); // already none: nothing
    EXPECT_TRUE(g_log.empty());
    SelectTool(5);
    EXPECT_EQ(GetEffectiveToolId(), 5);
    // Code 5 becomes current although it has no record, and neither the listener nor the callback
    // hears of it.
    EXPECT_EQ(GetCurrentToolOptions(), nullptr);
    EXPECT_TRUE(g_log.empty());
    SelectTool(7);
    EXPECT_EQ(GetCurrentToolOptions(), &ToolOptionTable()[13]);
    // The listener runs before the tool-changed callback, and it gets the code together with the
    // record that belongs to it.
    EXPECT_EQ(g_log, (std::vector<std::string>{"format 7 record 13 24/3", "changed"}));
    g_log.clear();
    SelectTool(7); // the current code: nothing
    EXPECT_TRUE(g_log.empty());
    SelectTool(-1);
    EXPECT_EQ(GetEffectiveToolId(), -1);
    EXPECT_EQ(GetCurrentToolOptions(), &ToolOptionTable()[13]); // deselecting keeps the record
    EXPECT_TRUE(g_log.empty());

    const struct {
        int16_t code;
        int record;
    } records[] = {{19, 14}, {20, 16}, {23, 22}};
    for (const auto& r : records) {
        SelectTool(r.code);
        EXPECT_EQ(GetCurrentToolOptions(), &ToolOptionTable()[r.record]) << r.code;
    }
    // Three selections with two entries each, one from the listener and one from the callback.
    EXPECT_EQ(g_log.size(), 6u);

    // Record 13's bit 8 makes code 7 report as 25, to the listener too.
    g_log.clear();
    ToolOptionTable()[13].OptionFlags = kOptionEffectiveCode25;
    SelectTool(7);
    EXPECT_EQ(GetEffectiveToolId(), 25);
    EXPECT_EQ(g_log.front(), "format 25 record 13 24/3");
    SelectTool(11);
    // Record 13's bit is still set here, yet code 11 reports as itself: the bit counts only for
    // the code that uses that record.
    EXPECT_EQ(GetEffectiveToolId(), 11);
    ToolOptionTable()[21].OptionFlags = kOptionEffectiveCode25;
    // No new selection was made, so the effective code is worked out from the record's flags at
    // the time of the call.
    EXPECT_EQ(GetEffectiveToolId(), 25);
    ToolOptionTable()[13].OptionFlags = 0;
    ToolOptionTable()[21].OptionFlags = 0;

    // No pending work: the code stays.
    SelectTool(7);
    EndPendingToolAction(nullptr);
    EXPECT_EQ(GetEffectiveToolId(), 7);
    g_log.clear();
    NotifyToolOptionsChanged();
    // An explicit notice repeats both calls although the code has not changed.
    EXPECT_EQ(g_log, (std::vector<std::string>{"format 7 record 13 24/3", "changed"}));
    EXPECT_EQ(RunToolChangedCallback(), 5);
}

TEST_F(EngineToolOptionsTest, EngineStartFillsTheRecordsWithoutTheToolChangedCallback)
{
    Listen();
    // Code 5 is selected first so that the -1 below shows the start clearing the current code.
    // Having no record, it also leaves the log empty.
    SelectTool(5);
    InitToolPaletteState();
    EXPECT_EQ(GetEffectiveToolId(), -1);
    EXPECT_EQ(GetLastPaletteToolCode(), 18);
    EXPECT_EQ(GetToolPaletteCellSize().cx, 27);
    EXPECT_EQ(GetToolPaletteCellSize().cy, 25);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(ToolOptionTable()[26].Width, 32);
    // Outside the start the callback runs.
    InitToolOptionRecords();
    // Filling the records runs the callback but not the format listener.
    EXPECT_EQ(g_log, (std::vector<std::string>{"changed"}));

    // A second format listener is not taken; the first stays.
    SetToolFormatListener([](ToolOptionRecord*, int16_t, int16_t, int16_t) { g_log.push_back("second"); });
    g_log.clear();
    SelectTool(19);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The first entry is the listener's, which shows that the first listener is still in place.
    EXPECT_EQ(g_log.front().rfind("format 19", 0), 0u);

    EXPECT_EQ(HandleToolBoxMouse(nullptr, 0x201, 3, 3), 0);
    EXPECT_EQ(GetCurrentToolCursor(), 0);
}

TEST(ToolPaletteWindow, MovesToThePointKeepingItsSize)
{
    HWND window = vl::test::MakeOwnerWindow("palette", 10, 20, 120, 90);
    ASSERT_NE(window, nullptr);
    MoveToolPaletteWindow(window, POINT{200, 150});
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 200);
    EXPECT_EQ(rect.top, 150);
    // GetWindowRect reports edges and not a size, so the width is a difference: 320 - 200 = 120.
    EXPECT_EQ(rect.right - rect.left, 120);
    EXPECT_EQ(rect.bottom - rect.top, 90);
    // A null window has to be tolerated; the test only needs the call to return.
    MoveToolPaletteWindow(nullptr, POINT{1, 1});
    DestroyWindow(window);
}

} // namespace
