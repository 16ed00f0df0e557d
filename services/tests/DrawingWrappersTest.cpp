// The drawing calls addressed by a WindowRef, the text calls and string
// loaders, and the window, menu, clipboard and timer helpers, on a kit
// dialog of the test templates (tests/data/DialogKitTemplates.rc).
#include "services/DrawingWrappers.h"

#include "platform/win/AppBar.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Clock.h"
#include "platform/win/Display.h"
#include "platform/win/Memory.h"
#include "platform/win/Menu.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiText.h"
#include "services/DialogText.h"
#include "services/DibResources.h"
#include "services/ImageWindowAccess.h"
#include "services/WindowHelpers.h"
#include "services/tests/DialogKitFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Template 302 leaves this area free of controls.
constexpr int kWrapperCanvasLeft = 200;
constexpr int kWrapperCanvasTop = 100;

// The wrappers take their colours as red, green and blue members, while pixels are read back as
// COLORREF. Expected values are therefore written with RGB().
constexpr RgbColor kWrapperRed{255, 0, 0};
constexpr RgbColor kWrapperBlue{0, 0, 255};

// A screen-compatible bitmap for a memory context.
HBITMAP WrapperTestBitmap(int width, int height)
{
    // The screen serves as the model because a new memory context holds a monochrome bitmap, and a
    // bitmap made compatible with that would have no colours. The caller deletes the result.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// Adds to the dialog kit fixture the bitmap resources of the test templates and a count of the
// window contexts held at the start. Tests compare with that count to see that a wrapper gave back
// what it took.
class DrawingWrappersTest : public DialogKitTest {
protected:
    void SetUp() override
    {
        DialogKitTest::SetUp();
        SetBitmapResourceInstance(templates_);
        // Counted after the base class has set up, so contexts it may hold are not mistaken for
        // ones a wrapper kept.
        heldAtStart_ = vl::platform::HeldWindowDCs();
    }
    void TearDown() override
    {
        // Both registrations are global and would reach into the next test. They are cleared
        // before the base class takes down what it set up.
        SetImageWindowAccess(nullptr);
        SetBitmapResourceInstance(nullptr);
        DialogKitTest::TearDown();
    }

    // Reads a client pixel of the dialog through a context of its own, which it gives back at
    // once. It therefore works after the drawing bracket has ended and does not disturb the count
    // of held contexts.
    COLORREF Pixel(WindowRef ref, int x, int y) const
    {
        HWND dialog = GetDialogWindow(ref);
        HDC dc = GetDC(dialog);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(dialog, dc);
        return c;
    }

    int heldAtStart_ = 0;
};

TEST_F(DrawingWrappersTest, FramesIncludeTheirLowerRightEdgesAndFillsDoNot)
{
    const WindowRef ref = OpenShown(302);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Begin puts a window context into the dialog's record, the wrappers draw with it, and End
    // gives it back. Without this bracket the calls below would draw nothing.
    BeginDialogDrawing(ref);
    // The same kind of rectangle means two things: the frame covers column 220 and row 120 as
    // well, while the fill of 230 to 240 stops at column 239 and row 119.
    FrameColorRect(ref, ShortRect(210, 110, 220, 120), kWrapperRed, 1);
    FillColorRect(ref, ShortRect(230, 110, 240, 120), kWrapperBlue);
    EndDialogDrawing(ref);

    struct Case {
        int x, y;
        COLORREF expected;
    };
    const Case cases[] = {
        // The frame: 10 to 20 inclusive both ways, nothing inside.
        {210, 110, RGB(255, 0, 0)}, {220, 110, RGB(255, 0, 0)}, {210, 120, RGB(255, 0, 0)},
        {220, 120, RGB(255, 0, 0)}, {215, 115, face},           {221, 115, face},
        {215, 121, face},           {209, 115, face},
        // The fill: 30 to 39 both ways.
        {230, 110, RGB(0, 0, 255)}, {239, 119, RGB(0, 0, 255)}, {235, 115, RGB(0, 0, 255)},
        {240, 115, face},           {235, 120, face},           {229, 115, face},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(ref, c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(vl::platform::HeldWindowDCs(), heldAtStart_);
}

TEST_F(DrawingWrappersTest, DrawModesAndStockObjectsFollowTheirCodes)
{
    const WindowRef ref = OpenShown(302);
    BeginDialogDrawing(ref);
    // The context is read from the record so that GDI itself can be asked what the wrappers
    // selected. It is good until EndDialogDrawing.
    HDC dc = GetDialogRecord(ref)->drawingContext;
    ASSERT_NE(dc, nullptr);
    // Mode 2 is the one that inverts; the other codes tried here, 0 and 7 among them, give plain
    // copying. The loop runs first, so R2_NOT below is a real change.
    for (int16_t mode : {1, 7, 0, 3}) {
        SetDrawMode(ref, mode);
        EXPECT_EQ(GetROP2(dc), R2_COPYPEN) << mode;
    }
    SetDrawMode(ref, 2);
    EXPECT_EQ(GetROP2(dc), R2_NOT);

    // The position in the table is the code passed to the wrapper: 0 is no pen, 1 black, 2 white.
    // The brushes below work the same way.
    const int pens[] = {NULL_PEN, BLACK_PEN, WHITE_PEN};
    for (int16_t code = 0; code < 3; ++code) {
        SelectStockPen(ref, code);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(pens[code])) << code;
    }
    SelectStockPen(ref, 3); // changes nothing
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(WHITE_PEN));
    const int brushes[] = {HOLLOW_BRUSH, BLACK_BRUSH, WHITE_BRUSH, LTGRAY_BRUSH};
    for (int16_t code = 0; code < 4; ++code) {
        SelectStockBrush(ref, code);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(brushes[code])) << code;
    }
    // A code past the table leaves the brush of code 3 selected.
    SelectStockBrush(ref, 4);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(LTGRAY_BRUSH));
    SetBackgroundMode(ref, kBackgroundTransparent);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    // An unknown mode is ignored. It is tried while the context is transparent, so a fall back to
    // opaque, the default of GDI, would be noticed.
    SetBackgroundMode(ref, 5);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    SetBackgroundMode(ref, kBackgroundOpaque);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EndDialogDrawing(ref);
    EXPECT_EQ(GetDialogRecord(ref)->drawingContext, nullptr);
}

TEST_F(DrawingWrappersTest, TextFlagsBecomeDrawTextFormats)
{
    // The alignment bits have a rank: 0x1 centres whatever else is set (0x0005, 0x0003), 0x2 gives
    // left even with 0x4 (0x0006), and 0x4 alone gives right. 0x10 adds word breaking and 0x400
    // measuring, while the bits of 0x3020 add nothing.
    struct Case {
        uint16_t flags;
        UINT format;
    };
    const Case cases[] = {
        {0x0005, DT_CENTER},       {0x0006, DT_LEFT},          {0x0014, DT_RIGHT | DT_WORDBREAK},
        {0x0004, DT_RIGHT},        {0x0003, DT_CENTER},        {0x0000, DT_LEFT},
        {0x0401, DT_CENTER | DT_CALCRECT},                     {0x3020, DT_LEFT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeDrawTextFormat(c.flags), c.format) << std::hex << c.flags;
}

// A string is found by a group and an index within it. Some groups have a base of their own, and
// any other group tried here is its own base: group 5000 with index 3 is string 3103, group 7 with
// index 3 is string 10.
TEST_F(DrawingWrappersTest, StringsComeFromTheirGroupsAndOffsets)
{
    // The string calls below name no module; the one given here is where they look.
    InitEngineServices(templates_, "Velluna", "/opt/velluna/");
    char text[kGroupedStringSize] = "";
    EXPECT_GT(LoadGroupedString(text, 5000, 3), 0);
    EXPECT_STREQ(text, "Grouped from 3100");
    LoadGroupedString(text, 7, 3);
    EXPECT_STREQ(text, "Grouped at itself");
    LoadGroupedString(text, 128, 3);
    EXPECT_STREQ(text, "Grouped from 4100");
    const int16_t groups[] = {128, 604, 3238, 3242, 3603, 5000, 5001, 9};
    const int bases[] = {4100, 4000, 4400, 4300, 4200, 3100, 3120, 9};
    for (size_t i = 0; i < std::size(groups); ++i)
        EXPECT_EQ(GroupedStringId(groups[i], 2), bases[i] + 2) << groups[i];

    // Here the id is the plain sum 3 + 7 = 10, without the table of groups, so it finds the same
    // string as group 7 with index 3.
    char offset[kStringAtOffsetSize] = "";
    LoadStringAtOffset(offset, 3, 7);
    EXPECT_STREQ(offset, "Grouped at itself");
    char plain[40] = "";
    EXPECT_EQ(LoadDialogString(10, plain, sizeof plain), 17);
    EXPECT_STREQ(plain, "Grouped at itself");

    // Eight bytes hold seven characters and the terminator. The quoted abc needs five; the longer
    // text keeps its opening quote and six letters and loses the closing quote.
    char quoted[8] = "";
    EXPECT_EQ(QuoteText(quoted, "abc"), 5);
    EXPECT_STREQ(quoted, "\"abc\"");
    // A text too long for the buffer is cut, never written past it.
    EXPECT_EQ(QuoteText(quoted, "abcdefghij"), 7);
    EXPECT_STREQ(quoted, "\"abcdef");
}

TEST_F(DrawingWrappersTest, MenuColumnsAreAddressedByPosition)
{
    HMENU bar = CreateMenu();
    for (const char* title : {"File", "Edit", "Image", "Tools", "Window", "Help"}) {
        HMENU popup = CreatePopupMenu();
        AppendMenu(popup, MF_STRING, 5000, "Item");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title);
    }
    // Item 5000 is in all six menus, so a lookup by command would stop at the first. Item 5300
    // exists once, which makes the checks by command below unambiguous.
    AppendMenu(GetSubMenu(bar, 1), MF_STRING, 5300, "Check");
    // The helpers take no menu and look for the bar on the main window, so it has to be attached
    // before they are called.
    SetMenu(owner_, bar);

    struct Case {
        uint16_t command;
        UINT position;
    };
    // Positions count from 0, so command 5113 greys Window and 5250 greys Image; 777 ends up at
    // Help, the last one. The inner loop also makes sure that the other five columns stay enabled.
    for (const Case& c : {Case{5113, 4}, Case{5250, 2}, Case{5056, 3}, Case{777, 5}}) {
        EnableMainMenuColumn(c.command, 0);
        for (UINT position = 0; position < 6; ++position)
            EXPECT_EQ((GetMenuState(bar, position, MF_BYPOSITION) & MF_GRAYED) != 0, position == c.position)
                << c.command << " " << position;
        EnableMainMenuColumn(c.command, 1);
        EXPECT_EQ(GetMenuState(bar, c.position, MF_BYPOSITION) & MF_GRAYED, 0u);
    }

    EnableMainMenuItem(5300, 0);
    EXPECT_NE(GetMenuState(bar, 5300, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EnableMainMenuItem(5300, 1);
    EXPECT_EQ(GetMenuState(bar, 5300, MF_BYCOMMAND) & MF_GRAYED, 0u);
    CheckMainMenuItem(5300, 1);
    EXPECT_NE(GetMenuState(bar, 5300, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // The result is the state before the call, so taking the mark away still reports it as
    // checked.
    EXPECT_NE(CheckMainMenuItem(5300, 0) & MF_CHECKED, 0);
    EXPECT_EQ(GetMenuState(bar, 5300, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // With no bar on the window the helper answers 0. A detached menu is no longer destroyed with
    // its window, so the test destroys it, and the popups go with it.
    SetMenu(owner_, nullptr);
    EXPECT_EQ(CheckMainMenuItem(5300, 1), 0);
    DestroyMenu(bar);
}

TEST_F(DrawingWrappersTest, TickUnitsAreSixtiethsAndSeconds)
{
    EXPECT_EQ(GetTickUnits(1), 0);
    // The test moves the clock itself, so the results are exact. Unit 1 counts sixtieths: 3500 ms
    // x 60 / 1000 = 210. Unit 2 counts whole seconds, so 3500 ms gives 3. Any other unit, such as
    // 3 here, gives 0.
    ui_.AdvanceClock(1000);
    EXPECT_EQ(GetTickUnits(1), 60);
    EXPECT_EQ(GetTickUnits(2), 1);
    EXPECT_EQ(GetTickUnits(3), 0);
    ui_.AdvanceClock(2500);
    EXPECT_EQ(GetTickUnits(1), 210);
    EXPECT_EQ(GetTickUnits(2), 3);
}

TEST_F(DrawingWrappersTest, ReferencesWithoutAContextDrawNothing)
{
    const WindowRef ref = OpenShown(302);
    const ShortRect area(210, 110, 240, 130);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // An image window other than the default one, an unknown kind, and a
    // dialog outside a drawing bracket.
    for (WindowRef other : {WindowRef{0x30000}, WindowRef{0x70000} | WindowRefIndex(ref), ref}) {
        // A reference has its kind above the low 16 bits and its index in them. The second one
        // carries the index of the open dialog under kind 7, so matching the index alone would
        // wrongly find a context. The calls after this have to cope with a null context.
        EXPECT_EQ(GetDrawDC(other), nullptr);
        FillColorRect(other, area, kWrapperRed);
        FrameColorRect(other, area, kWrapperRed, 3);
        EraseToFaceColor(other, 0, 0, 400, 300);
        DrawPictureItem(other, kPictureGreyBox, area);
        DrawDialogText(other, "text", area, 0, kTextModeErase);
        EXPECT_EQ(SelectClipRect(other, RECT{0, 0, 5, 5}), nullptr);
    }
    // Samples a row through the middle of the area, where a fill or picture that got through would
    // show.
    for (int x = area.left; x <= area.right; x += 5)
        EXPECT_EQ(Pixel(ref, x, 120), face) << x;
    EXPECT_EQ(vl::platform::HeldWindowDCs(), heldAtStart_);
}

TEST_F(DrawingWrappersTest, ABracketWithoutARecordOrWindowTakesNothing)
{
    const WindowRef ref = OpenShown(302);
    const WindowRef gone = OpenDialogRecord(0, 302, nullptr);
    // After this the reference names no record, though its value looks like a good one.
    CloseDialogRecord(gone);
    EXPECT_EQ(BeginDialogDrawing(gone), 0);
    EXPECT_EQ(BeginDialogDrawing(WindowRef{0x50000}), 0);
    // A record whose dialog was never made has no window to draw on.
    const WindowRef unmade = OpenDialogRecord(0, 302, nullptr);
    // A failed Begin must leave the record without a context, so that the wrappers and the End
    // below see nothing to use.
    EXPECT_EQ(BeginDialogDrawing(unmade), 0);
    EXPECT_EQ(GetDialogRecord(unmade)->drawingContext, nullptr);
    // End must be harmless without a successful Begin, since callers may pair the two without
    // looking at the result. The count shows that nothing was given back twice.
    EndDialogDrawing(gone);
    EndDialogDrawing(unmade);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), heldAtStart_);

    // A proper bracket takes one context and gives it back.
    BeginDialogDrawing(ref);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), heldAtStart_ + 1);
    EndDialogDrawing(ref);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), heldAtStart_);
}

TEST_F(DrawingWrappersTest, TheKitsFontReplacesItsPreviousOneAndGoesAtTheEnd)
{
    const WindowRef ref = OpenShown(302);
    BeginDialogDrawing(ref);
    HDC dc = GetDialogRecord(ref)->drawingContext;
    const HGDIOBJ original = GetCurrentObject(dc, OBJ_FONT);
    // Asks GDI for the selected font instead of the kit's own notes, so the test sees what text
    // would be drawn with.
    auto current = [dc] {
        LOGFONT lf{};
        GetObject(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
        return lf;
    };

    SelectDialogFont(ref, kDialogFontSans);
    LOGFONT lf = current();
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
    EXPECT_EQ(lf.lfOutPrecision, OUT_STROKE_PRECIS);
    HGDIOBJ first = GetCurrentObject(dc, OBJ_FONT);
    EXPECT_NE(first, original);

    // Size and style are separate calls that must add up: the size set first is still -20 after
    // the style call, and the face stays. A negative height asks for the height of the characters,
    // a positive one such as the 12 above for the whole cell.
    SetDialogFontSize(ref, 20);
    SetDialogFontStyle(ref, 3);
    lf = current();
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
    // Choosing a font starts afresh: the bold set just before is gone.
    SelectDialogFont(ref, kDialogFontTrueType);
    lf = current();
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS);
    EXPECT_EQ(lf.lfClipPrecision, 0x20);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    // An unknown code falls back to a usable font instead of failing.
    SelectDialogFont(ref, 99);
    EXPECT_STREQ(current().lfFaceName, "System");
    SelectDialogFont(ref, kDialogFontScript);
    EXPECT_EQ(current().lfCharSet, OEM_CHARSET);

    // The handle is kept to ask about it after the bracket ends, when GetObject gives 0 because
    // the font no longer exists. A font must leave its context before it is deleted, so End has to
    // put the old one back first.
    HGDIOBJ last = GetCurrentObject(dc, OBJ_FONT);
    EndDialogDrawing(ref);
    LOGFONT gone{};
    EXPECT_EQ(GetObject(last, sizeof gone, &gone), 0); // the kit's font is deleted

    // The off-screen record keeps its context: the font it had is back.
    const WindowRef offscreen = OpenOffscreenDrawing(0);
    HDC memory = GetDrawDC(offscreen);
    HGDIOBJ own = GetCurrentObject(memory, OBJ_FONT);
    SelectDialogFont(offscreen, kDialogFontFixed);
    EXPECT_NE(GetCurrentObject(memory, OBJ_FONT), own);
    // On the off-screen record the same call restores the font but keeps the memory context, which
    // goes when the record is closed.
    EndDialogDrawing(offscreen);
    EXPECT_EQ(GetCurrentObject(memory, OBJ_FONT), own);
    EXPECT_EQ(GetDrawDC(offscreen), memory);
    CloseOffscreenDrawing(offscreen);
}

TEST_F(DrawingWrappersTest, LinesLeaveOutTheirEndPoints)
{
    const WindowRef ref = OpenShown(302);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    BeginDialogDrawing(ref);
    // The red line covers columns 210 to 259 and leaves the pen at (260, 200). The second line
    // starts there, so that pixel is black, and ends at row 229. That it is black also shows that
    // the red pen was selected for one line and then put back.
    MovePenTo(ref, 210, 200);
    DrawColorLineTo(ref, 260, 200, kWrapperRed);
    DrawLineToPoint(ref, 260, 230); // with the pen selected now, black
    EndDialogDrawing(ref);
    EXPECT_EQ(Pixel(ref, 210, 200), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(ref, 259, 200), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(ref, 260, 200), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(ref, 260, 229), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(ref, 260, 230), face);
    EXPECT_EQ(Pixel(ref, 209, 200), face);
}

TEST_F(DrawingWrappersTest, ScrolledAreasAreRepaintedOnlyWhenAsked)
{
    const WindowRef ref = OpenShown(302);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const RECT area{200, 100, 390, 250};
    // The red square in columns 210 to 219 moves by 20 to columns 230 to 239. Column 215 lies in
    // the strip left behind: without an update it keeps its old red, with one it is painted in the
    // face colour.
    for (int32_t update : {0, 1}) {
        BeginDialogDrawing(ref);
        FillColorRect(ref, ShortRect(210, 110, 220, 120), kWrapperRed);
        EndDialogDrawing(ref);
        ScrollDialogArea(ref, area, 20, 0, update);
        // Painting happens when messages are handled, so the queue must run dry before pixels are
        // read.
        ui_.PumpUntilIdle();
        EXPECT_EQ(Pixel(ref, 235, 115), RGB(255, 0, 0)) << update;
        // What the scroll uncovered is painted again only on request.
        EXPECT_EQ(Pixel(ref, 215, 115), update != 0 ? face : RGB(255, 0, 0)) << update;
        // Paints the whole dialog afresh, so the red left by the first round is not seen in the
        // second.
        InvalidateRect(GetDialogWindow(ref), nullptr, TRUE);
        ui_.PumpUntilIdle();
    }
}

TEST_F(DrawingWrappersTest, ThreeDFramesArePairsOfLightAndDarkLines)
{
    const WindowRef ref = OpenShown(302);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    BeginDialogDrawing(ref);
    // Style 0 looks raised, with light at the top and left; style 1 swaps the two colours. The
    // second frame is the first one moved 50 to the right, so one table of points serves both.
    Draw3DFrame(ref, ShortRect(210, 110, 250, 140), 0);
    Draw3DFrame(ref, ShortRect(260, 110, 300, 140), 1);
    EndDialogDrawing(ref);
    struct Case {
        int x, y;
        bool lightWhenRaised;
    };
    // Top and left rows, then bottom and right rows, two pixels each.
    const Case cases[] = {{220, 110, true}, {220, 111, true}, {210, 120, true}, {211, 120, true},
                          {220, 139, false}, {220, 138, false}, {249, 120, false}, {248, 120, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Pixel(ref, c.x, c.y), c.lightWhenRaised ? light : dark) << c.x << "," << c.y;
        EXPECT_EQ(Pixel(ref, c.x + 50, c.y), c.lightWhenRaised ? dark : light) << c.x + 50 << "," << c.y;
    }
    EXPECT_EQ(Pixel(ref, 230, 125), GetSysColor(COLOR_BTNFACE));
}

TEST_F(DrawingWrappersTest, PicturesAreAGreyBoxOrTheirBitmap)
{
    const WindowRef ref = OpenShown(302);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    BeginDialogDrawing(ref);
    // A coloured ground shows what the pictures cover.
    FillColorRect(ref, ShortRect(200, 100, 390, 250), kWrapperBlue);
    DrawPictureItem(ref, kPictureGreyBox, ShortRect(210, 110, 240, 130));
    // The rectangle of 40 by 20 gives only the corner for a bitmap; its size does not stretch the
    // picture. The bitmap covers columns 250 to 253 and rows 110 to 112, and the blue ground shows
    // from column 254 and row 113 on.
    DrawPictureItem(ref, 600, ShortRect(250, 110, 290, 130));
    DrawPictureItem(ref, 601, ShortRect(300, 110, 340, 130)); // refused
    DrawPictureItem(ref, 999, ShortRect(350, 110, 380, 130)); // missing
    EndDialogDrawing(ref);

    EXPECT_EQ(Pixel(ref, 210, 110), RGB(0, 0, 0)); // outline of the selected pen
    EXPECT_EQ(Pixel(ref, 239, 129), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(ref, 225, 120), face);
    EXPECT_EQ(Pixel(ref, 240, 120), RGB(0, 0, 255));
    // The bitmap in its own size at the corner, top row first.
    EXPECT_EQ(Pixel(ref, 250, 110), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(ref, 253, 110), RGB(255, 255, 0));
    EXPECT_EQ(Pixel(ref, 252, 111), RGB(10, 20, 30));
    EXPECT_EQ(Pixel(ref, 253, 112), RGB(160, 170, 180));
    EXPECT_EQ(Pixel(ref, 254, 110), RGB(0, 0, 255));
    EXPECT_EQ(Pixel(ref, 250, 113), RGB(0, 0, 255));
    // Two columns in the rectangle of the refused picture and two in that of the missing one: the
    // ground must be whole in both.
    for (int x : {300, 320, 350, 370})
        EXPECT_EQ(Pixel(ref, x, 115), RGB(0, 0, 255)) << x;
}

TEST_F(DrawingWrappersTest, TextCallsEraseFrameAndColourAsAsked)
{
    const WindowRef ref = OpenShown(302);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    InitEngineServices(templates_, "Velluna", "/opt/velluna/");
    BeginDialogDrawing(ref);
    HDC dc = GetDialogRecord(ref)->drawingContext;
    FillColorRect(ref, ShortRect(200, 100, 390, 250), kWrapperBlue);
    // Erasing modes and flags.
    DrawDialogText(ref, "", ShortRect(210, 110, 230, 120), 0, 0);
    // The texts are empty so that what changes on the blue ground is the erasing alone. This call
    // differs from the one before it in its mode, the last argument.
    DrawDialogText(ref, "", ShortRect(240, 110, 260, 120), 0, kTextModeErase);
    DrawDialogNumber(ref, 5, ShortRect(270, 110, 290, 120), 0, 1, 0);
    DrawGreyText(ref, "", ShortRect(300, 110, 320, 120), kTextEraseFirstToo);
    // Grey text must not leave its colour behind, or the text drawn next in the same bracket would
    // be grey too.
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(192, 192, 192));
    // A framed string: the frame on the rectangle's edge.
    DrawFramedString(ref, 10, ShortRect(210, 150, 380, 200), 0);
    // The samples below take the frame at its first and last pixel, (210, 150) and (379, 199). The
    // point in the middle stays blue, because flags of 0 do not erase.
    EndDialogDrawing(ref);

    EXPECT_EQ(Pixel(ref, 215, 115), RGB(0, 0, 255));
    EXPECT_EQ(Pixel(ref, 245, 115), face);
    EXPECT_EQ(Pixel(ref, 300, 110), face);
    EXPECT_EQ(Pixel(ref, 210, 150), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(ref, 379, 199), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(ref, 300, 175), RGB(0, 0, 255));
}

TEST_F(DrawingWrappersTest, FittedTextGrowsItsRectangleUnderAnotherBaseUnit)
{
    const WindowRef ref = OpenShown(302);
    BeginDialogDrawing(ref);
    HDC dc = GetDialogRecord(ref)->drawingContext;
    const char* text = "A rather long label";
    SIZE size{};
    // Measured in the context that draws, with the same font, so the expected sizes hold whatever
    // font the machine supplies.
    GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);

    ShortRect rect(250, 120, 260, 124);
    EXPECT_EQ(DrawTextFitted(ref, text, &rect, kTextFitRect | kTextCentred), size.cx);
    EXPECT_TRUE(rect.Equals(ShortRect(250, 120, 260, 124))); // base unit 8: as laid out

    // From here on the rectangle of the template no longer suits the text. The first call left it
    // untouched, so it still starts as 10 wide and 4 high.
    SetDialogKitBaseUnit(10);
    EXPECT_EQ(DrawTextFitted(ref, text, &rect, kTextFitRect | kTextCentred), size.cx);
    EXPECT_EQ(rect.right - rect.left, size.cx);
    EXPECT_EQ(rect.bottom - rect.top, size.cy);
    // Centred text grows the rectangle on both sides. For a text 110 wide, the left edge moves by
    // (110 - 10) / 2 = 50 to 200 and the right one to 310. Height is handled alike.
    EXPECT_EQ(rect.left, 250 - (size.cx - 10) / 2);
    EXPECT_EQ(rect.top, 120 - (size.cy - 4) / 2);
    // Without centring the corner stays put and the growth goes to the right.
    ShortRect left(250, 120, 260, 124);
    DrawTextFitted(ref, text, &left, kTextFitRect);
    EXPECT_EQ(left.left, 250);
    EXPECT_EQ(left.top, 120);
    EXPECT_EQ(left.right, 250 + size.cx);
    // The fit is on request: without kTextFitRect the caller's rectangle is left as it was, even
    // under the other base unit.
    ShortRect unasked(250, 120, 260, 124);
    DrawTextFitted(ref, text, &unasked, 0);
    EXPECT_TRUE(unasked.Equals(ShortRect(250, 120, 260, 124)));
    EndDialogDrawing(ref);
}

TEST_F(DrawingWrappersTest, TheOffscreenRecordDrawsTextIntoMemoryAndEndsNoWindow)
{
    InitEngineServices(templates_, "Velluna", "/opt/velluna/");
    // Taken before the off-screen record is opened, so the check at the end can tell whether that
    // record is still counted after closing.
    const int16_t open = GetOpenDialogCount();
    const WindowRef ref = OpenOffscreenDrawing(7);
    ASSERT_NE(ref, kNoWindowRef);
    EXPECT_EQ(GetOffscreenDrawingRef(), ref);
    EXPECT_EQ(OpenOffscreenDrawing(7), kNoWindowRef); // one at a time
    const DialogRecord* record = GetDialogRecord(ref);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->templateId, kOffscreenDrawingTemplate);
    // There is no window behind this record, so the text calls must work from the context alone.
    EXPECT_EQ(record->window, nullptr);
    HDC dc = GetDrawDC(ref);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc, record->drawingContext);

    HBITMAP bitmap = WrapperTestBitmap(120, 30);
    // A new memory context has a bitmap of a single pixel, so nothing drawn could be read back
    // before this one is selected.
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 120, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectDialogFont(ref, kDialogFontSans);
    SetBackgroundMode(ref, kBackgroundTransparent);
    // The string is drawn without erasing, the number on an erased ground.
    DrawDialogString(ref, 10, ShortRect(0, 0, 120, 15), 0);
    // Counts the pixels that are no longer white. The limit of 20 asks for visible letters without
    // tying the test to the shape of a font.
    int inked = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 120; ++x)
            inked += GetPixel(dc, x, y) != RGB(255, 255, 255) ? 1 : 0;
    EXPECT_GT(inked, 20);
    EXPECT_EQ(GetPixel(dc, 119, 0), RGB(255, 255, 255));
    DrawDialogNumber(ref, 42, ShortRect(0, 15, 120, 30), 0, 1, 0);
    // A point near the lower right corner, away from the digits, so it shows the erased ground and
    // not ink.
    EXPECT_EQ(GetPixel(dc, 118, 28), GetSysColor(COLOR_BTNFACE));
    // The bitmap leaves the context before it is deleted, and before closing the record does away
    // with the context.
    SelectObject(dc, old);
    DeleteObject(bitmap);

    // Closing ends no window: the dialogs and the owner stay as they were.
    const WindowRef shown = OpenShown(301);
    CloseOffscreenDrawing(ref);
    EXPECT_EQ(GetOffscreenDrawingRef(), kNoWindowRef);
    EXPECT_EQ(GetDialogRecord(ref), nullptr);
    EXPECT_TRUE(IsWindow(GetDialogWindow(shown)));
    EXPECT_TRUE(IsWindowVisible(GetDialogWindow(shown)));
    // One more than at the start: the dialog opened just above. The off-screen record has left the
    // count.
    EXPECT_EQ(GetOpenDialogCount(), open + 1);
    const WindowRef again = OpenOffscreenDrawing(0);
    EXPECT_NE(again, kNoWindowRef);
    CloseOffscreenDrawing(again);
}

TEST_F(DrawingWrappersTest, TheWindowBackgroundIsBitmap150Stretched)
{
    // The window's size is what the picture is stretched to, so the memory bitmap below has the
    // same 40 by 20. The test picture shows a different colour in each quarter, and the four
    // samples take one point from each.
    HWND window = vl::test::MakeOwnerWindow("Backdrop", 0, 0, 40, 20, DefWindowProc, WS_POPUP | WS_VISIBLE);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP bitmap = WrapperTestBitmap(40, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(PaintWindowBackgroundBitmap(window, dc), 1);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 35, 5), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 5, 15), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 35, 15), RGB(255, 255, 255));
    // The program's library has its own picture; one without the bitmap
    // has no background to give.
    SetBitmapResourceInstance(engine_.Get());
    // The bitmap is looked up at the call, not remembered, so a change of library takes effect at
    // once.
    EXPECT_EQ(PaintWindowBackgroundBitmap(window, dc), 1);
    EXPECT_NE(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    SetBitmapResourceInstance(nullptr);
    EXPECT_EQ(PaintWindowBackgroundBitmap(window, dc), 0);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(DrawingWrappersTest, TheTaskbarsSideIsCutFromTheScreen)
{
    ShortRect rect;
    GetScreenRectWithoutTaskbar(&rect);
    // The far edges are inclusive, hence 1023 and 767 for a screen of 1024 by 768.
    EXPECT_TRUE(rect.Equals(ShortRect(0, 0, 1023, 767))); // headless: no taskbar

    // The side is told from where the bar lies, and its inner edge becomes the new limit: a bar
    // from row 740 down lowers the bottom to 740, one ending at column 60 raises the left to 60.
    // The overhang must not be read as a bar on another side.
    struct Case {
        RECT bar;
        ShortRect expected;
    };
    // Each bar reaches two pixels past the screen on its outer sides.
    const Case cases[] = {
        {RECT{-2, 740, 1026, 770}, ShortRect(0, 0, 1023, 740)},
        {RECT{-2, -2, 1026, 28}, ShortRect(0, 28, 1023, 767)},
        {RECT{-2, -2, 60, 770}, ShortRect(60, 0, 1023, 767)},
        {RECT{964, -2, 1026, 770}, ShortRect(0, 0, 964, 767)},
    };
    for (const Case& c : cases) {
        vl::platform::SetTestTaskbar(&c.bar);
        GetScreenRectWithoutTaskbar(&rect);
        EXPECT_TRUE(rect.Equals(c.expected))
            << c.bar.left << "," << c.bar.top << " -> " << rect.left << "," << rect.top << "," << rect.right << ","
            << rect.bottom;
    }
    // Takes the test bar away again, as it would otherwise stay for later tests.
    vl::platform::SetTestTaskbar(nullptr);
}

// Every look at the queue for the drained dialog finds one more message
// there, a millisecond later.
HWND g_drainDialog = nullptr;
// A hook procedure is a plain function with no pointer to its caller's data, so the test shares
// these variables with it.
HHOOK g_drainHook = nullptr;
int g_drainPeeks = 0;
// Called as a message is taken from the queue. By posting a successor before the taken message is
// handed on, it keeps the queue from running empty. Checking window and message number keeps other
// traffic from moving the clock.
LRESULT DrainRefillHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && msg->hwnd == g_drainDialog && msg->message == WM_USER + 9) {
        ++g_drainPeeks;
        vl::platform::AdvanceClock(1);
        PostMessage(g_drainDialog, WM_USER + 9, 0, 0);
    }
    return CallNextHookEx(g_drainHook, code, wParam, lParam);
}

TEST_F(DrawingWrappersTest, DrainingADialogsMessagesStopsAfterTwoSeconds)
{
    const WindowRef ref = OpenShown(302);
    HWND dialog = GetDialogWindow(ref);
    MSG msg;
    // What is waiting goes, and the clock stands still.
    for (int i = 0; i < 5; ++i)
        PostMessage(dialog, WM_USER + 8, 0, 0);
    // A message for another window, to show that the drain is limited to the dialog.
    PostMessage(owner_, WM_USER + 8, 0, 0);
    const DWORD before = GetTickCount();
    DrainDialogMessages(ref);
    EXPECT_FALSE(PeekMessage(&msg, dialog, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessage(&msg, owner_, 0, 0, PM_NOREMOVE)); // another window's stays
    EXPECT_EQ(GetTickCount(), before);

    // A dialog whose messages never end is left after 2000 ms.
    g_drainDialog = dialog;
    g_drainPeeks = 0;
    // A hook on the current thread needs no module handle.
    g_drainHook = SetWindowsHookEx(WH_GETMESSAGE, DrainRefillHook, nullptr, GetCurrentThreadId());
    PostMessage(dialog, WM_USER + 9, 0, 0);
    const DWORD start = GetTickCount();
    DrainDialogMessages(ref);
    // Must come before the loop below that empties the queue: with the hook in place, that loop
    // would get a new message for the one it removes and not end.
    UnhookWindowsHookEx(g_drainHook);
    EXPECT_EQ(GetTickCount() - start, kDrainDialogLimitMs);
    // The clock moves 1 ms a message, so the limit of 2000 ms is reached after as many messages.
    EXPECT_EQ(g_drainPeeks, static_cast<int>(kDrainDialogLimitMs));
    while (PeekMessage(&msg, dialog, 0, 0, PM_REMOVE)) {
    }
    g_drainDialog = nullptr;
}

// The dialog holds the mouse for a press: a drain that throws the release
// away lets the mouse go; one that finds no release (the button still held)
// leaves it with the dialog.
TEST_F(DrawingWrappersTest, DrainingAReleaseLetsTheMouseGo)
{
    const WindowRef ref = OpenShown(302);
    HWND dialog = GetDialogWindow(ref);
    struct Case {
        UINT waiting;
        bool held;
    };
    for (const Case c : {Case{WM_LBUTTONUP, false}, Case{WM_RBUTTONUP, false}, Case{WM_MOUSEMOVE, true},
                         Case{WM_USER + 8, true}}) {
        // Capture is taken anew for the case, because the one before may have lost it.
        SetCapture(dialog);
        PostMessage(dialog, c.waiting, 0, MAKELPARAM(5, 5));
        DrainDialogMessages(ref);
        EXPECT_EQ(GetCapture() == dialog, c.held) << std::hex << c.waiting;
        // The two cases that keep the mouse would otherwise leave it captured for what follows.
        ReleaseCapture();
    }
}

TEST_F(DrawingWrappersTest, WindowHelpersMoveShowAndConvert)
{
    const WindowRef ref = OpenShown(301);
    HWND dialog = GetDialogWindow(ref);
    EXPECT_EQ(MoveWindowTo(nullptr, 5, 5), 0);
    ShortRect before;
    GetWindowShortRect(dialog, &before);
    EXPECT_NE(MoveWindowTo(dialog, 100, 60), 0);
    ShortRect after;
    GetWindowShortRect(dialog, &after);
    // Moving keeps the size: the new right edge is 100 plus the old width. The casts are needed
    // because the sums are int and the edges are 16 bits.
    EXPECT_TRUE(after.Equals(ShortRect(100, 60, static_cast<int16_t>(100 + before.right - before.left),
                                       static_cast<int16_t>(60 + before.bottom - before.top))));
    MoveWindowToRect(dialog, ShortRect(10, 20, 210, 170));
    GetWindowShortRect(dialog, &after);
    EXPECT_TRUE(after.Equals(ShortRect(10, 20, 210, 170)));

    // Centred over its owner.
    CenterDialogWindow(dialog);
    RECT main{};
    RECT rect{};
    GetWindowRect(owner_, &main);
    GetWindowRect(dialog, &rect);
    // One pixel of slack, because halving an odd sum or an odd difference in size drops a half.
    EXPECT_NEAR((rect.left + rect.right) / 2, (main.left + main.right) / 2, 1);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, (main.top + main.bottom) / 2, 1);

    // Client points of the dialog and the screen.
    POINT origin{0, 0};
    // The system call gives the screen position of the dialog's client corner, an answer
    // independent of the helpers under test.
    ClientToScreen(dialog, &origin);
    ShortPoint point(5, 7);
    DialogToScreen(ref, &point);
    EXPECT_EQ(point.x, origin.x + 5);
    EXPECT_EQ(point.y, origin.y + 7);
    ScreenToDialog(ref, &point);
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 7);
    ShortRect inset(10, 10, 50, 40);
    // The amounts apply to both sides: 10 and 50 become 13 and 47, 10 and 40 become 15 and 35.
    InsetShortRect(&inset, 3, 5);
    EXPECT_TRUE(inset.Equals(ShortRect(13, 15, 47, 35)));
    ClearShortPoint(&point);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);

    HideWindow(dialog);
    EXPECT_FALSE(IsWindowVisible(dialog));
    RevealWindow(dialog, 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EnableDialogWindow(ref, 0);
    EXPECT_FALSE(IsWindowEnabled(dialog));
    EnableDialogWindow(ref, 1);
    EXPECT_TRUE(IsWindowEnabled(dialog));
    // Moves the focus away first, so the next check cannot pass by chance. A dialog may hand the
    // focus on to one of its controls, which counts as well.
    SetFocus(owner_);
    FocusDialogWindow(ref);
    EXPECT_TRUE(GetFocus() == dialog || IsChild(dialog, GetFocus()));
    SetWindowTextOf(dialog, "Renamed");
    char title[20] = "";
    GetWindowText(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Renamed");

    // A clip rectangle whose left is 0 frees the cursor.
    RECT clip{};
    ClipCursorTo(RECT{10, 10, 100, 100});
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, 10);
    EXPECT_EQ(clip.right, 100);
    ClipCursorTo(RECT{0, 10, 100, 100});
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(DrawingWrappersTest, ClipboardTextAndTimers)
{
    ASSERT_TRUE(OpenClipboard(owner_));
    EmptyClipboard();
    // Five letters and the terminator, which CF_TEXT needs. The length reported below is 5,
    // without it.
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(text), "hello", 6);
    GlobalUnlock(text);
    // From here the clipboard owns the block, so the test must not free it.
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();
    EXPECT_EQ(HasClipboardText(), 1);
    EXPECT_EQ(GetClipboardTextLength(owner_), 5);
    ASSERT_TRUE(OpenClipboard(owner_));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(HasClipboardText(), 0);
    EXPECT_EQ(GetClipboardTextLength(owner_), 0);

    // The hook is put into the record by the callback given to OpenShown. It calls whatever body
    // the slot holds, which is set below before the timer starts.
    const WindowRef ref = OpenShown(302, [](WindowRef r) { GetDialogRecord(r)->timerHook = Slot<0>::Call; });
    int ticks = 0;
    Slot<0>::body = [&ticks] { ++ticks; };
    StartTimer(GetDialogWindow(ref), 12, 250);
    // 1000 ms at 250 ms a tick are 4 ticks. After StopTimer another second must add none. Stopping
    // also matters because the body refers to a local variable of this test.
    ui_.AdvanceClock(1000);
    EXPECT_EQ(ticks, 4);
    StopTimer(GetDialogWindow(ref), 12);
    ui_.AdvanceClock(1000);
    EXPECT_EQ(ticks, 4);
}

// The imaging layer's readers as a test gives them.
HWND g_wrapperPaletteWindows[kPaletteWindowTableSlots] = {};
int g_wrapperPaletteSetUp = 0;
HWND g_wrapperDefaultWindow = nullptr;
// An address that serves as an identity: the readers compare it and do not look at what it points
// to.
const ImageWindowRecord* const kWrapperDefaultRecord = reinterpret_cast<const ImageWindowRecord*>(0x1000);

// The table of functions through which the services ask about image windows. Lambdas without
// captures fit its function pointers, so their answers come from the globals above. It has static
// lifetime because SetImageWindowAccess is given its address.
const ImageWindowAccess kWrapperAccess{
    [](const ImageWindowRecord* record) { return record == kWrapperDefaultRecord ? g_wrapperDefaultWindow : nullptr; },
    [](const ImageWindowRecord*) -> HDC { return nullptr; },
    []() { return kWrapperDefaultRecord; },
    [](HDC) { return 0; },
    []() -> HPALETTE { return nullptr; },
    [](int slot) { return g_wrapperPaletteWindows[slot]; },
    []() { return g_wrapperPaletteSetUp; },
};

TEST_F(DrawingWrappersTest, PaletteWindowsAndTheDefaultImageWindowComeFromTheImagingLayer)
{
    HWND a = vl::test::MakeOwnerWindow("A", 0, 0, 50, 50);
    HWND b = vl::test::MakeOwnerWindow("B", 0, 0, 50, 50);
    HWND c = vl::test::MakeOwnerWindow("C", 0, 0, 50, 50);
    // Without the readers there is nothing to walk.
    EXPECT_EQ(GetNextPaletteWindow(nullptr), nullptr);
    EXPECT_EQ(WasWindowPaletteSetUp(), 0);
    EXPECT_EQ(GetImageWindowRefKind(kWrapperDefaultRecord), kRefKindImageWindow);

    SetImageWindowAccess(&kWrapperAccess);
    // The table is global, so entries are cleared before the test fills its own. The gaps between
    // slots 2, 5 and 19 make the walk step over empty slots.
    std::fill(std::begin(g_wrapperPaletteWindows), std::end(g_wrapperPaletteWindows), nullptr);
    g_wrapperPaletteWindows[2] = a;
    g_wrapperPaletteWindows[5] = b;
    g_wrapperPaletteWindows[19] = c;
    EXPECT_EQ(GetNextPaletteWindow(nullptr), a);
    EXPECT_EQ(GetNextPaletteWindow(a), b);
    EXPECT_EQ(GetNextPaletteWindow(b), c);
    EXPECT_EQ(GetNextPaletteWindow(c), nullptr);
    EXPECT_EQ(GetNextPaletteWindow(owner_), nullptr); // not registered
    g_wrapperPaletteSetUp = 1;
    EXPECT_EQ(WasWindowPaletteSetUp(), 1);
    g_wrapperPaletteSetUp = 0;
    EXPECT_EQ(GetImageWindowRefKind(kWrapperDefaultRecord), kRefKindDefaultImageWindow);
    // Any record other than the default one is an ordinary image window, even with the readers in
    // place.
    EXPECT_EQ(GetImageWindowRefKind(reinterpret_cast<const ImageWindowRecord*>(0x2000)), kRefKindImageWindow);

    // The default image window: every wrapper takes and gives back a
    // context of its window.
    g_wrapperDefaultWindow = vl::test::MakeOwnerWindow("Image", 300, 300, 100, 80, DefWindowProc,
                                                       WS_POPUP | WS_VISIBLE);
    // The kind goes into the upper half of the reference and the index is 0. No Begin is needed:
    // for this kind the wrapper takes a context for the one call and gives it back, as the
    // unchanged count shows.
    const WindowRef image = WindowRef{kRefKindDefaultImageWindow} << 16;
    FillColorRect(image, ShortRect(10, 10, 20, 20), kWrapperRed);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), heldAtStart_);
    HDC dc = GetDC(g_wrapperDefaultWindow);
    EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 0, 0));
    ReleaseDC(g_wrapperDefaultWindow, dc);
    // A direct call leaves the context with the caller, so it must be paired with ReleaseDrawDC
    // and the same reference.
    HDC taken = GetDrawDC(image);
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), heldAtStart_ + 1);
    ReleaseDrawDC(image, taken);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), heldAtStart_);
    g_wrapperDefaultWindow = nullptr;
}

} // namespace
