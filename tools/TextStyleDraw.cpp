// Drawing a text style into an image window: the box at the window's zoom,
// the font at the drawing height, a drop shadow, an outline and the text,
// each pass clipped to the box.
#include "tools/TextStyle.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "platform/win/System.h"
#include "platform/win/User.h"
#include "tools/FontCharSet.h"

namespace {

// Windows-1252's characters at 0x80 to 0x9F; the rest of the code page is
// Latin-1. Unassigned positions read as themselves.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

// Handles code points up to 0xFFFF, which is enough because the callers pass bytes or entries of
// the table above. For example, 0x20AC becomes the three bytes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string FromWindows1252(const char* text)
{
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        // The unsigned copy of the byte keeps the table index from going negative where char is
        // signed. Byte 0x93 reads entry 19, U+201C; bytes outside 0x80 to 0x9F are already their
        // own code points.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t(byte));
    }
    return out;
}

// Shift-JIS text as the Japanese system stores it; bytes that do not
// convert fall back to the Western reading.
std::string FromShiftJis(const char* text)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return FromWindows1252(text);
    std::string in(text);
    // One stored byte can need three UTF-8 bytes, as half-width katakana do, so the buffer is
    // sized for that worst case. The extra 4 keep it non-empty for empty text.
    std::string out(in.size() * 3 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // One bad or cut-off sequence discards the whole partial result, so a text is never half
    // Shift-JIS and half Western.
    if (r == static_cast<size_t>(-1))
        return FromWindows1252(text);
    // dstLeft counts the bytes iconv did not use; trimming them removes the zero filler from the
    // end of the text.
    out.resize(out.size() - dstLeft);
    return out;
}

// The stored bytes as the drawing layer reads text.
std::string DrawableText(const char* text)
{
    ImagingAppServices* services = GetAppServices();
    if (services != nullptr && services->GetCountryCode() == kJapanCountryCode)
        return FromShiftJis(text);
    return FromWindows1252(text);
}

bool UseExtendedTextCall()
{
    // The low byte of GetVersion is the major Windows version, and DrawTextEx exists from version
    // 4. The answer is worked out once per process.
    static const bool extended = (GetVersion() & 0xFF) >= 4;
    return extended;
}

// PALETTERGB asks GDI for the closest entry of the palette selected in the DC, so on palette
// displays the view palette must be realized before drawing. The fourth stored colour byte is not
// read.
COLORREF PaletteColor(const uint8_t* rgb) { return PALETTERGB(rgb[0], rgb[1], rgb[2]); }

int16_t Short(int32_t v) { return static_cast<int16_t>(v); }

} // namespace

std::string TextForDrawing(const char* stored) { return DrawableText(stored != nullptr ? stored : ""); }

// The text font must already be selected into the DC, since its metrics set the inset. If they
// can't be read the rectangle stays as it was. An average width of 7 moves each side in by 3.
void InsetByHalfAverageChar(RECT* rect, HDC dc)
{
    TEXTMETRIC tm{};
    if (rect == nullptr || !GetTextMetrics(dc, &tm))
        return;
    const LONG half = tm.tmAveCharWidth / 2;
    rect->left += half;
    rect->right -= half;
}

// Two rectangles are at work: lines are laid out in the narrowed copy, while the clip is the full
// `rect`. DT_NOCLIP stops the text call from clipping to the narrow one, so glyphs that overhang a
// line can still show in the margin.
int DrawTextClipped(HDC dc, const char* text, int length, const RECT* rect, UINT format)
{
    if (rect == nullptr || text == nullptr)
        return 0;
    RECT work = *rect;
    InsetByHalfAverageChar(&work, dc);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    // DrawTextEx takes a writable buffer, so it gets a private copy. A negative length means no
    // text here, not "up to the terminator" as in the Windows call.
    std::string copy(text, static_cast<size_t>(std::max(length, 0)));
    int height;
    if (UseExtendedTextCall())
        height = DrawTextEx(dc, copy.data(), static_cast<int>(copy.size()), &work,
                            format | DT_EDITCONTROL | DT_NOCLIP, nullptr);
    else
        height = DrawText(dc, copy.c_str(), static_cast<int>(copy.size()), &work, format | DT_NOCLIP);
    // Undoes the clip, so that the next pass can set its own; successive IntersectClipRect calls
    // would otherwise only shrink the region.
    if (saved != 0)
        RestoreDC(dc, saved);
    return height;
}

// Scroll is in zoomed pixels, so it is subtracted after scaling. At zoom 1/2 without scroll, left
// 11 becomes 5 and right 21 becomes 11, which keeps partly covered pixels inside. An unusable zoom
// counts as 1:1.
ShortRect ImageToWindowRect(const ImageWindowRecord* window, const ShortRect& b)
{
    int32_t n = window->zoomNumerator;
    int32_t d = window->zoomDenominator;
    if (n <= 0 || d <= 0)
        n = d = 1;
    const int32_t sx = window->visible.left;
    const int32_t sy = window->visible.top;
    return ShortRect(Short(b.left * n / d - sx), Short(b.top * n / d - sy), Short((b.right * n + d - 1) / d - sx),
                     Short((b.bottom * n + d - 1) / d - sy));
}

// Scroll is added before the zoom is undone. A round trip can widen a rectangle: at zoom 1/2,
// image 11 to 21 becomes window 5 to 11 and returns as 10 to 22.
ShortRect WindowToImageRect(const ImageWindowRecord* window, const ShortRect& w)
{
    int32_t n = window->zoomNumerator;
    int32_t d = window->zoomDenominator;
    if (n <= 0 || d <= 0)
        n = d = 1;
    const int32_t sx = window->visible.left;
    const int32_t sy = window->visible.top;
    return ShortRect(Short((w.left + sx) * d / n), Short((w.top + sy) * d / n), Short(((w.right + sx) * d + n - 1) / n),
                     Short(((w.bottom + sy) * d + n - 1) / n));
}

void TextStyle::ToWindowRect(const ImageWindowRecord* window, ShortRect* out) const
{
    *out = ImageToWindowRect(window, box.Get());
}

// Judges the view by the box's top edge alone, so scrolling changes the answer as zoom does. With
// a top of 100, a window top of 100 gives 4, 50 gives 2 and 33 gives 1.
int TextStyle::EditMargin(const ImageWindowRecord* window) const
{
    ShortRect w;
    ToWindowRect(window, &w);
    const int16_t top = box.top.Get();
    if (w.top == top)
        return 4;
    return top / 2 > w.top ? 1 : 2;
}

// Scales the stored height by image height over reference height and by the zoom, keeping its
// sign. A height of -18 with reference 600 gives -36 on a 1200 pixel image at 1:1, and -18 at zoom
// 1/2.
int32_t TextStyle::DrawingHeight(int32_t imageHeight, int32_t zoomNumerator, int32_t zoomDenominator) const
{
    // A record that was never given its reference height refers to the image
    // it is drawn on.
    int32_t reference = referenceHeight.Get();
    if (reference <= 0)
        reference = imageHeight > 0 ? imageHeight : 1;
    // With no image height, the two heights become equal and cancel, leaving only the zoom. This
    // must follow the reference fallback, which guarantees a positive divisor.
    if (imageHeight <= 0)
        imageHeight = reference;
    if (zoomNumerator <= 0 || zoomDenominator <= 0)
        zoomNumerator = zoomDenominator = 1;
    // All multiplications come first, in 64 bits, so the integer divisions lose as little as
    // possible.
    const long long h = static_cast<long long>(imageHeight) * zoomNumerator * logFont.height.Get() /
                        zoomDenominator / reference;
    return static_cast<int32_t>(std::clamp<long long>(h, -32767, 32767));
}

namespace {

// The passes of one drawing: shadow, outline and text, each clipped to its
// own rectangle.
struct TextPasses {
    // The text and colour pointers are borrowed; what they point to must outlive Run.
    const std::string* text = nullptr;
    UINT format = 0;
    int shadowOffset = 0;
    bool shadow = false, outline = false;
    const uint8_t* textColor = nullptr;
    const uint8_t* outlineColor = nullptr;
    const uint8_t* shadowColor = nullptr;

    void Run(HDC dc, const RECT& r) const
    {
        const auto pass = [&](const uint8_t* color, int dx, int dy) {
            // The clip moves with the text. The shifted copy therefore breaks its lines at the
            // same places and is not cut off at the unshifted box.
            RECT at{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
            const COLORREF old = SetTextColor(dc, PaletteColor(color));
            DrawTextClipped(dc, text->c_str(), static_cast<int>(text->size()), &at, format);
            SetTextColor(dc, old);
        };
        if (shadow)
            pass(shadowColor, shadowOffset, shadowOffset);
        if (outline) {
            // The outline is eight copies of the text, each one pixel away, so it stays one pixel
            // thick at every zoom.
            static constexpr int kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                  {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
            for (const auto& step : kAround)
                pass(outlineColor, step[0], step[1]);
        }
        // The text comes last because it has to cover the middle of the outline and the
        // overlapping part of the shadow.
        pass(textColor, 0, 0);
    }
};

// A colour none of the passes draws in.
COLORREF KeyColor(const TextPasses& p)
{
    COLORREF key = RGB(255, 0, 254);
    const auto used = [&](COLORREF c) {
        for (const uint8_t* rgb : {p.textColor, p.outlineColor, p.shadowColor})
            if (RGB(rgb[0], rgb[1], rgb[2]) == c)
                return true;
        return false;
    };
    // Three colours can rule out at most three candidates, so green ends at 3 or less and the loop
    // ends. If the text is (255, 0, 254), the key becomes (255, 1, 254).
    while (used(key))
        key = RGB(GetRValue(key), GetGValue(key) + 1, GetBValue(key));
    return key;
}

// Text turned by 180 degrees: a font turned by lfEscapement runs its lines
// and its alignment the wrong way and starts at the box's far corner, where
// the box's own clip hides it. The passes are drawn upright on a work
// surface and every inked pixel is set turned within the mirror extent E:
// upright (X, Y) goes to (E.right - 1 - X, E.bottom - 1 - Y), so the box's
// corner lands at E.right - box.left, E.bottom - box.top. Only the upright
// area that lands inside E is drawn.
void DrawTurned(HDC dc, HFONT font, const TextPasses& passes, const ShortRect& box, const ShortRect& extent)
{
    // Leaves room around the box for the shadow's shift and the outline's one pixel.
    const int margin = passes.shadowOffset + 1;
    const int left = std::max(box.left - margin, 0);
    const int top = std::max(box.top - margin, 0);
    const int right = std::min(box.right + margin, extent.right - extent.left);
    const int bottom = std::min(box.bottom + margin, extent.bottom - extent.top);
    const int w = right - left;
    const int h = bottom - top;
    if (box.right <= box.left || box.bottom <= box.top || w <= 0 || h <= 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // The negative height makes the bitmap top-down, so row y starts at pixel y * w. Rows of
    // 32-bit pixels have no padding.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC work = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP surface = work != nullptr ? CreateDIBSection(work, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (surface == nullptr || bits == nullptr) {
        if (work != nullptr)
            DeleteDC(work);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(work, surface);
    HGDIOBJ oldFont = SelectObject(work, font);
    const COLORREF key = KeyColor(passes);
    // Bitmap pixels hold red in the high byte and blue in the low one, the reverse of COLORREF, so
    // the key is rebuilt in that order before it is compared.
    const uint32_t keyPixel = (static_cast<uint32_t>(GetRValue(key)) << 16) | (GetGValue(key) << 8) | GetBValue(key);
    auto* pixels = static_cast<uint32_t*>(bits);
    std::fill(pixels, pixels + static_cast<size_t>(w) * h, keyPixel);
    SetBkMode(work, TRANSPARENT);
    passes.Run(work, RECT{box.left - left, box.top - top, box.right - left, box.bottom - top});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The top byte of a pixel carries no colour and is masked off before the comparison.
            const uint32_t p = pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
            if (p == keyPixel)
                continue;
            // In an extent of 200 by 100 starting at 0, upright pixel (10, 5) is set at (189, 94).
            // Skipped key pixels leave the image behind the text visible.
            SetPixelV(dc, extent.right - 1 - (left + x), extent.bottom - 1 - (top + y),
                      PALETTERGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p)));
        }
    }
    // GDI objects must be out of the DC before they are deleted. The font is only deselected,
    // because Draw owns and deletes it.
    SelectObject(work, oldFont);
    SelectObject(work, oldBitmap);
    DeleteObject(surface);
    DeleteDC(work);
}

} // namespace

// Drawing also updates the record: the extra option and the logical font's style bytes are
// rewritten from their sources. Returns 0 without a window, font or DC, otherwise 1, even if the
// turned path could not get its work surface.
int TextStyle::Draw(ImageWindowRecord* window, const ShortRect* mirror, int flagA, int flagB)
{
    if (window == nullptr)
        return 0;
    extraOption.Set(ChooseFontFirstOption() != 0 ? 1 : 0);
    ShortRect r;
    ToWindowRect(window, &r);
    logFont.weight.Set(bold.Get() != 0 ? FW_BOLD : FW_NORMAL);
    logFont.italic = italic.Get() != 0 ? 255 : 0;
    logFont.underline = underline.Get() != 0 ? 255 : 0;
    logFont.strikeOut = strikeOut.Get() != 0 ? 255 : 0;
    LOGFONT work = logFont.ToLogFont();
    const int32_t imageHeight = window->image != nullptr ? window->image->height : 0;
    // Only the working copy gets the zoomed height. Writing it back to the record would scale the
    // font again at each drawing.
    work.lfHeight = DrawingHeight(imageHeight, window->zoomNumerator, window->zoomDenominator);
    const bool turned = flagA != 0 && flagB != 0 && mirror != nullptr;
    HFONT font = CreateFontIndirect(&work);
    if (font == nullptr)
        return 0;
    HDC dc = window->dc;
    const bool ownDc = dc == nullptr;
    if (ownDc) {
        dc = GetDC(window->window);
        if (dc == nullptr) {
            DeleteObject(font);
            return 0;
        }
        // RealizeViewPalette receives only the window, so the DC is lent to the record first and
        // taken back at the end.
        window->dc = dc;
    }
    HGDIOBJ oldFont = SelectObject(dc, font);
    TextPasses passes;
    // DT_NOPREFIX prints an ampersand as itself instead of underlining the next character.
    passes.format = DT_WORDBREAK | DT_NOPREFIX;
    if (turned)
        passes.format |= DT_NOCLIP;
    if (alignment.Get() == 2)
        passes.format |= DT_CENTER;
    else if (alignment.Get() == 3)
        passes.format |= DT_RIGHT;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    RealizeViewPalette(window);
    char display[512];
    GetDisplayText(display);
    const std::string shown = DrawableText(display);
    passes.text = &shown;
    passes.shadow = shadow.Get() != 0;
    passes.outline = outline.Get() != 0;
    // The shadow moves by an eighth of the drawn height, so it follows the zoom: 18 pixels give 2,
    // and under 8 pixels it lies directly beneath the text.
    passes.shadowOffset = std::abs(work.lfHeight) / 8;
    passes.textColor = textColor;
    passes.outlineColor = outlineColor;
    passes.shadowColor = shadowColor;
    if (turned) {
        DrawTurned(dc, font, passes, r, *mirror);
    } else {
        passes.Run(dc, RECT{r.left, r.top, r.right, r.bottom});
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    // A DC that the window already had stays with it; only one obtained here is released.
    if (ownDc) {
        ReleaseDC(window->window, dc);
        window->dc = nullptr;
    }
    return 1;
}

// Takes over the look of `source` but keeps this object's box, text, line count, lock and editing
// state. With no source, or itself as source, it only refreshes the derived values.
int TextStyle::Restyle(const TextStyle* source, ImageWindowRecord* window)
{
    if (source != nullptr && source != this) {
        alignment = source->alignment;
        bold = source->bold;
        italic = source->italic;
        underline = source->underline;
        outline = source->outline;
        shadow = source->shadow;
        strikeOut = source->strikeOut;
        extraOption = source->extraOption;
        dialogOption = source->dialogOption;
        std::memcpy(textColor, source->textColor, 4);
        std::memcpy(outlineColor, source->outlineColor, 4);
        std::memcpy(shadowColor, source->shadowColor, 4);
        lineHeight = source->lineHeight;
        maxCharWidth = source->maxCharWidth;
        avgCharWidth = source->avgCharWidth;
        fixedPitch = source->fixedPitch;
        // The copied font height is measured against this value, so the two must travel together
        // or the text changes size.
        referenceHeight = source->referenceHeight;
        // These 256 bytes cover the description, both font records and the metrics except their
        // last six bytes.
        std::memcpy(reinterpret_cast<uint8_t*>(this), reinterpret_cast<const uint8_t*>(source), 256);
    }
    logFont.weight.Set(bold.Get() != 0 ? FW_BOLD : FW_NORMAL);
    logFont.italic = italic.Get() != 0 ? 255 : 0;
    logFont.underline = underline.Get() != 0 ? 255 : 0;
    logFont.strikeOut = strikeOut.Get() != 0 ? 255 : 0;
    // Must come after the style flags are put into the font and before the line and character
    // sizes below are read from the metrics.
    UpdateMetrics();
    lineHeight.Set(metrics.height.Get() + metrics.externalLeading.Get());
    maxCharWidth.Set(metrics.maxCharWidth.Get());
    avgCharWidth.Set(metrics.aveCharWidth.Get());
    // The pitch bit of the metrics is set for variable-pitch fonts.
    fixedPitch.Set((metrics.pitchAndFamily & TMPF_FIXED_PITCH) == 0 ? 1 : 0);
    if (window != nullptr)
        Draw(window, nullptr, 0, 0);
    return 1;
}
