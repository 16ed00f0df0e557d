/*
 * Turns a WindowRef into a device context for each call and draws on it with GDI.
 * BeginDialogDrawing puts a window's context into the dialog's record, GetDrawDC finds it there,
 * and EndDialogDrawing takes it out; the off-screen record holds a memory context in the same
 * place. Inside a bracket the pen, brush, position and draw mode therefore carry over from one
 * call to the next. The default image window instead gets a context that DrawContext takes and
 * gives back within the call. The font calls share one description and one live font for the whole
 * process, so font work in one context has to end before it starts in another.
 */
#include "services/DrawingWrappers.h"

#include <cstring>

#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiText.h"
#include "services/DibResources.h"
#include "services/DialogItems.h"
#include "services/ImageWindowAccess.h"
#include "services/SystemEnvironment.h"

namespace {

// The off-screen record's work block.
constexpr size_t kOffscreenWorkBytes = 64 * 1024;

bool IsDialogKind(uint16_t kind) { return kind == kRefKindDialog || kind == kRefKindDialogAlias; }

// Both dialog kinds reach the record here, whereas GetDrawDC hands a context to kRefKindDialog
// alone.
DialogRecord* DialogOf(WindowRef ref) { return IsDialogKind(WindowRefKind(ref)) ? GetDialogRecord(ref) : nullptr; }

COLORREF ToColorRef(const RgbColor& color) { return RGB(color.red, color.green, color.blue); }

// A reference's drawing context for the length of one wrapper call.
class DrawContext {
public:
    explicit DrawContext(WindowRef ref) : ref_(ref), dc_(GetDrawDC(ref)) {}
    ~DrawContext()
    {
        // For a dialog this gives nothing back: its context belongs to the bracket and has to
        // outlive the single call.
        if (dc_ != nullptr)
            ReleaseDrawDC(ref_, dc_);
    }
    // A copy would release the same image window context twice.
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    WindowRef ref_;
    HDC dc_;
};

// The process-wide font description of the three font calls, the kit's
// font made from it, and the font that the kit's font replaced in the
// context (put back by EndDialogDrawing).
struct DialogFontState {
    LOGFONT description{};
    HFONT font = nullptr;
    HGDIOBJ kept = nullptr;
};
DialogFontState g_font;

void DescribeDefaultFont()
{
    // SelectDialogFont does not set this flag, but it writes the same height and weight, so a
    // first size or style call after it loses nothing of the chosen face.
    static bool described = false;
    if (described)
        return;
    described = true;
    g_font.description.lfHeight = 12;
    g_font.description.lfWeight = FW_NORMAL;
}

// Replaces the kit's font in the context by a new one made from the
// description. The font the first kit font replaced stays the one kept.
void SelectKitFont(HDC dc)
{
    // The kept font goes back first, because a font should not be deleted while a context has it
    // selected. It also means that the SelectObject below returns the original font again and not
    // the kit's last one. If the new font cannot be made, the context is left with that original.
    if (g_font.font != nullptr) {
        SelectObject(dc, g_font.kept);
        DeleteObject(g_font.font);
        g_font.font = nullptr;
    }
    HFONT font = CreateFontIndirect(&g_font.description);
    if (font == nullptr)
        return;
    g_font.kept = SelectObject(dc, font);
    g_font.font = font;
}

struct OffscreenDrawing {
    WindowRef ref = kNoWindowRef;
    HGLOBAL work = nullptr;
    int16_t word = 0;
    HDC dc = nullptr;
};
OffscreenDrawing g_offscreen;

// Bitmap 150 of the library it was loaded from.
struct BackgroundBitmap {
    HINSTANCE instance = nullptr;
    HGLOBAL bitmap = nullptr;
};
BackgroundBitmap g_background;

void PenRectangle(HDC dc, int left, int top, int right, int bottom) { Rectangle(dc, left, top, right, bottom); }

} // namespace

// ---- The drawing bracket ------------------------------------------------------

int BeginDialogDrawing(WindowRef ref)
{
    DialogRecord* record = DialogOf(ref);
    // A record that is gone, or has no window yet, has nothing to draw on.
    if (record == nullptr || record->window == nullptr)
        return 0;
    HDC dc = GetDC(record->window);
    if (dc == nullptr)
        return 0;
    // From here on GetDrawDC answers with this context, so the wrappers start to draw.
    record->drawingContext = dc;
    return SelectEngineScreenPalette(dc);
}

void EndDialogDrawing(WindowRef ref)
{
    DialogRecord* record = DialogOf(ref);
    if (record == nullptr || record->drawingContext == nullptr)
        return;
    // The font has to leave the context while the context is still held; after ReleaseDC it could
    // no longer be swapped out.
    RestoreDialogFont(record->drawingContext);
    // The off-screen record keeps its memory context until it is closed.
    if (record->window == nullptr)
        return;
    ReleaseDC(record->window, record->drawingContext);
    record->drawingContext = nullptr;
}

HDC GetDrawDC(WindowRef ref)
{
    const uint16_t kind = WindowRefKind(ref);
    if (kind == kRefKindDialog) {
        const DialogRecord* record = GetDialogRecord(ref);
        return record != nullptr ? record->drawingContext : nullptr;
    }
    if (kind == kRefKindDefaultImageWindow)
        return GetDC(GetImageWindowHandle(GetDefaultImageWindowRecord()));
    return nullptr;
}

void ReleaseDrawDC(WindowRef ref, HDC dc)
{
    // Dialog contexts are left alone, since EndDialogDrawing or CloseOffscreenDrawing ends them.
    if (dc != nullptr && WindowRefKind(ref) == kRefKindDefaultImageWindow)
        ReleaseDC(GetImageWindowHandle(GetDefaultImageWindowRecord()), dc);
}

// ---- Shapes, pens and brushes ---------------------------------------------------

void FrameColorRect(WindowRef ref, const ShortRect& rect, const RgbColor& color, int16_t penWidth)
{
    DrawContext dc(ref);
    if (!dc)
        return;
    HPEN pen = CreatePen(PS_SOLID, penWidth, ToColorRef(color));
    HGDIOBJ oldPen = SelectObject(dc.get(), pen);
    HGDIOBJ oldBrush = SelectObject(dc.get(), GetStockObject(HOLLOW_BRUSH));
    // Rectangle leaves out its right and bottom edges, so one is added to each. With a one-pixel
    // pen, (10, 10, 60, 30) outlines columns 10 to 60 and rows 10 to 30.
    Rectangle(dc.get(), rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    // The pen must be out of the context before it is deleted; the hollow brush is a stock object
    // and needs no deletion.
    SelectObject(dc.get(), oldBrush);
    SelectObject(dc.get(), oldPen);
    DeleteObject(pen);
}

namespace {

void FillColorRectOn(HDC dc, const ShortRect& rect, const RgbColor& color)
{
    HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(color));
    HBRUSH brush = CreateSolidBrush(ToColorRef(color));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Pen and brush have the same colour, so border and inside merge: (10, 10, 60, 30) fills
    // columns 10 to 59 and rows 10 to 29.
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void FrameWithStockBrush(WindowRef ref, const RECT& rect, int stock)
{
    DrawContext dc(ref);
    if (dc)
        FrameRect(dc.get(), &rect, static_cast<HBRUSH>(GetStockObject(stock)));
}

// A one-pixel line of a solid colour from (x1, y1) up to (x2, y2), end
// excluded, drawn as a fill so that no pen of the context is touched.
void FillLine(HDC dc, int x1, int y1, int x2, int y2, HBRUSH brush)
{
    // Equal y values make a row, anything else a column. From (0, 0) to (9, 0) gives the rectangle
    // (0, 0, 9, 1), nine pixels; a line of no length or one running backwards is dropped by the
    // test below.
    RECT r{x1, y1, x2, y2};
    if (y1 == y2)
        r.bottom = y1 + 1;
    else
        r.right = x1 + 1;
    if (r.right > r.left && r.bottom > r.top)
        FillRect(dc, &r, brush);
}

} // namespace

void FillColorRect(WindowRef ref, const ShortRect& rect, const RgbColor& color)
{
    DrawContext dc(ref);
    if (dc)
        FillColorRectOn(dc.get(), rect, color);
}

void FillColorRectInWindow(HWND window, const ShortRect& rect, const RgbColor& color)
{
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return;
    // The context comes straight from the window, so this works without a drawing bracket.
    FillColorRectOn(dc, rect, color);
    ReleaseDC(window, dc);
}

void FrameRectBlack(WindowRef ref, const RECT& rect) { FrameWithStockBrush(ref, rect, BLACK_BRUSH); }

void FrameRectWhite(WindowRef ref, const RECT& rect) { FrameWithStockBrush(ref, rect, WHITE_BRUSH); }

void Draw3DFrame(WindowRef ref, const ShortRect& rect, int32_t sunken)
{
    DrawContext dc(ref);
    if (!dc)
        return;
    // The system's bevel colours where the platform is known to have them.
    const int platform = GetWindowsPlatform();
    const bool system = platform == 1 || platform == 2;
    const COLORREF light = system ? GetSysColor(COLOR_BTNHIGHLIGHT) : RGB(255, 255, 255);
    const COLORREF dark = system ? GetSysColor(COLOR_BTNSHADOW) : RGB(128, 128, 128);
    HBRUSH topLeft = CreateSolidBrush(sunken != 0 ? dark : light);
    HBRUSH bottomRight = CreateSolidBrush(sunken != 0 ? light : dark);
    const int l = rect.left;
    const int t = rect.top;
    const int r = rect.right;
    const int b = rect.bottom;
    // Two rows and columns each, meeting on the diagonals of the corners.
    for (int i = 0; i < 2; ++i) {
        // For the rectangle (0, 0, 10, 10) the top rows cover columns 0 to 8 and 0 to 7, and the
        // right columns 9 and 8 start at rows 1 and 2. The diagonal pixels (9, 0) and (8, 1)
        // belong to neither side and keep what was there, as do (0, 9) and (1, 8) at the lower
        // left.
        FillLine(dc.get(), l, t + i, r - 1 - i, t + i, topLeft);
        FillLine(dc.get(), l + i, t, l + i, b - 1 - i, topLeft);
        FillLine(dc.get(), l + 1 + i, b - 1 - i, r, b - 1 - i, bottomRight);
        FillLine(dc.get(), r - 1 - i, t + 1 + i, r - 1 - i, b, bottomRight);
    }
    DeleteObject(topLeft);
    DeleteObject(bottomRight);
}

void DrawPenRectangle(WindowRef ref, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    DrawContext dc(ref);
    if (dc)
        PenRectangle(dc.get(), left, top, right, bottom);
}

void DrawPenEllipse(WindowRef ref, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    DrawContext dc(ref);
    if (dc)
        Ellipse(dc.get(), left, top, right, bottom);
}

void DrawFocusFrame(WindowRef ref, const RECT& rect)
{
    DrawContext dc(ref);
    if (dc)
        DrawFocusRect(dc.get(), &rect);
}

void EraseRectToFaceColor(HDC dc, int left, int top, int right, int bottom)
{
    if (dc == nullptr)
        return;
    // The system's face colour where the platform is known to have one.
    const int platform = GetWindowsPlatform();
    HBRUSH brush = platform == 1 || platform == 2 ? CreateSolidBrush(GetSysColor(COLOR_BTNFACE)) : nullptr;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, brush != nullptr ? brush : GetStockObject(LTGRAY_BRUSH));
    // With the null pen GDI draws the rectangle one pixel smaller each way: (0, 0, 10, 10) fills
    // columns and rows 0 to 8.
    Rectangle(dc, left, top, right, bottom);
    // Selecting the stock brush frees the system-coloured one for deletion. The caller's pen is
    // put back, but its brush is not.
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(dc, oldPen);
    if (brush != nullptr)
        DeleteObject(brush);
}

void EraseToFaceColor(WindowRef ref, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    DrawContext dc(ref);
    if (dc)
        EraseRectToFaceColor(dc.get(), left, top, right, bottom);
}

void MovePenTo(WindowRef ref, int16_t x, int16_t y)
{
    DrawContext dc(ref);
    // The position is kept in the context, so inside a bracket the next line call starts here.
    if (dc)
        MoveToEx(dc.get(), x, y, nullptr);
}

void DrawLineToPoint(WindowRef ref, int16_t x, int16_t y)
{
    DrawContext dc(ref);
    if (dc)
        LineTo(dc.get(), x, y);
}

void DrawColorLineTo(WindowRef ref, int16_t x, int16_t y, const RgbColor& color)
{
    DrawContext dc(ref);
    if (!dc)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(color));
    HGDIOBJ oldPen = SelectObject(dc.get(), pen);
    HGDIOBJ oldBrush = SelectObject(dc.get(), GetStockObject(HOLLOW_BRUSH));
    // The line starts at the current position and moves it to (x, y), so successive calls join
    // into one path.
    LineTo(dc.get(), x, y);
    SelectObject(dc.get(), oldBrush);
    SelectObject(dc.get(), oldPen);
    DeleteObject(pen);
}

void SetDrawMode(WindowRef ref, int16_t mode)
{
    DrawContext dc(ref);
    if (dc)
        SetROP2(dc.get(), mode == kDrawModeInvert ? R2_NOT : R2_COPYPEN);
}

void SelectStockPen(WindowRef ref, int16_t code)
{
    static const int pens[] = {NULL_PEN, BLACK_PEN, WHITE_PEN};
    DrawContext dc(ref);
    // The range test guards the table index; the object then stays selected for the later calls of
    // the bracket.
    if (dc && code >= 0 && code < 3)
        SelectObject(dc.get(), GetStockObject(pens[code]));
}

void SelectStockBrush(WindowRef ref, int16_t code)
{
    static const int brushes[] = {HOLLOW_BRUSH, BLACK_BRUSH, WHITE_BRUSH, LTGRAY_BRUSH};
    DrawContext dc(ref);
    if (dc && code >= 0 && code < 4)
        SelectObject(dc.get(), GetStockObject(brushes[code]));
}

void SetBackgroundMode(WindowRef ref, int16_t code)
{
    DrawContext dc(ref);
    if (!dc)
        return;
    if (code == kBackgroundTransparent)
        SetBkMode(dc.get(), TRANSPARENT);
    else if (code == kBackgroundOpaque)
        SetBkMode(dc.get(), OPAQUE);
}

HRGN SelectClipRect(WindowRef ref, const RECT& rect)
{
    DrawContext dc(ref);
    if (!dc)
        return nullptr;
    HRGN region = CreateRectRgnIndirect(&rect);
    // GDI clips with a copy of the region, so the caller may delete the returned handle at once
    // and the clipping stays.
    SelectClipRgn(dc.get(), region);
    return region;
}

HGDIOBJ SelectDrawObject(WindowRef ref, HGDIOBJ object)
{
    DrawContext dc(ref);
    // Answers the object that was selected before, which the caller needs in order to put it back.
    return dc ? SelectObject(dc.get(), object) : nullptr;
}

void DeleteGdiObject(HGDIOBJ object) { DeleteObject(object); }

void ScrollDialogArea(WindowRef ref, const RECT& rect, int16_t dx, int16_t dy, int32_t update)
{
    const DialogRecord* record = DialogOf(ref);
    HWND window = record != nullptr ? record->window : nullptr;
    if (window == nullptr)
        return;
    // The same rectangle limits and clips the scroll, so nothing outside it moves. ScrollWindow
    // marks the uncovered strip for painting; UpdateWindow has it painted now, while ValidateRect
    // cancels that and leaves the strip to the caller.
    ScrollWindow(window, dx, dy, &rect, &rect);
    if (update != 0)
        UpdateWindow(window);
    else
        ValidateRect(window, &rect);
}

// ---- Fonts ------------------------------------------------------------------

void SelectDialogFont(WindowRef ref, int16_t code)
{
    struct Face {
        int16_t code;
        const char* name;
        BYTE pitchAndFamily;
    };
    static const Face faces[] = {
        {kDialogFontSerif, "Tms Rmn", 0x12},  {kDialogFontSans, "MS Sans Serif", 0x22},
        {kDialogFontFixed, "Courier", 0x31},  {kDialogFontScript, "Script", 0x40},
        {kDialogFontSymbol, "Symbol", 0x50},  {kDialogFontTrueType, "Arial", 0x12},
    };
    LOGFONT& d = g_font.description;
    // Clearing everything also drops an earlier size, bold or italic, so SetDialogFontSize and
    // SetDialogFontStyle have to follow this call.
    std::memset(&d, 0, sizeof d);
    d.lfHeight = 12;
    d.lfWeight = FW_NORMAL;
    d.lfOutPrecision = OUT_STROKE_PRECIS;
    d.lfClipPrecision = CLIP_STROKE_PRECIS;
    d.lfQuality = PROOF_QUALITY;
    const char* name = "System";
    for (const Face& face : faces) {
        if (face.code == code) {
            name = face.name;
            d.lfPitchAndFamily = face.pitchAndFamily;
        }
    }
    // The last byte stays zero from the memset, so the name is terminated even at full length.
    std::strncpy(d.lfFaceName, name, LF_FACESIZE - 1);
    if (code == kDialogFontScript)
        d.lfCharSet = OEM_CHARSET;
    if (code == kDialogFontTrueType) {
        d.lfOutPrecision = OUT_TT_PRECIS;
        d.lfClipPrecision = 0x20;
    }
    // Without a context the description is still updated, and the next font call that has one uses
    // it.
    DrawContext dc(ref);
    if (dc)
        SelectKitFont(dc.get());
}

void SetDialogFontSize(WindowRef ref, int16_t size)
{
    DescribeDefaultFont();
    // A negative height asks for the character height without internal leading, a positive one for
    // the whole cell. Size 10 becomes -10, while the default 12 is a cell height.
    g_font.description.lfHeight = -size;
    DrawContext dc(ref);
    if (dc)
        SelectKitFont(dc.get());
}

void SetDialogFontStyle(WindowRef ref, int16_t flags)
{
    DescribeDefaultFont();
    // Both styles are set on every call: 3 gives bold italic, 1 ends an earlier italic, and 0
    // returns to plain.
    g_font.description.lfWeight = (flags & 1) != 0 ? FW_BOLD : FW_NORMAL;
    g_font.description.lfItalic = (flags & 2) != 0 ? 1 : 0;
    DrawContext dc(ref);
    if (dc)
        SelectKitFont(dc.get());
}

void RestoreDialogFont(HDC dc)
{
    if (g_font.font == nullptr)
        return;
    if (dc != nullptr)
        SelectObject(dc, g_font.kept);
    DeleteObject(g_font.font);
    g_font.font = nullptr;
    // With both handles cleared, a second call does nothing until a font call makes a new font.
    g_font.kept = nullptr;
}

// ---- Pictures ------------------------------------------------------------------

void DrawPictureItem(WindowRef ref, int16_t bitmapId, const ShortRect& rect)
{
    DrawContext dc(ref);
    if (!dc)
        return;
    if (bitmapId == kPictureGreyBox) {
        // An inverting mode left by SetDrawMode would spoil the box, so copying is set first and
        // remains set.
        SetROP2(dc.get(), R2_COPYPEN);
        SelectObject(dc.get(), GetStockObject(WHITE_BRUSH));
        EraseRectToFaceColor(dc.get(), rect.left, rect.top, rect.right, rect.bottom);
        // EraseRectToFaceColor leaves the light grey brush selected, so this call fills the inside
        // with it as well as drawing the outline with the current pen.
        PenRectangle(dc.get(), rect.left, rect.top, rect.right, rect.bottom);
        return;
    }
    HGLOBAL bitmap = LoadBitmapResource(bitmapId);
    DibLayout dib;
    if (bitmap == nullptr || !GetLoadedDib(bitmap, &dib))
        return;
    DrawDibResource(dc.get(), bitmap, rect.left, rect.top, dib.width, dib.height, 0, 0);
}

int32_t PaintWindowBackgroundBitmap(HWND window, HDC dc)
{
    HINSTANCE library = GetBitmapResourceInstance();
    // The handle is reused until the resource library changes. A failed load leaves it null, so
    // the next paint tries again.
    if (g_background.bitmap == nullptr || g_background.instance != library) {
        g_background.instance = library;
        g_background.bitmap = LoadBitmapResource(kWindowBackgroundBitmap);
    }
    DibLayout dib;
    if (g_background.bitmap == nullptr || !GetLoadedDib(g_background.bitmap, &dib))
        return 0;
    RECT area{};
    GetWindowRect(window, &area);
    // The screen rectangle serves only for its size, frame included: a window from (100, 50) to
    // (500, 350) gets the picture stretched to 400 x 300 from the context's origin.
    StretchDIBits(dc, 0, 0, area.right - area.left, area.bottom - area.top, 0, 0, dib.width, dib.height, dib.pixels,
                  reinterpret_cast<const BITMAPINFO*>(dib.header), DIB_RGB_COLORS, SRCCOPY);
    return 1;
}

// ---- The off-screen drawing record ------------------------------------------------

WindowRef OpenOffscreenDrawing(int16_t word)
{
    if (g_offscreen.ref != kNoWindowRef)
        return kNoWindowRef;
    HGLOBAL work = GlobalAlloc(GMEM_MOVEABLE, kOffscreenWorkBytes);
    if (work == nullptr)
        return kNoWindowRef;
    // Each failure from here on undoes the steps before it, so nothing stays allocated and the
    // global state is untouched.
    const WindowRef ref = OpenDialogRecord(0, kOffscreenDrawingTemplate, nullptr);
    if (ref == kNoWindowRef) {
        GlobalFree(work);
        return kNoWindowRef;
    }
    // A new memory context holds only a one-pixel monochrome bitmap. Measuring text works as it
    // is, but drawing shows only after a bitmap has been selected into it.
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        CloseDialogRecord(ref);
        GlobalFree(work);
        return kNoWindowRef;
    }
    GetDialogRecord(ref)->drawingContext = dc;
    g_offscreen = OffscreenDrawing{ref, work, word, dc};
    return ref;
}

void CloseOffscreenDrawing(WindowRef ref)
{
    // Only the index is compared, so a reference of another kind with the same index closes the
    // record too.
    if (g_offscreen.ref == kNoWindowRef || WindowRefIndex(ref) != WindowRefIndex(g_offscreen.ref))
        return;
    // The order matters: the kit's font leaves the context before the context is deleted, and the
    // record forgets the context before it is closed.
    RestoreDialogFont(g_offscreen.dc);
    GlobalFree(g_offscreen.work);
    if (DialogRecord* record = GetDialogRecord(g_offscreen.ref))
        record->drawingContext = nullptr;
    DeleteDC(g_offscreen.dc);
    CloseDialogRecord(g_offscreen.ref);
    // Resetting the reference to kNoWindowRef is what lets OpenOffscreenDrawing succeed again.
    g_offscreen = OffscreenDrawing{};
}

WindowRef GetOffscreenDrawingRef() { return g_offscreen.ref; }
