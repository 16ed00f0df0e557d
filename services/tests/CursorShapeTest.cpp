// Cursor shapes against the resource library's cursors and the system
// shapes, the pointer nudge on a change of shape, the small input services
// and the engine timers on the owner window.
#include "services/CursorShape.h"

#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Cursor.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/System.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/EngineServices.h"
#include "services/tests/EngineLibrary.h"

#include <gtest/gtest.h>
#include <string>

using vl::platform::test::UiDriver;

namespace {

// Globals, because a window procedure is a plain function without an object to count in. SetUp
// sets both back to 0 for each test.
int g_mouseMoves = 0;
int g_timerTicks = 0;

// Counts pointer moves and ticks of one timer id, then passes the message on, so the window
// otherwise behaves in the default way.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MOUSEMOVE)
        ++g_mouseMoves;
    if (msg == WM_TIMER && wParam == kMarchingAntsTimer)
        ++g_timerTicks;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class CursorShapeTest : public ::testing::Test {
protected:
    // The owner window must exist before the engine is told of it, and the messages from its
    // creation are drained before the counters are cleared. The shape is remembered between calls,
    // so each test begins from the arrow.
    void SetUp() override
    {
        ASSERT_NE(library_, nullptr);
        owner_ = vl::test::MakeOwnerWindow("Owner", 100, 100, 300, 200, CountingProc);
        SetEngineOwnerWindow(owner_);
        ui_.PumpUntilIdle();
        g_mouseMoves = 0;
        g_timerTicks = 0;
        SetCursorShape(kCursorArrow);
    }
    // Puts the shape back while the owner window is still set, then withdraws the window. The
    // fallback library is freed last.
    void TearDown() override
    {
        SetCursorShape(kCursorArrow);
        SetEngineOwnerWindow(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        if (fallback_ != nullptr)
            FreeLibrary(fallback_);
    }

    // LoadCursor answers the same shared handle when a resource is loaded again, so the tests can
    // compare handles for equality.
    HCURSOR Resource(HMODULE module, int id) const { return LoadCursor(module, MAKEINTRESOURCE(id)); }

    UiDriver ui_;
    EngineLibrary engine_;
    // Members are initialised in the order they are declared, so this must stay below engine_,
    // whose Get it calls.
    HMODULE library_ = engine_.Get();
    // Stays null except in the fallback test. TearDown frees it, so it is released even when that
    // test stops at an assertion.
    HMODULE fallback_ = nullptr;
    HWND owner_ = nullptr;
};

// Goes through the table of codes and expects either a system shape or a cursor of the engine
// library.
TEST_F(CursorShapeTest, EveryCodeShowsItsCursor)
{
    struct Case {
        int16_t code;
        uintptr_t system; // the system shape, 0 for a resource cursor
        int resource;
    };
    const uintptr_t arrow = 32512, wait = 32514, cross = 32515, ibeam = 32513;
    // Resource numbers do not simply rise with the code: 21 and 22 are swapped, as are 44 and 45,
    // and 27 uses 103. Codes without a cursor of their own, among them -1 and 200, show the arrow.
    const Case cases[] = {
        {0, arrow, 0},    {1, wait, 0},     {2, 0, 102},      {3, 0, 104},      {4, 0, 105},
        {5, 0, 106},      {6, 0, 107},      {7, 0, 108},      {8, 0, 109},      {9, 0, 110},
        {10, cross, 0},   {11, 0, 101},     {12, 0, 111},     {16, 0, 115},     {20, 0, 119},
        {21, 0, 121},     {22, 0, 120},     {23, ibeam, 0},   {24, 0, 122},     {25, arrow, 0},
        {26, arrow, 0},   {27, 0, 103},     {28, arrow, 0},   {29, arrow, 0},   {30, 32643, 0},
        {31, 32645, 0},   {32, 32642, 0},   {33, 32644, 0},   {34, 0, 135},     {35, 32646, 0},
        {36, 0, 136},     {37, arrow, 0},   {38, arrow, 0},   {39, arrow, 0},   {40, 0, 126},
        {41, 0, 127},     {42, 0, 128},     {43, 0, 129},     {44, 0, 131},     {45, 0, 130},
        {46, 0, 132},     {47, 0, 133},     {48, 0, 134},     {49, 0, 144},     {50, arrow, 0},
        {57, arrow, 0},   {65, arrow, 0},   {66, 0, 137},     {69, 0, 140},     {72, 0, 143},
        {73, 0, 146},     {78, 0, 151},     {82, 0, 155},     {83, arrow, 0},   {200, arrow, 0},
        {-1, arrow, 0},
    };
    for (const Case& c : cases) {
        // Takes the cursor away first. Otherwise a call that did nothing would pass whenever the
        // case before had shown the same shape, as with the runs of arrows.
        SetCursor(nullptr);
        SetCursorShape(c.code);
        HCURSOR shown = GetCursor();
        ASSERT_NE(shown, nullptr) << c.code;
        if (c.system != 0) {
            EXPECT_EQ(vl::platform::CursorShapeId(shown), c.system) << c.code;
        } else {
            EXPECT_EQ(vl::platform::CursorShapeId(shown), 0u) << c.code;
            EXPECT_EQ(shown, Resource(library_, c.resource)) << c.code;
        }
        // The code is kept as it was given, even where the arrow stands in for it.
        EXPECT_EQ(GetCursorShape(), c.code);
    }
}

// The zoom tool tells by its cursor what a click does: zoom in, zoom out,
// or nothing more at the largest or smallest zoom. The three pictures
// differ.
TEST_F(CursorShapeTest, TheZoomCursorsLookDifferent)
{
    // Pixels are compared because different handles could still show the same picture.
    vl::platform::CursorImage in, out, none;
    ASSERT_TRUE(vl::platform::GetCursorImage(CursorForShape(2), &in));
    ASSERT_TRUE(vl::platform::GetCursorImage(CursorForShape(27), &out));
    ASSERT_TRUE(vl::platform::GetCursorImage(CursorForShape(47), &none));
    EXPECT_NE(in.pixels, out.pixels);
    EXPECT_NE(none.pixels, out.pixels);
    EXPECT_NE(none.pixels, in.pixels);
}

// Each step swaps the library through InitEngineServices and asks CursorForShape again; the search
// goes from the wanted cursor to a substitute, and at last to the system arrow.
TEST_F(CursorShapeTest, MissingCursorsFallBackToTheOlderSetThenToTheArrow)
{
    // Kept in the fixture, which frees it after the test.
    fallback_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_cursor_fallback.so").c_str());
    ASSERT_NE(fallback_, nullptr);
    InitEngineServices(fallback_, "Velluna", "/opt/velluna/");
    // The move cursor makes do with the drag cursor.
    EXPECT_EQ(CursorForShape(kCursorMove), Resource(fallback_, 108));
    // Zoom out is missing from this set and found in the older one.
    EXPECT_EQ(CursorForShape(27), Resource(fallback_, 1103));
    // Zoom in is in neither.
    EXPECT_EQ(vl::platform::CursorShapeId(CursorForShape(2)), 32512u);
    // No library at all: every resource code shows the arrow.
    InitEngineServices(nullptr, "", "");
    EXPECT_EQ(vl::platform::CursorShapeId(CursorForShape(11)), 32512u);
    // The wait cursor is a system shape and needs no library, so it does not turn into an arrow.
    EXPECT_EQ(vl::platform::CursorShapeId(CursorForShape(1)), 32514u);
}

TEST_F(CursorShapeTest, OnlyAChangeOfShapeMovesThePointer)
{
    // The pointer is put inside the owner window so that the nudge reaches CountingProc. The
    // counter is cleared after the pump, as this move counts too.
    ui_.MoveMouse(owner_, 50, 40);
    ui_.PumpUntilIdle();
    g_mouseMoves = 0;
    POINT before{};
    GetCursorPos(&before);

    // The return value is the code that was set before the call.
    EXPECT_EQ(SetCursorShape(5), kCursorArrow);
    ui_.PumpUntilIdle();
    // One move message arrives although the pointer ends where it began.
    EXPECT_EQ(g_mouseMoves, 1);
    POINT after{};
    GetCursorPos(&after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    // The same code again: the cursor is set again, the pointer stays put.
    SetCursor(nullptr);
    EXPECT_EQ(SetCursorShape(5), 5);
    // The cursor had been taken away, so finding it again shows that a repeated code still sets
    // it, while the move count stays at 1.
    EXPECT_EQ(GetCursor(), Resource(library_, 106));
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_mouseMoves, 1);

    EXPECT_EQ(SetCursorShape(kCursorWait), 5);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_mouseMoves, 2);
}

TEST_F(CursorShapeTest, PointerKeysAndScreenWidth)
{
    // The position is given in client coordinates of the window; GetCursorPos answers in screen
    // coordinates, so the expected point is converted first.
    SetCursorInWindow(owner_, 20, 30);
    POINT expected{20, 30};
    ClientToScreen(owner_, &expected);
    POINT at{};
    GetCursorPos(&at);
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);

    EXPECT_EQ(IsControlKeyDown(), 0);
    ui_.KeyDown(VK_CONTROL);
    // The key state is read after the queued key message has been handled.
    ui_.PumpUntilIdle();
    EXPECT_EQ(IsControlKeyDown(), 1);
    ui_.KeyUp(VK_CONTROL);
    ui_.PumpUntilIdle();
    EXPECT_EQ(IsControlKeyDown(), 0);

    struct Case {
        int16_t a, b;
        int wider;
    };
    const int width = GetSystemMetrics(SM_CXSCREEN);
    // A width equal to the screen's is not yet too wide, one more is, and either argument is
    // enough. The last case pairs a negative number with the largest 16-bit value.
    const Case cases[] = {{0, 0, 0},
                          {static_cast<int16_t>(width), static_cast<int16_t>(width), 0},
                          {static_cast<int16_t>(width + 1), 0, 1},
                          {0, static_cast<int16_t>(width + 1), 1},
                          {-5, 32767, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ExceedsScreenWidth(c.a, c.b), c.wider) << c.a << " " << c.b;
}

TEST_F(CursorShapeTest, EngineTimerTicksOnTheOwnerWindow)
{
    // The clock is advanced by the test, so the tick counts are exact and need no waiting.
    StartEngineTimer(kMarchingAntsTimer, kMarchingAntsPeriodMs);
    ui_.AdvanceClock(249);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_timerTicks, 0);
    // 249 + 1 completes the period of 250 ms and brings the first tick.
    ui_.AdvanceClock(1);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_timerTicks, 1);
    // Three further periods of 250 ms bring the count from 1 to 4.
    ui_.AdvanceClock(750);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_timerTicks, 4);
    StopEngineTimer(kMarchingAntsTimer);
    // Four periods pass after the stop and add nothing.
    ui_.AdvanceClock(1000);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_timerTicks, 4);
}

} // namespace
