/*
 * Paints temporary shapes on image windows through GDI. A drawing function opens a FeedbackDc on
 * the record, returns without drawing if that yields no context, then picks the raster operation,
 * pen and brush and issues the shape; the helper's destructor undoes the selections. Two pieces of
 * state outlive a call and are shared by all windows: the pen set by SetFeedbackPen, read by
 * DrawFeedbackLine, and the ants' phase. Marching-ants marquees advance that phase, while dotted
 * lines only read it.
 */
#include "services/FeedbackDrawing.h"

#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiBitmap.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiDraw.h"
#include "platform/win/gdi/GdiObjects.h"
#include "services/ImageWindowAccess.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLightGrey = RGB(192, 192, 192);

int16_t g_penStyle = 0;
int16_t g_penWidth = 0;
uint16_t g_phase = kMarchingAntsStart;

// The drawing context of one call: the record's own, or one taken from its
// window and given back when the call ends. Pens and brushes selected
// through it are put back and deleted at the end, so the record's context
// never keeps an object of ours.
class FeedbackDc {
public:
    explicit FeedbackDc(const ImageWindowRecord* record)
    {
        dc_ = GetImageWindowDc(record);
        if (dc_ == nullptr) {
            // window_ is set only when the record has no context of its own, so a non-null window_
            // later tells the destructor that the context must be released.
            window_ = GetImageWindowHandle(record);
            if (window_ != nullptr)
                dc_ = GetDC(window_);
        }
    }
    ~FeedbackDc()
    {
        // The old objects go back first, because GDI does not delete a pen or brush properly while
        // it is selected in a context. The release comes last, since the selections still need the
        // context.
        if (dc_ != nullptr) {
            if (oldPen_ != nullptr)
                SelectObject(dc_, oldPen_);
            if (oldBrush_ != nullptr)
                SelectObject(dc_, oldBrush_);
        }
        if (madePen_ != nullptr)
            DeleteObject(madePen_);
        if (madeBrush_ != nullptr)
            DeleteObject(madeBrush_);
        if (window_ != nullptr && dc_ != nullptr)
            ReleaseDC(window_, dc_);
    }
    FeedbackDc(const FeedbackDc&) = delete;
    FeedbackDc& operator=(const FeedbackDc&) = delete;

    explicit operator bool() const { return dc_ != nullptr; }
    HDC dc() const { return dc_; }

    // A pen of ours (deleted at the end) or a stock one.
    void UsePen(HPEN pen, bool made)
    {
        HGDIOBJ old = SelectObject(dc_, pen);
        // Only the first replaced pen is kept, as that is the one the context arrived with; a
        // second UsePen call gets back a pen chosen here, which must not be restored.
        if (oldPen_ == nullptr)
            oldPen_ = old;
        if (made) {
            // The earlier made pen has just been deselected by the SelectObject above, so it can
            // be deleted now instead of leaking when madePen_ is overwritten.
            if (madePen_ != nullptr)
                DeleteObject(madePen_);
            madePen_ = pen;
        }
    }
    void UseBrush(HBRUSH brush, bool made)
    {
        HGDIOBJ old = SelectObject(dc_, brush);
        if (oldBrush_ == nullptr)
            oldBrush_ = old;
        if (made) {
            if (madeBrush_ != nullptr)
                DeleteObject(madeBrush_);
            madeBrush_ = brush;
        }
    }
    void UseSolidPen(int width, COLORREF colour) { UsePen(CreatePen(PS_SOLID, width, colour), true); }
    void UseNoPen() { UsePen(static_cast<HPEN>(GetStockObject(NULL_PEN)), false); }
    void UseStockBrush(int index) { UseBrush(static_cast<HBRUSH>(GetStockObject(index)), false); }

private:
    HDC dc_ = nullptr;
    HWND window_ = nullptr;
    HGDIOBJ oldPen_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr;
    HPEN madePen_ = nullptr;
    HBRUSH madeBrush_ = nullptr;
};

// R2_NOT inverts what is on the screen and ignores the pen or brush colour, which is why the same
// figure drawn again restores the pixels.
int InvertOr(int flags, int otherwise) { return (flags & kFeedbackInvert) != 0 ? R2_NOT : otherwise; }

// Rounded rectangles and ellipses share their set-up.
void PrepareOutline(FeedbackDc& f, int16_t flags, int16_t width)
{
    // The raster operation governs the interior as well as the outline: with both the invert and
    // fill-black flags, the black brush makes the interior invert too.
    SetROP2(f.dc(), InvertOr(flags, R2_BLACK));
    f.UseStockBrush((flags & kFeedbackFillBlack) != 0 ? BLACK_BRUSH : NULL_BRUSH);
    f.UseSolidPen(width, kBlack);
}

void PrepareShade(FeedbackDc& f, int16_t flags, int16_t shade)
{
    // R2_COPYPEN is needed for the shades, because R2_BLACK would turn white and grey black. Each
    // shade's pen matches its brush, so the figure has no contrasting edge.
    SetROP2(f.dc(), InvertOr(flags, R2_COPYPEN));
    switch (shade) {
    case kShadeBlack:
        f.UseStockBrush(BLACK_BRUSH);
        f.UseSolidPen(1, kBlack);
        break;
    case kShadeWhite:
        f.UseStockBrush(WHITE_BRUSH);
        f.UseSolidPen(1, kWhite);
        break;
    case kShadeLightGrey:
        f.UseStockBrush(LTGRAY_BRUSH);
        f.UseSolidPen(1, kLightGrey);
        break;
    default:
        f.UseStockBrush(NULL_BRUSH);
        f.UseSolidPen(1, kBlack);
        break;
    }
}

// The shift is done in int and the cast drops the bits above the low byte: 0x0F gives 0x07 | 0x780
// = 0x787, cut to 0x87.
uint8_t RotateRight(uint8_t b) { return static_cast<uint8_t>((b >> 1) | (b << 7)); }

// Carries the context and the unpacked pattern through LineDDA's single LPARAM; set is indexed by
// row, then by column from the left.
struct DottedLine {
    HDC dc;
    bool set[8][8];
};

void DrawDottedPixel(int x, int y, LPARAM data)
{
    auto* line = reinterpret_cast<DottedLine*>(data);
    // The pattern is anchored to the window; & 7 keeps points left of or
    // above the origin on the same grid.
    const bool white = line->set[y & 7][x & 7];
    SetPixel(line->dc, x, y, white ? kWhite : kBlack);
}

} // namespace

// The setting stays in force for later lines until it is changed; a width other than 0 overrides
// the width passed to DrawFeedbackLine.
void SetFeedbackPen(int16_t style, int16_t width)
{
    g_penStyle = style;
    g_penWidth = width;
}

void DrawFeedbackLine(const ImageWindowRecord* record, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t mode,
                      int16_t width)
{
    FeedbackDc f(record);
    if (!f)
        return;
    SetROP2(f.dc(), mode == 2 ? R2_NOT : R2_BLACK);
    if (g_penWidth != 0) {
        f.UsePen(CreatePen(g_penStyle, g_penWidth, kBlack), true);
        // Keeps the gaps of a dashed or dotted pen unpainted; with an opaque background the raster
        // operation would be applied to the gaps too.
        SetBkMode(f.dc(), TRANSPARENT);
    } else {
        f.UseSolidPen(width, kBlack);
    }
    // LineTo leaves out its end point: a one-pixel line from (0,0) to (10,0) covers x 0 to 9.
    MoveToEx(f.dc(), x1, y1, nullptr);
    LineTo(f.dc(), x2, y2);
}

void DrawColorLine(const ImageWindowRecord* record, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t red,
                   uint8_t green, uint8_t blue)
{
    FeedbackDc f(record);
    if (!f)
        return;
    f.UseSolidPen(1, RGB(red, green, blue));
    MoveToEx(f.dc(), x1, y1, nullptr);
    LineTo(f.dc(), x2, y2);
}

void DrawColorFrame(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                    uint8_t red, uint8_t green, uint8_t blue)
{
    FeedbackDc f(record);
    if (!f)
        return;
    f.UseSolidPen(1, RGB(red, green, blue));
    // Each LineTo omits its last pixel and the next one starts there, so the frame closes without
    // gaps. The right and bottom coordinates are themselves painted, unlike with Rectangle, which
    // stops one pixel short of them.
    MoveToEx(f.dc(), left, top, nullptr);
    LineTo(f.dc(), right, top);
    LineTo(f.dc(), right, bottom);
    LineTo(f.dc(), left, bottom);
    LineTo(f.dc(), left, top);
}

void DrawFeedbackRect(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      int16_t flags, int16_t width)
{
    FeedbackDc f(record);
    if (!f)
        return;
    HDC dc = f.dc();
    // FeedbackDc restores only pens and brushes, so the background mode and colour are saved here
    // before the hatch branch changes them.
    const int oldMode = GetBkMode(dc);
    const COLORREF oldColour = GetBkColor(dc);
    int rop = R2_BLACK;
    // Inverting takes precedence over the hatch's copy mode. The hatch needs R2_COPYPEN because
    // R2_BLACK would blacken its white background as well.
    if ((flags & kFeedbackInvert) != 0)
        rop = R2_NOT;
    else if ((flags & kFeedbackHatchOnWhite) != 0)
        rop = R2_COPYPEN;
    SetROP2(dc, rop);
    if ((flags & kFeedbackFillBlack) != 0) {
        f.UseStockBrush(BLACK_BRUSH);
    } else if ((flags & kFeedbackHatchOnWhite) != 0) {
        // A hatch brush paints only its lines itself; the white between them comes from the opaque
        // background mode and the background colour.
        f.UseBrush(CreateHatchBrush(HS_FDIAGONAL, kBlack), true);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, kWhite);
    } else {
        f.UseStockBrush(NULL_BRUSH);
    }
    // A pen created with width 0 would still be one pixel wide, so having no border takes the null
    // pen.
    if (width <= 0)
        f.UseNoPen();
    else
        f.UseSolidPen(width, kBlack);
    Rectangle(dc, left, top, right, bottom);
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldColour);
}

void DrawFeedbackRoundRect(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                           int16_t cornerWidth, int16_t cornerHeight, int16_t flags, int16_t width)
{
    FeedbackDc f(record);
    if (!f)
        return;
    PrepareOutline(f, flags, width);
    RoundRect(f.dc(), left, top, right, bottom, cornerWidth, cornerHeight);
}

void DrawFeedbackEllipse(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                         int16_t flags, int16_t width)
{
    FeedbackDc f(record);
    if (!f)
        return;
    PrepareOutline(f, flags, width);
    Ellipse(f.dc(), left, top, right, bottom);
}

void DrawShadedRect(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                    int16_t flags, int16_t shade)
{
    FeedbackDc f(record);
    if (!f)
        return;
    PrepareShade(f, flags, shade);
    Rectangle(f.dc(), left, top, right, bottom);
}

void DrawShadedEllipse(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                       int16_t flags, int16_t shade)
{
    FeedbackDc f(record);
    if (!f)
        return;
    PrepareShade(f, flags, shade);
    Ellipse(f.dc(), left, top, right, bottom);
}

void DrawFilledTriangle(const ImageWindowRecord* record, const ShortPoint points[3])
{
    FeedbackDc f(record);
    if (!f || points == nullptr)
        return;
    // Polygon takes int coordinates, so the short ones are widened; it also joins the last corner
    // to the first.
    const POINT corners[3] = {{points[0].x, points[0].y}, {points[1].x, points[1].y}, {points[2].x, points[2].y}};
    f.UseStockBrush(BLACK_BRUSH);
    Polygon(f.dc(), corners, 3);
}

void EraseShortRect(const ImageWindowRecord* record, const ShortRect& rect)
{
    FeedbackDc f(record);
    if (!f)
        return;
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    // FillRect takes the brush as an argument and leaves the right and bottom edges out. The stock
    // brush is neither selected nor deleted.
    FillRect(f.dc(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void InvalidateShortRect(HWND window, const ShortRect& rect)
{
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    InvalidateRect(window, &r, FALSE);
}

void DrawMarqueeRect(const ImageWindowRecord* record, const ShortRect& rect, int16_t mode, int16_t style)
{
    FeedbackDc f(record);
    if (!f)
        return;
    HDC dc = f.dc();
    SetROP2(dc, mode == 2 ? R2_NOT : R2_COPYPEN);
    if (style == kMarqueeMarchingAnts) {
        uint16_t rows[8];
        // The phase steps before drawing, so the first marquee after a reset starts at 0x78, not
        // 0xF0. Two marquees drawn in turn move the shared phase two steps.
        MakeMarchingAntsPattern(rows, 1);
        // Monochrome bitmap rows are padded to 16 bits, hence one word per 8-pixel row, with the
        // pixels in its low byte, which comes first in memory.
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
        if (pattern == nullptr)
            return;
        HBRUSH ants = CreatePatternBrush(pattern);
        if (ants != nullptr) {
            const RECT r{rect.left, rect.top, rect.right, rect.bottom};
            FrameRect(dc, &r, ants);
            DeleteObject(ants);
        }
        DeleteObject(pattern);
        return;
    }
    if (style == kMarqueeOutline && mode == 2) {
        // The -1 keeps the outline inside the rectangle's exclusive edges: 10 to 20 draws pixels
        // 10 to 19. With a one-pixel pen each pixel is visited once, so no corner is inverted
        // twice and left unchanged.
        MoveToEx(dc, rect.left, rect.top, nullptr);
        LineTo(dc, rect.right - 1, rect.top);
        LineTo(dc, rect.right - 1, rect.bottom - 1);
        LineTo(dc, rect.left, rect.bottom - 1);
        LineTo(dc, rect.left, rect.top);
    }
}

void DrawDottedLine(const ImageWindowRecord* record, int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    FeedbackDc f(record);
    if (!f)
        return;
    uint16_t rows[8];
    MakeMarchingAntsPattern(rows, 0);
    DottedLine line{f.dc(), {}};
    // Bit 7 is the leftmost pixel, as in the bitmap built for the marquee: row 0xF0 sets columns 0
    // to 3 and clears 4 to 7.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            line.set[r][c] = ((rows[r] >> (7 - c)) & 1) != 0;
    // LineDDA makes its callbacks before it returns, so passing the address of a local is valid.
    LineDDA(x1, y1, x2, y2, DrawDottedPixel, reinterpret_cast<LPARAM>(&line));
}

uint16_t AdvanceMarchingAnts()
{
    // Eight steps bring the phase round to where it began: 0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87,
    // 0xC3, 0xE1, then 0xF0 again.
    g_phase = RotateRight(static_cast<uint8_t>(g_phase));
    return g_phase;
}

uint16_t GetMarchingAntsPhase() { return g_phase; }

void ResetMarchingAnts() { g_phase = kMarchingAntsStart; }

void MakeMarchingAntsPattern(uint16_t rows[8], int advance)
{
    if (advance)
        AdvanceMarchingAnts();
    // Rotating a local copy leaves the phase alone. From 0xF0 the last row is 0xE1, which would
    // rotate to 0xF0, so stacked tiles join without a seam. One phase step makes each row what the
    // row below it was, which moves the stripes.
    uint8_t row = static_cast<uint8_t>(g_phase);
    for (int r = 0; r < 8; ++r) {
        rows[r] = row;
        row = RotateRight(row);
    }
}
