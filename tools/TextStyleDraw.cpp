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
    std::string out(in.size() * 3 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return FromWindows1252(text);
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
    static const bool extended = (GetVersion() & 0xFF) >= 4;
    return extended;
}

COLORREF PaletteColor(const uint8_t* rgb) { return PALETTERGB(rgb[0], rgb[1], rgb[2]); }

int16_t Short(int32_t v) { return static_cast<int16_t>(v); }

} // namespace


void InsetByHalfAverageChar(RECT* rect, HDC dc)
{
    TEXTMETRIC tm{};
    if (rect == nullptr || !GetTextMetrics(dc, &tm))
        return;
    const LONG half = tm.tmAveCharWidth / 2;
    rect->left += half;
    rect->right -= half;
}

int DrawTextClipped(HDC dc, const char* text, int length, const RECT* rect, UINT format)
{
    if (rect == nullptr || text == nullptr)
        return 0;
    RECT work = *rect;
    InsetByHalfAverageChar(&work, dc);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    std::string copy(text, static_cast<size_t>(std::max(length, 0)));
    int height;
    if (UseExtendedTextCall())
        height = DrawTextEx(dc, copy.data(), static_cast<int>(copy.size()), &work,
                            format | DT_EDITCONTROL | DT_NOCLIP, nullptr);
    else
        height = DrawText(dc, copy.c_str(), static_cast<int>(copy.size()), &work, format | DT_NOCLIP);
    if (saved != 0)
        RestoreDC(dc, saved);
    return height;
}

void TextStyle::ToWindowRect(const ImageWindowRecord* window, ShortRect* out) const
{
    const ShortRect b = box.Get();
    int32_t n = window->zoomNumerator;
    int32_t d = window->zoomDenominator;
    if (n <= 0 || d <= 0)
        n = d = 1;
    const int32_t sx = window->visible.left;
    const int32_t sy = window->visible.top;
    out->left = Short(b.left * n / d - sx);
    out->top = Short(b.top * n / d - sy);
    out->right = Short((b.right * n + d - 1) / d - sx);
    out->bottom = Short((b.bottom * n + d - 1) / d - sy);
}

int TextStyle::EditMargin(const ImageWindowRecord* window) const
{
    ShortRect w;
    ToWindowRect(window, &w);
    const int16_t top = box.top.Get();
    if (w.top == top)
        return 4;
    return top / 2 > w.top ? 1 : 2;
}

int32_t TextStyle::DrawingHeight(int32_t imageHeight, int32_t zoomNumerator, int32_t zoomDenominator) const
{
    // A record that was never given its reference height refers to the image
    // it is drawn on.
    int32_t reference = referenceHeight.Get();
    if (reference <= 0)
        reference = imageHeight > 0 ? imageHeight : 1;
    if (imageHeight <= 0)
        imageHeight = reference;
    if (zoomNumerator <= 0 || zoomDenominator <= 0)
        zoomNumerator = zoomDenominator = 1;
    const long long h = static_cast<long long>(imageHeight) * zoomNumerator * logFont.height.Get() /
                        zoomDenominator / reference;
    return static_cast<int32_t>(std::clamp<long long>(h, -32767, 32767));
}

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
    work.lfHeight = DrawingHeight(imageHeight, window->zoomNumerator, window->zoomDenominator);
    const bool turned = flagA != 0 && flagB != 0;
    if (turned && mirror != nullptr) {
        const int16_t width = Short(r.right - r.left);
        const int16_t height = Short(r.bottom - r.top);
        r.left = Short(mirror->right - r.left);
        r.top = Short(mirror->bottom - r.top);
        r.right = Short(r.left + width);
        r.bottom = Short(r.top + height);
    }
    if (turned)
        work.lfEscapement = 1800;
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
        window->dc = dc;
    }
    HGDIOBJ oldFont = SelectObject(dc, font);
    UINT format = DT_WORDBREAK | DT_NOPREFIX;
    if (turned)
        format |= DT_NOCLIP;
    if (alignment.Get() == 2)
        format |= DT_CENTER;
    else if (alignment.Get() == 3)
        format |= DT_RIGHT;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    RealizeViewPalette(window);
    char display[512];
    GetDisplayText(display);
    const std::string shown = DrawableText(display);
    const int length = static_cast<int>(shown.size());
    const auto pass = [&](const uint8_t* color, int dx, int dy) {
        RECT at{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        const COLORREF old = SetTextColor(dc, PaletteColor(color));
        DrawTextClipped(dc, shown.c_str(), length, &at, format);
        SetTextColor(dc, old);
    };
    if (shadow.Get() != 0) {
        const int offset = std::abs(work.lfHeight) / 8;
        pass(shadowColor, offset, offset);
    }
    if (outline.Get() != 0) {
        static constexpr int kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        for (const auto& step : kAround)
            pass(outlineColor, step[0], step[1]);
    }
    pass(textColor, 0, 0);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    if (ownDc) {
        ReleaseDC(window->window, dc);
        window->dc = nullptr;
    }
    return 1;
}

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
        referenceHeight = source->referenceHeight;
        std::memcpy(reinterpret_cast<uint8_t*>(this), reinterpret_cast<const uint8_t*>(source), 256);
    }
    logFont.weight.Set(bold.Get() != 0 ? FW_BOLD : FW_NORMAL);
    logFont.italic = italic.Get() != 0 ? 255 : 0;
    logFont.underline = underline.Get() != 0 ? 255 : 0;
    logFont.strikeOut = strikeOut.Get() != 0 ? 255 : 0;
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
