// What the kit's dialog procedure draws: backgrounds and static colours by
// template, user items, pictures, shadow texts and bitmap buttons, checked
// by their pixels on headless dialogs; the engine palette on an emulated
// 8-bit screen; the small caption of floating palettes and their keys.
#include "services/DialogProcedure.h"

#include "platform/win/Controls.h"
#include "platform/win/Display.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiText.h"
#include "services/DibResources.h"
#include "services/DrawingWrappers.h"
#include "services/ImageWindowAccess.h"
#include "services/tests/DialogKitFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Controls of template 302 and where they lie in the dialog.
constexpr int16_t kPaintUserItem = 160;
constexpr int16_t kPaintSecondUserItem = 161;
constexpr int16_t kPaintGreyBox = 180;
constexpr int16_t kPaintBitmapPicture = 181;
constexpr int16_t kPaintShadowText = 190;
constexpr int16_t kPaintBitmapButton = 210;
constexpr int16_t kPaintRefusedButton = 211;
constexpr int16_t kPaintPictureBitmap = 600;
constexpr int16_t kPaintRefusedBitmap = 601;

// The kit calls plain functions that carry no capture, so the paint callbacks leave their findings
// in these globals: each rectangle an item was given, and one name per call in the order the calls
// came. SetUp clears both before each test.
std::vector<ShortRect> g_paintedRects;
std::vector<std::string> g_paintOrder;
// PaintFirstItem receives only a rectangle, so the dialog to draw in must be stored here before
// the first paint. The init lambda of the user item test does that ahead of its bindings.
WindowRef g_paintRef = 0;

// Fills the rectangle it is handed with red, so the pixels show both where the kit put the item
// and where it ends. Begin and End must stay paired, since the test afterwards expects the
// record's drawing context to be null and no window context to be held.
void PaintFirstItem(ShortRect rect)
{
    g_paintedRects.push_back(rect);
    g_paintOrder.push_back("first");
    // The owner draws into its item through the wrappers.
    BeginDialogDrawing(g_paintRef);
    FillColorRect(g_paintRef, rect, RgbColor{255, 0, 0});
    EndDialogDrawing(g_paintRef);
}
// Draws nothing on purpose: this item is followed only through its rectangle and its place in the
// call order.
void PaintSecondItem(ShortRect rect)
{
    g_paintedRects.push_back(rect);
    g_paintOrder.push_back("second");
}
void PaintTestHook() { g_paintOrder.push_back("hook"); }

// Adds bitmap resources and pixel reading to the dialog kit fixture. The settings it touches
// outlive a single dialog, so they are put back in TearDown and not at the end of each test, which
// a failed ASSERT would leave early.
class DialogPaintTest : public DialogKitTest {
protected:
    void SetUp() override
    {
        DialogKitTest::SetUp();
        // The base must have run first, because templates_ is its member. The bitmaps named by
        // number, 600 and 601, are looked up through this instance.
        SetBitmapResourceInstance(templates_);
        g_paintedRects.clear();
        g_paintOrder.clear();
    }
    void TearDown() override
    {
        // These resets come before the base tears down, so that neither the imaging access table
        // nor the bitmap instance is still set while the fixture takes its own things away. The
        // monochrome reset matters when a test stops inside a loop that had it switched on.
        SetDialogKitMonochrome(0);
        SetImageWindowAccess(nullptr);
        SetBitmapResourceInstance(nullptr);
        DialogKitTest::TearDown();
    }

    // Reads one pixel in client coordinates from the window's own context. GetPixel gives
    // CLR_INVALID for a point outside the clipping region, so a window that is covered or hidden
    // there fails the comparison instead of giving the colour of its neighbour.
    static COLORREF PixelOf(HWND window, int x, int y)
    {
        HDC dc = GetDC(window);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    }

    // Paints the whole dialog again, as the window system would.
    void Repaint(WindowRef ref)
    {
        // TRUE asks for the background to be erased as well, so the repaint goes through
        // WM_ERASEBKGND before WM_PAINT. The messages are then pumped until none is left, and
        // pixels may be read as soon as this returns.
        InvalidateRect(GetDialogWindow(ref), nullptr, TRUE);
        ui_.PumpUntilIdle();
    }
};

// A memory context of a given size filled with one colour.
class PaintCanvas {
public:
    // The bitmap is made compatible with the screen and not with dc_, because a fresh memory
    // context holds a one by one monochrome bitmap and would yield a monochrome canvas. The bitmap
    // it came with is kept in old_ for the destructor.
    PaintCanvas(int width, int height, COLORREF fill)
    {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    // The first bitmap goes back before the deletions, since GDI does not delete a bitmap that is
    // still selected into a context.
    ~PaintCanvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would hold the same handles and free them a second time.
    PaintCanvas(const PaintCanvas&) = delete;
    PaintCanvas& operator=(const PaintCanvas&) = delete;
    HDC dc() const { return dc_; }
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// A colour the kit is not expected to use for a background, so a pixel that still has it was left
// alone.
constexpr COLORREF kPaintMarker = RGB(255, 0, 255);

// Sends WM_ERASEBKGND straight to the dialog procedure with a canvas in place of the window's
// context. That way the answer and the pixels can be checked apart from what the window system
// does with them: 1 means the kit erased, 0 leaves the erasing to the default course.
TEST_F(DialogPaintTest, BackgroundsAreTheFaceColourExceptWhereTheTemplateOrSettingSaysNot)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    struct Case {
        int16_t templateId;
        bool monochrome;
        INT_PTR answer;
        bool painted;
    };
    // Each row gives a template, the monochrome setting, the expected answer and whether the
    // canvas must change. Template 304 appears twice, so the setting alone accounts for the
    // difference between its answers 1 and 0.
    const Case cases[] = {
        {304, false, 1, true},  // the kit paints
        {229, false, 1, true},  // opaque statics, but the background is the kit's
        {212, false, 0, false}, // paints its own background
        {232, false, 0, false},
        {304, true, 0, false},  // no backgrounds while monochrome
    };
    for (const Case& c : cases) {
        SetDialogKitMonochrome(c.monochrome ? 1 : 0);
        const WindowRef ref = OpenShown(c.templateId);
        PaintCanvas canvas(40, 30, kPaintMarker);
        EXPECT_EQ(DialogKitDialogProc(GetDialogWindow(ref), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0),
                  c.answer)
            << c.templateId;
        EXPECT_EQ(canvas.At(20, 15), c.painted ? face : kPaintMarker) << c.templateId;
        // The canvas is 40 x 30, so (39,29) is its last pixel. Together with the middle one it
        // shows that the fill covers the canvas given and does not stop at some other size.
        EXPECT_EQ(canvas.At(39, 29), c.painted ? face : kPaintMarker) << c.templateId;
        CloseDialogRecord(ref);
    }
    // The last row left monochrome on, and with it the kit would answer 0 below for the wrong
    // reason.
    SetDialogKitMonochrome(0);

    // An empty update area paints nothing and counts as done.
    const WindowRef ref = OpenShown(304);
    PaintCanvas canvas(40, 30, kPaintMarker);
    HRGN nothing = CreateRectRgn(0, 0, 0, 0);
    // SelectClipRgn works on a copy, so the region stays the test's to delete. Passing null takes
    // the clipping off again; without that the pixel read further down would fail.
    SelectClipRgn(canvas.dc(), nothing);
    EXPECT_EQ(DialogKitDialogProc(GetDialogWindow(ref), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), 1);
    SelectClipRgn(canvas.dc(), nullptr);
    DeleteObject(nothing);
    EXPECT_EQ(canvas.At(20, 15), kPaintMarker);

    // An erase hook does the erasing instead.
    // It draws through the record's drawing context, which is the erase
    // context (clipped to the owed area) for the call only.
    int erased = 0;
    HDC seen = nullptr;
    // The hook has no parameters, so it must find its context in the record. It notes the context
    // and draws nothing, which is why the marker colour has to survive the call: had the kit
    // filled as well, (20,15) would be the face colour.
    Slot<0>::body = [&erased, &seen, ref] {
        ++erased;
        seen = GetDialogRecord(ref)->drawingContext;
    };
    GetDialogRecord(ref)->eraseHook = Slot<0>::Call;
    EXPECT_EQ(DialogKitDialogProc(GetDialogWindow(ref), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), 1);
    EXPECT_EQ(erased, 1);
    EXPECT_EQ(seen, canvas.dc());
    // The context belongs to whoever sent the message, so the record must not keep it once the
    // call is over.
    EXPECT_EQ(GetDialogRecord(ref)->drawingContext, nullptr);
    EXPECT_EQ(canvas.At(20, 15), kPaintMarker);

    // On the screen: the face colour around the controls.
    GetDialogRecord(ref)->eraseHook = nullptr;
    Repaint(ref);
    EXPECT_EQ(PixelOf(GetDialogWindow(ref), 150, 70), face);
}

TEST_F(DialogPaintTest, StaticsAreTransparentOnTheFaceColourWhereTheKitPaints)
{
    struct Case {
        int16_t templateId;
        bool monochrome;
        bool kitBrush;
    };
    // Template 229 is the telling row: the kit erases its background, as the test above shows, yet
    // gives its statics no brush. The two decisions are therefore separate, and one cannot be
    // derived from the other.
    const Case cases[] = {{304, false, true}, {229, false, false}, {212, false, false}, {304, true, false}};
    for (const Case& c : cases) {
        SetDialogKitMonochrome(c.monochrome ? 1 : 0);
        const WindowRef ref = OpenShown(c.templateId);
        HWND dialog = GetDialogWindow(ref);
        PaintCanvas canvas(10, 10, kPaintMarker);
        // Set to OPAQUE beforehand so that a switch to TRANSPARENT can only come from the kit.
        // Where it gives no brush, the mode must be found as it was.
        SetBkMode(canvas.dc(), OPAQUE);
        // For the control colour messages a dialog procedure returns the brush itself as its
        // result and not a yes or no. Zero means no brush and leaves the colouring to the default.
        const auto brush = reinterpret_cast<HBRUSH>(DialogKitDialogProc(
            dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc()), reinterpret_cast<LPARAM>(Control(ref, 140))));
        EXPECT_EQ(brush != nullptr, c.kitBrush) << c.templateId;
        EXPECT_EQ(GetBkMode(canvas.dc()), c.kitBrush ? TRANSPARENT : OPAQUE) << c.templateId;
        if (brush != nullptr) {
            LOGBRUSH lb{};
            GetObject(brush, sizeof lb, &lb);
            EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
            // Closing any kit dialog deletes the brush.
            SendMessage(dialog, WM_CLOSE, 0, 0);
            // GetObject answers 0 for a handle that no longer exists, which is how the deletion is
            // seen. The dialog's window is still there after WM_CLOSE, and the repaint that
            // follows must find the face colour without this brush.
            EXPECT_EQ(GetObject(brush, sizeof lb, &lb), 0);
        }
        // The static's own area is the face colour whoever gives the brush.
        Repaint(ref);
        EXPECT_EQ(PixelOf(Control(ref, 140), 100, 2), GetSysColor(COLOR_BTNFACE)) << c.templateId;
        CloseDialogRecord(ref);
    }
}

HBRUSH g_paintHookBrush = nullptr;
int g_paintHookType = 0;
// Hands back whatever brush the test has put in g_paintHookBrush and notes the type it was asked
// with. A null brush is a valid answer and means the hook declines.
HBRUSH PaintColorHook(HWND, HDC, HWND, int type)
{
    g_paintHookType = type;
    return g_paintHookBrush;
}

TEST_F(DialogPaintTest, TheControlColourHookIsAskedFirst)
{
    // The hook is set while the dialog initialises, so it is also asked during the first paint.
    // g_paintHookBrush is still null then, and the statics fall to the kit.
    const WindowRef ref = OpenShown(304, [](WindowRef r) { GetDialogRecord(r)->controlColorHook = PaintColorHook; });
    HWND dialog = GetDialogWindow(ref);
    PaintCanvas canvas(10, 10, kPaintMarker);
    HBRUSH own = CreateSolidBrush(RGB(1, 2, 3));
    g_paintHookBrush = own;
    auto ask = [&] {
        return reinterpret_cast<HBRUSH>(DialogKitDialogProc(dialog, WM_CTLCOLORSTATIC,
                                                            reinterpret_cast<WPARAM>(canvas.dc()),
                                                            reinterpret_cast<LPARAM>(Control(ref, 140))));
    };
    EXPECT_EQ(ask(), own);
    EXPECT_EQ(g_paintHookType, 6);
    // A hook without a brush leaves the static to the kit.
    g_paintHookBrush = nullptr;
    HBRUSH kit = ask();
    EXPECT_NE(kit, nullptr);
    EXPECT_NE(kit, own);
    // Only the test's own brush is deleted here, since the other belongs to the kit. The hook has
    // already been told to return null, so it cannot give out the deleted handle when the dialog
    // paints again.
    DeleteObject(own);
}

// Binds two items and a paint hook, then reads the order of calls from g_paintOrder. Items come in
// the order they were bound and the hook follows them, so a hook can draw over items.
TEST_F(DialogPaintTest, UserItemsPaintInTheirRectanglesThenThePaintHook)
{
    const WindowRef ref = OpenShown(302, [](WindowRef r) {
        g_paintRef = r;
        BindUserItem(r, kPaintUserItem, nullptr, PaintFirstItem, nullptr, nullptr, nullptr, nullptr);
        BindUserItem(r, kPaintSecondUserItem, nullptr, PaintSecondItem, nullptr, nullptr, nullptr, nullptr);
        GetDialogRecord(r)->paintHook = PaintTestHook;
    });
    HWND dialog = GetDialogWindow(ref);
    // The first paint when the dialog came up.
    EXPECT_EQ(g_paintOrder, (std::vector<std::string>{"first", "second", "hook"}));
    ASSERT_EQ(g_paintedRects.size(), 2u);
    EXPECT_TRUE(g_paintedRects[0].Equals(ShortRect(20, 20, 70, 50)));
    EXPECT_TRUE(g_paintedRects[1].Equals(ShortRect(80, 20, 130, 50)));
    EXPECT_EQ(PixelOf(dialog, 20, 20), RGB(255, 0, 0));
    // Right and bottom are exclusive. The item (20,20)-(70,50) has its last pixel at (69,49), and
    // (70,49) already belongs to the gap before the second item, which starts at 80.
    EXPECT_EQ(PixelOf(dialog, 69, 49), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(dialog, 70, 49), GetSysColor(COLOR_BTNFACE));

    // Only items in the update area are painted; the hook always is.
    g_paintOrder.clear();
    g_paintedRects.clear();
    // Lies wholly inside the second item, (80,20)-(130,50), and clear of the first, so only
    // "second" may be called. The later rectangle at (300,150) touches neither item and leaves the
    // hook alone.
    RECT part{85, 25, 90, 30};
    InvalidateRect(dialog, &part, TRUE);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_paintOrder, (std::vector<std::string>{"second", "hook"}));
    g_paintOrder.clear();
    RECT elsewhere{300, 150, 310, 160};
    InvalidateRect(dialog, &elsewhere, TRUE);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_paintOrder, (std::vector<std::string>{"hook"}));
    EXPECT_EQ(GetDialogRecord(ref)->drawingContext, nullptr);
    // A window context taken for painting must have been given back, whether or not an item was
    // called.
    EXPECT_EQ(vl::platform::HeldWindowDCs(), 0);
}

TEST_F(DialogPaintTest, PicturesDrawTheGreyBoxAndTheirBitmaps)
{
    const WindowRef ref = OpenShown(302, [](WindowRef r) {
        // The third argument selects the kind of picture: the constant for the grey box, or the
        // number of a bitmap resource as in the next line.
        BindPictureItem(r, kPaintGreyBox, kPictureGreyBox, 0, nullptr);
        BindPictureItem(r, kPaintBitmapPicture, kPaintPictureBitmap, 0, nullptr);
    });
    HWND dialog = GetDialogWindow(ref);
    struct Case {
        int x, y;
        COLORREF expected;
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The points just past the edges matter as much as those inside. (60,80) must be face because
    // the box ends at 59, and (84,70) and (80,73) because the 4 x 3 bitmap covers columns 80 to 83
    // and rows 70 to 72; a stretched picture would fail there.
    const Case cases[] = {
        // The grey box (20,70)-(60,90): a black outline round the face colour.
        {20, 70, RGB(0, 0, 0)}, {59, 70, RGB(0, 0, 0)}, {20, 89, RGB(0, 0, 0)}, {59, 89, RGB(0, 0, 0)},
        {40, 80, face},         {21, 71, face},         {60, 80, face},
        // The bitmap at (80,70) in its own size, top row first.
        {80, 70, RGB(255, 0, 0)}, {83, 70, RGB(255, 255, 0)}, {81, 71, RGB(255, 0, 255)},
        {83, 72, RGB(160, 170, 180)}, {84, 70, face}, {80, 73, face},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelOf(dialog, c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(GetDialogRecord(ref)->drawingContext, nullptr);
}

TEST_F(DialogPaintTest, ShadowTextIsGreyWithBlackOnePixelRightAndDown)
{
    const WindowRef ref = OpenShown(302, [](WindowRef r) {
        BindStaticText(r, kPaintShadowText, "Shadow", kStaticTextShadow, 0);
        BindStaticText(r, 140, "Plain", 0, 0); // not a control here; never subclassed
    });
    HWND text = Control(ref, kPaintShadowText);
    ASSERT_NE(text, nullptr);

    // The same text drawn as the kit draws it, on the face colour.
    const int width = 160;
    const int height = 30;
    // The reference starts from the face colour because the control's text is drawn transparently
    // on that ground. Font, alignment and both colours below have to stay equal to the kit's, or
    // the comparison fails pixel by pixel.
    PaintCanvas expected(width, height, GetSysColor(COLOR_BTNFACE));
    LOGFONT lf{};
    lf.lfHeight = 24;
    lf.lfWeight = 900;
    lf.lfPitchAndFamily = FF_SWISS;
    std::strcpy(lf.lfFaceName, "Helv");
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(expected.dc(), font);
    SetBkMode(expected.dc(), TRANSPARENT);
    RECT area{0, 0, width, height};
    // Grey goes first and black second, one pixel right and down. Where the two overlap black
    // wins, so swapping the passes would change the picture even though both use the same text.
    SetTextColor(expected.dc(), RGB(96, 96, 96));
    DrawText(expected.dc(), "Shadow", -1, &area, DT_LEFT | DT_TOP);
    OffsetRect(&area, 1, 1);
    SetTextColor(expected.dc(), RGB(0, 0, 0));
    DrawText(expected.dc(), "Shadow", -1, &area, DT_LEFT | DT_TOP);
    SelectObject(expected.dc(), old);
    DeleteObject(font);

    // Compares all 160 x 30 pixels. The two counts guard against an empty success: if neither side
    // had drawn any text, no pixel would be wrong, but there would be no grey and no black either.
    auto compare = [&](const char* when) {
        int grey = 0;
        int black = 0;
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const COLORREF seen = PixelOf(text, x, y);
                grey += seen == RGB(96, 96, 96) ? 1 : 0;
                black += seen == RGB(0, 0, 0) ? 1 : 0;
                wrong += seen != expected.At(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << when;
        EXPECT_GT(grey, 0) << when;
        EXPECT_GT(black, 20) << when;
    };
    compare("first paint");

    // Painted on its own while another kit dialog is current (kept clear
    // of the first), on a ground cleared again.
    const WindowRef other = OpenShown(301);
    // The second dialog is moved away because a window lying over the text would clip it, and the
    // pixels read would not be the text's.
    SetWindowPos(GetDialogWindow(other), nullptr, 700, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ui_.PumpUntilIdle();
    HDC dc = GetDC(text);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    ReleaseDC(text, dc);
    // Makes the other dialog current, so the control can only paint rightly if it finds its own
    // dialog's data and does not rely on the current index. Invalidating with FALSE then keeps the
    // ground just filled, and UpdateWindow sends WM_PAINT at once.
    SetCurrentDialogIndex(static_cast<int16_t>(WindowRefIndex(other)));
    InvalidateRect(text, nullptr, FALSE);
    UpdateWindow(text);
    compare("painted with another dialog current");
}

// Records what reaches a bitmap button's own window procedure.
WNDPROC g_paintButtonProc = nullptr;
int g_paintButtonDrawItems = 0;
// Answers 77 for WM_DRAWITEM, a value easily told from the usual 0 and 1, so the test can see this
// answer come back through the dialog procedure. Other messages go on to the procedure it
// replaced, which must be stored first.
LRESULT PaintButtonRecorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DRAWITEM) {
        ++g_paintButtonDrawItems;
        return 77;
    }
    return CallWindowProc(g_paintButtonProc, hwnd, msg, wParam, lParam);
}

TEST_F(DialogPaintTest, BitmapButtonsSitAtTheBottomCentreRaisedOrPressed)
{
    // Starts as a value that is not null, so the check below proves that AttachButtonBitmap
    // returned null for IDOK, a button this dialog never bound.
    HGLOBAL unbound = reinterpret_cast<HGLOBAL>(1);
    const WindowRef ref = OpenShown(302, [&unbound](WindowRef r) {
        BindPushButton(r, kPaintBitmapButton, nullptr);
        BindPushButton(r, kPaintRefusedButton, nullptr);
        EXPECT_NE(AttachButtonBitmap(0, kPaintBitmapButton, kPaintPictureBitmap), nullptr);
        AttachButtonBitmap(0, kPaintRefusedButton, kPaintRefusedBitmap);
        unbound = AttachButtonBitmap(0, IDOK, kPaintPictureBitmap);
    });
    EXPECT_EQ(unbound, nullptr);
    HWND button = Control(ref, kPaintBitmapButton);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF black = RGB(0, 0, 0);
    struct Case {
        int x, y;
        COLORREF expected;
    };
    // The button is 60 x 50; the 4 x 3 picture's frame runs from (27,44) to
    // (33,49).
    const Case raised[] = {
        {28, 44, white},  {32, 44, white},  {27, 48, white},  {32, 46, shadow}, {30, 48, shadow},
        {33, 44, black},  {33, 49, black},  {27, 49, black},  {28, 45, RGB(255, 0, 0)},
        {31, 45, RGB(255, 255, 0)},         {30, 46, RGB(10, 20, 30)},          {31, 47, RGB(160, 170, 180)},
    };
    for (const Case& c : raised)
        EXPECT_EQ(PixelOf(button, c.x, c.y), c.expected) << "raised " << c.x << "," << c.y;

    // The button is held down until the MouseUp below, because the pressed look exists only in
    // between.
    ui_.MouseDown(button, 10, 10);
    ui_.PumpUntilIdle();
    // Pressed, the edges change places: black at the top and left, white at the right and bottom,
    // shadow just inside the top. The picture moves one pixel each way, so its first pixel goes
    // from (28,45) to (29,46) and its last from (31,47) to (32,48).
    const Case pressed[] = {
        {28, 44, black},  {27, 48, black},  {29, 45, shadow}, {32, 45, shadow}, {33, 44, white},
        {33, 49, white},  {27, 49, white},  {29, 46, RGB(255, 0, 0)},           {32, 46, RGB(255, 255, 0)},
        {32, 48, RGB(160, 170, 180)},
    };
    for (const Case& c : pressed)
        EXPECT_EQ(PixelOf(button, c.x, c.y), c.expected) << "pressed " << c.x << "," << c.y;
    ui_.MouseUp(button, 10, 10);
    ui_.PumpUntilIdle();

    // A bitmap the DIB reader refuses draws nothing at all.
    HWND refused = Control(ref, kPaintRefusedButton);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The steps are chosen to hit row 49 and columns 27, 30 and 33, where a frame like the one
    // above would leave black. An empty frame without a picture would thus be noticed.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 60; x += 3)
            EXPECT_EQ(PixelOf(refused, x, y), face) << x << "," << y;

    // Bitmap buttons measure 35 x 35; other buttons are not the kit's.
    HWND dialog = GetDialogWindow(ref);
    MEASUREITEMSTRUCT measure{ODT_BUTTON, static_cast<UINT>(kPaintBitmapButton), 0, 0, 0, 0};
    EXPECT_EQ(DialogKitDialogProc(dialog, WM_MEASUREITEM, kPaintBitmapButton, reinterpret_cast<LPARAM>(&measure)), 1);
    EXPECT_EQ(measure.itemWidth, kBitmapButtonSize);
    EXPECT_EQ(measure.itemHeight, kBitmapButtonSize);
    // The sizes start at 7 so that an untouched structure can be told from one filled with zero.
    MEASUREITEMSTRUCT plain{ODT_BUTTON, static_cast<UINT>(IDOK), 0, 7, 7, 0};
    EXPECT_EQ(DialogKitDialogProc(dialog, WM_MEASUREITEM, IDOK, reinterpret_cast<LPARAM>(&plain)), 0);
    EXPECT_EQ(plain.itemWidth, 7u);

    // Every drawing goes on to the control, whose answer is the result.
    g_paintButtonDrawItems = 0;
    g_paintButtonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintButtonRecorder)));
    HDC dc = GetDC(button);
    DRAWITEMSTRUCT draw{ODT_BUTTON, static_cast<UINT>(kPaintBitmapButton), 0, ODA_DRAWENTIRE, 0, button, dc,
                        RECT{0, 0, 60, 50}, 0};
    EXPECT_EQ(DialogKitDialogProc(dialog, WM_DRAWITEM, kPaintBitmapButton, reinterpret_cast<LPARAM>(&draw)), 77);
    ReleaseDC(button, dc);
    EXPECT_EQ(g_paintButtonDrawItems, 1);
    // The original procedure goes back before the dialog is closed, so the remaining messages no
    // longer pass through the recorder.
    SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_paintButtonProc));
}

// ---- The engine palette on an 8-bit screen ---------------------------------------------

HPALETTE g_paintEnginePalette = nullptr;
HDC g_paintSelectedInto = nullptr;
// Only the two entries the palette code needs are filled. One notes the context and answers 1, the
// value BeginDialogDrawing is later expected to pass on; the other reads the global at each call,
// so a test can change the palette without setting the table again.
const ImageWindowAccess kPaintPaletteAccess{
    nullptr,
    nullptr,
    nullptr,
    [](HDC dc) {
        g_paintSelectedInto = dc;
        return 1;
    },
    []() { return g_paintEnginePalette; },
    nullptr,
    nullptr,
};

// A palette of `count` colours no screen has by default.
HPALETTE PaintTestPalette(BYTE green, int count)
{
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    // Red and blue vary with the index and green marks the palette. With green 202, entry 0 is
    // (3,202,7) and entry 15 is (63,202,22), the two colours looked for below. Red must stay
    // within a byte, so count may be at most 64.
    for (int i = 0; i < count; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(3 + 4 * i), green, static_cast<BYTE>(7 + i), 0};
    return CreatePalette(lp);
}

// Whether the screen's system palette holds the colour.
bool PaintSystemPaletteHas(BYTE red, BYTE green, BYTE blue)
{
    PALETTEENTRY entries[256] = {};
    HDC screen = GetDC(nullptr);
    const UINT n = GetSystemPaletteEntries(screen, 0, 256, entries);
    ReleaseDC(nullptr, screen);
    for (UINT i = 0; i < n; ++i)
        if (entries[i].peRed == red && entries[i].peGreen == green && entries[i].peBlue == blue)
            return true;
    return false;
}

// Watches the screen's system palette, since the messages' answers alone do not show whether
// colours arrived. The 8-bit screen is asserted because no system palette would change without it.
TEST_F(DialogPaintTest, PaletteMessagesRealiseTheEnginePaletteOnAnEightBitScreen)
{
    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768, 8));
    const WindowRef ref = OpenShown(304);
    HWND dialog = GetDialogWindow(ref);
    // No engine palette yet.
    EXPECT_EQ(DialogKitDialogProc(dialog, WM_QUERYNEWPALETTE, 0, 0), 0);

    SetImageWindowAccess(&kPaintPaletteAccess);
    const HPALETTE first = PaintTestPalette(202, 16);
    g_paintEnginePalette = first;
    EXPECT_FALSE(PaintSystemPaletteHas(3, 202, 7));
    EXPECT_EQ(DialogKitDialogProc(dialog, WM_QUERYNEWPALETTE, 0, 0), 1);
    EXPECT_TRUE(PaintSystemPaletteHas(3, 202, 7));
    EXPECT_TRUE(PaintSystemPaletteHas(63, 202, 22));
    // Realised already: nothing changes the second time.
    EXPECT_EQ(DialogKitDialogProc(dialog, WM_QUERYNEWPALETTE, 0, 0), 0);

    // A change the dialog caused itself is not followed; anyone else's is.
    HPALETTE second = PaintTestPalette(203, 16);
    g_paintEnginePalette = second;
    // wParam names the window that changed the palette. Answering one's own change by realising
    // again could go round without end, so the colours of the second palette must not appear yet.
    // For the owner's change they do, although the answer is 0 both times.
    EXPECT_EQ(DialogKitDialogProc(dialog, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(dialog), 0), 0);
    EXPECT_FALSE(PaintSystemPaletteHas(3, 203, 7));
    EXPECT_EQ(DialogKitDialogProc(dialog, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(owner_), 0), 0);
    EXPECT_TRUE(PaintSystemPaletteHas(3, 203, 7));

    // The drawing bracket realises it through the imaging layer and answers
    // what that said.
    g_paintSelectedInto = nullptr;
    EXPECT_EQ(BeginDialogDrawing(ref), 1);
    EXPECT_EQ(g_paintSelectedInto, GetDialogRecord(ref)->drawingContext);
    EndDialogDrawing(ref);

    // The access table is taken away and the dialog closed before the palettes are deleted, so
    // nothing can still ask for a deleted handle.
    SetImageWindowAccess(nullptr);
    CloseDialogRecord(ref);
    DeleteObject(first);
    DeleteObject(second);
    g_paintEnginePalette = nullptr;
}

// ---- Floating palettes ------------------------------------------------------------

TEST_F(DialogPaintTest, FloatingPalettesOpenAsToolWindowsThreePixelsShorter)
{
    const WindowRef palette = OpenShown(232);
    const WindowRef plain = OpenShown(303);
    const WindowRef captionless = OpenShown(217);
    HWND small = GetDialogWindow(palette);
    HWND normal = GetDialogWindow(plain);
    const auto exStyle = [](HWND w) { return static_cast<DWORD>(GetWindowLong(w, GWL_EXSTYLE)); };
    // Both bits are compared through one mask, so the check fails if either is missing. The
    // dialogs without the floating look are tested for the tool window bit only.
    EXPECT_EQ(exStyle(small) & (WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE), WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE);
    EXPECT_EQ(exStyle(normal) & WS_EX_TOOLWINDOW, 0u);
    EXPECT_EQ(exStyle(GetDialogWindow(captionless)) & WS_EX_TOOLWINDOW, 0u);

    RECT smallRect{};
    RECT normalRect{};
    GetWindowRect(small, &smallRect);
    GetWindowRect(normal, &normalRect);
    EXPECT_EQ(smallRect.right - smallRect.left, normalRect.right - normalRect.left);
    // The widths are equal, so the whole difference in height has to come from the captions. Equal
    // client heights below confirm that the controls keep the room they were designed for.
    EXPECT_EQ((normalRect.bottom - normalRect.top) - (smallRect.bottom - smallRect.top),
              GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYSMCAPTION));
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYSMCAPTION), 3);
    // The client area is the one designed.
    RECT smallClient{};
    RECT normalClient{};
    GetClientRect(small, &smallClient);
    GetClientRect(normal, &normalClient);
    EXPECT_EQ(smallClient.bottom, normalClient.bottom);
    EXPECT_TRUE(IsSmallCaptionWindow(small));
    EXPECT_FALSE(IsSmallCaptionWindow(normal));
    // The record keeps the shorter placement.
    ShortRect placement;
    GetDialogRect(palette, &placement);
    EXPECT_EQ(placement.bottom - placement.top, smallRect.bottom - smallRect.top);
}

std::vector<std::pair<UINT, WPARAM>> g_paintOwnerKeys;
// Notes the key messages and still passes them to DefWindowProc, so the window otherwise behaves
// as an ordinary one.
LRESULT PaintKeyOwner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR)
        g_paintOwnerKeys.emplace_back(msg, wParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(DialogPaintTest, KeysTypedInAFloatingPaletteReachTheMainWindow)
{
    g_paintOwnerKeys.clear();
    HWND main = vl::test::MakeOwnerWindow("Main", 0, 0, 500, 400, PaintKeyOwner);
    SetEngineOwnerWindow(main);
    const WindowRef palette = OpenShown(232);
    const WindowRef plain = OpenShown(303);

    HWND paletteEdit = Control(palette, 110);
    SetFocus(paletteEdit);
    ui_.Type("k");
    ui_.PumpUntilIdle();
    // The key messages carry the virtual key code 'K' while WM_CHAR carries the typed letter 'k'.
    // All three must arrive, and in this order, so the release has to follow the press to the main
    // window too.
    EXPECT_EQ(g_paintOwnerKeys, (std::vector<std::pair<UINT, WPARAM>>{
                                    {WM_KEYDOWN, 'K'}, {WM_CHAR, 'k'}, {WM_KEYUP, 'K'}}));
    EXPECT_EQ(GetFocus(), main);
    EXPECT_EQ(ControlText(palette, 110), "");

    // An ordinary kit dialog keeps its keys.
    g_paintOwnerKeys.clear();
    SetFocus(Control(plain, 110));
    ui_.Type("k");
    ui_.PumpUntilIdle();
    EXPECT_TRUE(g_paintOwnerKeys.empty());
    EXPECT_EQ(ControlText(plain, 110), "k");

    // Shutting the kit down takes the hook away.
    ShutdownDialogKit();
    // The palette window outlives the shutdown, and the same edit now keeps the letter. That shows
    // the redirection came from the kit and not from the window's style.
    SetFocus(paletteEdit);
    ui_.Type("m");
    ui_.PumpUntilIdle();
    EXPECT_TRUE(g_paintOwnerKeys.empty());
    EXPECT_EQ(ControlText(palette, 110), "m");
}

} // namespace
