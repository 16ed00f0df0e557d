// Drawing of small captions: the band, its title, the system box and the
// minimise and maximise boxes, in the window's own context.
#include <algorithm>
#include <string>

#include "platform/win/gdi/Gdi.h"
#include "services/SmallCaption.h"

namespace {

// The boxes use these fixed colours whatever the user's scheme, while the band, the frame lines
// and the title follow GetSysColor.
const COLORREF kFace = RGB(192, 192, 192);
const COLORREF kShadow = RGB(128, 128, 128);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);

// Clip precision of the title font: stroke precision with angles that
// follow the coordinate system.
constexpr BYTE kTitleClipPrecision = 18;

// Right and bottom are exclusive, as in FillRect. Empty or inverted rectangles are skipped, so
// callers may pass computed strips without testing them.
void Fill(HDC dc, const RECT& rect, COLORREF colour)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// The window's context, with its rectangles moved from the screen into it.
class WindowContext {
public:
    // GetWindowDC covers the non-client area too, with its origin at the window's top left corner.
    explicit WindowContext(HWND window) : window_(window), dc_(GetWindowDC(window))
    {
        // The rectangle is in screen coordinates, and Local() subtracts its corner.
        GetWindowRect(window, &rect_);
    }
    ~WindowContext()
    {
        if (dc_ != nullptr)
            ReleaseDC(window_, dc_);
    }
    // A copy would release the same context twice.
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    HDC Dc() const { return dc_; }
    // With the window at (100, 50), a screen rectangle starting at (110, 53) starts at (10, 3)
    // here. An empty rectangle stays empty, so the later emptiness tests still hold.
    RECT Local(RECT screen) const
    {
        OffsetRect(&screen, -rect_.left, -rect_.top);
        return screen;
    }

private:
    HWND window_;
    HDC dc_;
    RECT rect_{};
};

// Nothing is drawn for a dead window handle or inside a minimised parent.
bool Drawable(HWND window)
{
    HWND parent = GetParent(window);
    return IsWindow(window) && (parent == nullptr || !IsIconic(parent));
}

bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A black triangle of `rows` rows from `top`, each row two pixels wider
// than the one before (pointing up) or after (pointing down), centred in
// the area.
void Triangle(HDC dc, const RECT& area, int top, int rows, bool up)
{
    // Right is exclusive, hence the -1: an area from 10 to 21 has its centre at column 15. With an
    // even width the left one of the two middle columns is taken.
    const int centre = (area.left + area.right - 1) / 2;
    for (int k = 0; k < rows; ++k) {
        // Three rows pointing up get half widths 0, 1, 2 and so are 1, 3 and 5 pixels wide;
        // pointing down gives 5, 3, 1.
        const int half = up ? k : rows - 1 - k;
        Fill(dc, RECT{centre - half, top + k, centre + half + 1, top + k + 1}, kBlack);
    }
}

enum class Glyph { Minimise, Maximise, Restore };

void DrawGlyph(HDC dc, RECT area, Glyph glyph)
{
    // The glyph keeps to half a normal caption, whatever the caption's size.
    const int widest = GetSystemMetrics(SM_CYCAPTION) / 2;
    // Each pass takes a pixel from every side, so the area stays centred and its width falls by
    // two: 20 with a limit of 9 ends at 8.
    while (area.right - area.left > widest)
        InflateRect(&area, -1, -1);
    const int height = area.bottom - area.top;
    const int rows = height / 2;
    if (rows <= 0)
        return;
    if (glyph == Glyph::Restore) {
        // Two triangles stand back to back and fill the height; with an odd height the spare row
        // is left at the bottom.
        const int top = area.top + (height - 2 * rows) / 2;
        Triangle(dc, area, top, rows, true);
        Triangle(dc, area, top + rows, rows, false);
        return;
    }
    // A single triangle takes half the height and is centred in it: height 9 gives 4 rows starting
    // 2 below the top.
    Triangle(dc, area, area.top + (height - rows) / 2, rows, glyph == Glyph::Maximise);
}

void DrawTitle(HWND window, HDC dc, const SmallCaptionParts& parts, const RECT& text, COLORREF colour)
{
    char title[256] = "";
    const int length = GetWindowText(window, title, sizeof title);
    // An untitled window, or one without room between its boxes, shows the plain band.
    if (length <= 0 || IsEmptyRect(text))
        return;
    const int size = parts.size;
    const int weight = size > 19 ? FW_BOLD : FW_NORMAL;
    // A negative height asks for the character height without internal leading: size 16 gives -13.
    // The angles are in tenths of a degree, so 900 turns the text a quarter turn to read upwards.
    HFONT font = parts.vertical
                     ? CreateFont(3 - size, 0, 900, 900, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                  kTitleClipPrecision, DEFAULT_QUALITY, 0x24, "Arial")
                     : CreateFont(3 - size, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                  kTitleClipPrecision, DEFAULT_QUALITY, 0x20, nullptr);
    if (font == nullptr)
        return;
    const int saved = SaveDC(dc);
    SelectObject(dc, font);
    // Clipping keeps a long title off the boxes at both ends of the band.
    IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    SIZE extent{};
    // The extent is measured as if the text were horizontal. For turned text cx therefore runs
    // along the height and cy across the width.
    GetTextExtentPoint32(dc, title, length, &extent);
    const int width = text.right - text.left;
    const int height = text.bottom - text.top;
    if (parts.vertical) {
        // Turned text needs an outline font; a bitmap font shows nothing.
        TEXTMETRIC metrics{};
        GetTextMetrics(dc, &metrics);
        if ((metrics.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR)) != 0) {
            // Read from the bottom up: the text starts below the middle.
            const int x = text.left + (width - extent.cy) / 2;
            // In a height of 100, a text 40 long starts 70 below the top and ends 30 below it.
            const int y = text.top + (height + extent.cx) / 2;
            TextOut(dc, x, y, title, length);
        }
    } else {
        // A title wider than the band starts at its left edge, so that its beginning stays
        // readable and only the end is cut off.
        const int x = std::max<int>(text.left, text.left + (width - extent.cx) / 2);
        const int y = text.top + (height - extent.cy) / 2;
        TextOut(dc, x, y, title, length);
    }
    // This takes the font out of the context, which must happen before the font is deleted.
    RestoreDC(dc, saved);
    DeleteObject(font);
}

void DrawSystemBoxIn(HDC dc, const RECT& box, int size, bool vertical, bool inverted)
{
    if (IsEmptyRect(box))
        return;
    Fill(dc, box, GetNearestColor(dc, kFace));
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    // The separator lies just outside the box, on the side facing the title, so the inversion
    // below leaves it alone.
    if (vertical)
        Fill(dc, RECT{box.left, box.bottom, box.right, box.bottom + 1}, frame);
    else
        Fill(dc, RECT{box.right, box.top, box.right + 1, box.bottom}, frame);
    if (size > 4) {
        // A bar with a shadow: grey, then black one pixel up and left, then
        // white inside the black.
        const int top = box.top + (size - 1) / 2;
        // For a box from 0 to 18 and size 18, the grey bar covers columns 3 to 16 and rows 8 to
        // 10, the black one columns 2 to 15 and rows 7 to 9, and the white is the single row 8.
        RECT bar{box.left + 3, top, box.right - 1, top + 3};
        Fill(dc, bar, kShadow);
        OffsetRect(&bar, -1, -1);
        Fill(dc, bar, kBlack);
        InflateRect(&bar, -1, -1);
        Fill(dc, bar, kWhite);
    }
    // The box has just been repainted in full, so repeated calls with the same flag give the same
    // picture instead of toggling it.
    if (inverted)
        InvertRect(dc, &box);
}

void DrawButtonIn(HDC dc, const RECT& box, int size, bool vertical, bool pressed, Glyph glyph)
{
    if (IsEmptyRect(box))
        return;
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    if (vertical)
        Fill(dc, RECT{box.left, box.top - 1, box.right, box.top}, frame);
    else
        Fill(dc, RECT{box.left - 1, box.top, box.left, box.bottom}, frame);
    Fill(dc, box, kFace);
    const int bevel = size < 20 ? 1 : 2;
    RECT face = box;
    if (pressed) {
        Fill(dc, RECT{box.left, box.top, box.right, box.top + bevel}, kShadow);
        Fill(dc, RECT{box.left, box.top, box.left + bevel, box.bottom}, kShadow);
        const int inset = size < 20 ? 2 : 4;
        // Only the left and top edges move, which shifts the glyph's centre right and down by half
        // the inset.
        face.left += inset;
        face.top += inset;
    } else {
        const int shade = size > 20 ? 2 : 1;
        Fill(dc, RECT{box.left, box.top, box.right, box.top + 1}, kWhite);
        Fill(dc, RECT{box.left, box.top, box.left + 1, box.bottom}, kWhite);
        // The shadow comes after the white lines and so takes the corners where they meet.
        Fill(dc, RECT{box.left, box.bottom - shade, box.right, box.bottom}, kShadow);
        Fill(dc, RECT{box.right - shade, box.top, box.right, box.bottom}, kShadow);
        face = RECT{box.left + 1, box.top + 1, box.right - bevel, box.bottom - bevel};
    }
    DrawGlyph(dc, face, glyph);
}

Glyph GlyphOf(HWND window, int hit)
{
    if (hit == HTMINBUTTON)
        return Glyph::Minimise;
    return IsZoomed(window) ? Glyph::Restore : Glyph::Maximise;
}

} // namespace

void DrawSmallCaption(HWND window, bool active)
{
    if (!Drawable(window))
        return;
    const SmallCaptionParts parts = GetSmallCaptionParts(window);
    if (IsEmptyRect(parts.caption))
        return;
    WindowContext context(window);
    HDC dc = context.Dc();
    if (dc == nullptr)
        return;
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    const COLORREF band = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    const int showText = SmallCaptionShowsText();
    const COLORREF title =
        GetSysColor(active || showText == 0 ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);

    // The band between the system box and the buttons, above (or right of)
    // the separator line.
    const RECT caption = context.Local(parts.caption);
    const int size = parts.size;
    // An empty rectangle means that the window lacks that box, and its room goes to the title.
    const int buttons = (IsEmptyRect(parts.minimizeBox) ? 0 : 1) + (IsEmptyRect(parts.maximizeBox) ? 0 : 1);
    const int start = IsEmptyRect(parts.systemBox) ? 0 : size;
    RECT text = caption;
    if (parts.vertical) {
        Fill(dc, RECT{caption.right - 1, caption.top, caption.right, caption.bottom}, frame);
        text.top += start;
        text.bottom -= buttons * size;
        text.right -= 1;
    } else {
        // With a caption 200 by 19, size 18 and all three boxes, the text area runs from column 18
        // to 164 and stops above the separator in the last row.
        Fill(dc, RECT{caption.left, caption.bottom - 1, caption.right, caption.bottom}, frame);
        text.left += start;
        text.right -= buttons * size;
        text.bottom -= 1;
    }
    // The band comes before the boxes because their separator lines fall outside their own
    // rectangles and would be painted over.
    Fill(dc, text, band);
    if (showText != 0)
        DrawTitle(window, dc, parts, text, title);

    DrawSystemBoxIn(dc, context.Local(parts.systemBox), size, parts.vertical, false);
    DrawButtonIn(dc, context.Local(parts.minimizeBox), size, parts.vertical, false, Glyph::Minimise);
    DrawButtonIn(dc, context.Local(parts.maximizeBox), size, parts.vertical, false, GlyphOf(window, HTMAXBUTTON));
}

void DrawSmallCaptionSystemBox(HWND window, bool inverted)
{
    if (!Drawable(window))
        return;
    const SmallCaptionParts parts = GetSmallCaptionParts(window);
    WindowContext context(window);
    if (context.Dc() != nullptr)
        DrawSystemBoxIn(context.Dc(), context.Local(parts.systemBox), parts.size, parts.vertical, inverted);
}

void DrawSmallCaptionButton(HWND window, int hit, bool pressed)
{
    if (!Drawable(window))
        return;
    const SmallCaptionParts parts = GetSmallCaptionParts(window);
    // Every hit code but HTMINBUTTON means the maximise box, the same rule as in GlyphOf, so box
    // and glyph agree.
    const RECT box = hit == HTMINBUTTON ? parts.minimizeBox : parts.maximizeBox;
    WindowContext context(window);
    if (context.Dc() != nullptr)
        DrawButtonIn(context.Dc(), context.Local(box), parts.size, parts.vertical, pressed, GlyphOf(window, hit));
}
