/*
 * Renders a text object by making its font at image scale, working out an anchor and passing both
 * to an installable render call, which may call back for measurements and one-bit masks. The
 * scaled font travels beside the style, not in it: RenderTextObject enters it in a list keyed by
 * the style's address, and the measuring and mask routines look it up there. Outside a render
 * those routines make a font of their own from the style's logical font. The list and the
 * installed call are plain globals without a lock.
 */
#include "tools/TextMask.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Memory.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiText.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/SystemEnvironment.h"
#include "services/Status.h"
#include "tools/TextStyle.h"

namespace textlayer {

namespace {

// Tells the user about the error here and answers with the already-reported status, so the caller
// has a failure to pass on but nothing left to announce.
int16_t RefuseTextRendering(ImageDescriptorRecord*, uint16_t, ShortPoint, TextStyle*, int16_t)
{
    ReportErrorCode(kStatusNotSupported, 0);
    return kStatusAlreadyReported;
}

// Never null, because the setter puts the refusing call in place of a null one;
// RenderTextToSelection can therefore call it unchecked.
RenderTextToSelectionCall g_renderCall = RefuseTextRendering;

// The fonts made for renders under way, by style: the stored handle field
// is 32 bits and is never read back as a handle (file bytes could name
// anything), so the layout's call-backs find the font here.
struct RenderFont {
    const TextStyle* style;
    HFONT font;
};
// The key is the address of the style, so a copy of the style made during a render does not find
// the scaled font. RenderTextObject adds the entry and takes it out again.
std::vector<RenderFont> g_renderFonts;

HFONT FindRenderFont(const TextStyle* style)
{
    for (const RenderFont& f : g_renderFonts)
        if (f.style == style)
            return f.font;
    return nullptr;
}

// The style's font: the one of its render while one runs, else one made
// from its logical font and deleted when the guard goes.
class StyleFont {
public:
    explicit StyleFont(const TextStyle* style)
    {
        font_ = FindRenderFont(style);
        if (font_ == nullptr) {
            const LOGFONT logFont = style->logFont.ToLogFont();
            font_ = CreateFontIndirect(&logFont);
            // Set only for a font made here. A font found in the list belongs to RenderTextObject,
            // and deleting it with the guard would leave the rest of the render without it.
            owned_ = true;
        }
    }
    ~StyleFont()
    {
        if (owned_ && font_ != nullptr)
            DeleteObject(font_);
    }
    // A copied guard would delete the same font twice.
    StyleFont(const StyleFont&) = delete;
    StyleFont& operator=(const StyleFont&) = delete;
    HFONT get() const { return font_; }

private:
    HFONT font_ = nullptr;
    bool owned_ = false;
};

} // namespace

void SetRenderTextToSelection(RenderTextToSelectionCall call)
{
    g_renderCall = call != nullptr ? call : RefuseTextRendering;
}

int16_t RenderTextToSelection(ImageDescriptorRecord* image, uint16_t planes, ShortPoint anchor, TextStyle* style,
                              int16_t code)
{
    return g_renderCall(image, planes, anchor, style, code);
}

// Scales the style's font to the image, registers it, refreshes the line metrics and hands over
// the anchor. The style is changed on the way, so from the font's registration on, each path must
// reach the clean-up after the render call.
int16_t RenderTextObject(ImageDescriptorRecord* image, uint16_t planes, TextStyle* style)
{
    if (image == nullptr || style == nullptr)
        return 0;
    // The font part is borrowed for the render and given back unchanged.
    uint8_t saved[kTextStyleFontPartBytes];
    std::memcpy(saved, reinterpret_cast<const uint8_t*>(style), sizeof saved);

    LOGFONT logFont = style->logFont.ToLogFont();
    // The object's styles as they are now: a style set while the object
    // was not drawn (it lay outside the window) has not reached the
    // logical font's bytes yet.
    logFont.lfWeight = style->bold.Get() != 0 ? FW_BOLD : FW_NORMAL;
    logFont.lfItalic = style->italic.Get() != 0 ? 255 : 0;
    logFont.lfUnderline = style->underline.Get() != 0 ? 255 : 0;
    logFont.lfStrikeOut = style->strikeOut.Get() != 0 ? 255 : 0;
    // A reference height of 0 means the text was sized on this image.
    const int32_t reference = style->referenceHeight.Get() > 0 ? style->referenceHeight.Get() : image->height;
    // Scales the height by image height over reference height: -18 set on an image 600 high
    // becomes -90 on one 3000 high. The sign survives, and the 64-bit product keeps large heights
    // from overflowing before the division.
    if (reference > 0)
        logFont.lfHeight = static_cast<LONG>(static_cast<int64_t>(image->height) * logFont.lfHeight / reference);
    HFONT font = CreateFontIndirect(&logFont);
    if (font == nullptr)
        return 0;
    // Must come before the render call: the style's own logical font is not scaled, so a callback
    // that missed this entry would measure and draw at the unscaled size.
    g_renderFonts.push_back(RenderFont{style, font});
    if (HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr)) {
        HGDIOBJ old = SelectObject(screen, font);
        TEXTMETRIC tm{};
        if (GetTextMetrics(screen, &tm)) {
            style->lineHeight.Set(tm.tmHeight + tm.tmExternalLeading);
            style->maxCharWidth.Set(tm.tmMaxCharWidth);
            style->avgCharWidth.Set(tm.tmAveCharWidth);
            // The Windows bit means the reverse of its name: it is set for variable-pitch fonts,
            // hence the test for zero.
            style->fixedPitch.Set((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0 ? 1 : 0);
        }
        SelectObject(screen, old);
        DeleteDC(screen);
    }
    const ShortRect box = style->box.Get();
    ShortPoint anchor;
    anchor.y = box.top;
    switch (style->alignment.Get()) {
    case 1:
        anchor.x = box.left;
        break;
    case 2:
        // Half the width is added to the left edge, rounding down: a box from 100 to 301 gives
        // 200.
        anchor.x = static_cast<int16_t>(box.left + (box.right - box.left) / 2);
        break;
    // Alignment 3 and values outside 1 to 3 anchor at the right edge.
    default:
        anchor.x = box.right;
        break;
    }
    const int16_t status = RenderTextToSelection(image, planes, anchor, style, kRenderTextObjectCode);
    // The entry goes before the font is deleted, so no later lookup can return a dead handle.
    std::erase_if(g_renderFonts, [style](const RenderFont& f) { return f.style == style; });
    DeleteObject(font);
    // Bytes 0 to 274 come back as they were, the handle field with them.
    std::memcpy(reinterpret_cast<uint8_t*>(style), saved, sizeof saved);
    // Has to follow the copy, which has just brought the old handle value back.
    style->fontHandle.Set(0);
    // A negative status returns at once, without the closing progress call; otherwise the answer
    // is that call's own.
    if (status < 0)
        return status;
    return UpdateProgress(kProgressEnd, 0);
}

// Draws the text black on white into a monochrome bitmap, then copies it out row by row, inverted
// so that text pixels become 1. The mask is written only on success; its block then belongs to the
// caller, who releases it with FreeTextMask.
int RenderTextMask(const TextStyle* style, TextMask* mask, int, int outline, int noMargin)
{
    if (style == nullptr || mask == nullptr)
        return 0;
    const ShortRect box = style->box.Get();
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    // The outline copies are shifted by up to 2 pixels each way, which is the room added here.
    if (outline != 0 && noMargin == 0) {
        width += 2;
        height += 2;
    }
    if (width <= 0 || height <= 0)
        return 0;
    const int bytesPerRow = (width + 7) / 8;
    const size_t bytes = static_cast<size_t>(bytesPerRow) * static_cast<size_t>(height);

    int result = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HDC rowDc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HBITMAP rowBitmap = CreateBitmap(width, 1, 1, 1, nullptr);
    StyleFont font(style);
    HGLOBAL block = nullptr;
    if (dc != nullptr && rowDc != nullptr && bitmap != nullptr && rowBitmap != nullptr && font.get() != nullptr) {
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        HGDIOBJ oldRow = SelectObject(rowDc, rowBitmap);
        HGDIOBJ oldFont = SelectObject(dc, font.get());
        // A bitmap created without bits has undefined contents, so it is cleared before drawing.
        PatBlt(dc, 0, 0, width, height, WHITENESS);
        // With an opaque background each outline copy would wipe out parts of the copies before
        // it.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        UINT format = DT_WORDBREAK | DT_NOPREFIX;
        if (style->alignment.Get() == 2)
            format |= DT_CENTER;
        else if (style->alignment.Get() == 3)
            format |= DT_RIGHT;
        char display[512];
        style->GetDisplayText(display);
        const std::string shown = TextForDrawing(display);
        const int length = static_cast<int>(shown.size());
        const RECT whole{0, 0, width, height};
        if (outline == 0) {
            DrawTextClipped(dc, shown.c_str(), length, &whole, format);
        } else {
            // Round the centre (1, 1), which stays undrawn.
            static constexpr int kOffsets[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
            for (const auto& o : kOffsets) {
                // The rectangle moves without changing size, so the words wrap at the same places
                // in all eight copies.
                const RECT moved{o[0], o[1], width + o[0], height + o[1]};
                DrawTextClipped(dc, shown.c_str(), length, &moved, format);
            }
        }
        block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        auto* out = block != nullptr ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
        if (out != nullptr) {
            // A width of 17 gives 4 bytes per row here but 3 in the mask; the copy below leaves
            // the padding byte out.
            const int rowStride = ((width + 15) / 16) * 2; // monochrome bitmap rows are word aligned
            std::vector<uint8_t> row(static_cast<size_t>(rowStride));
            bool ok = true;
            for (int y = 0; y < height && ok; ++y) {
                // White is 1 in the bitmap, so the inverting copy turns background into 0 and text
                // into 1. A failed or short read ends the loop and the whole mask is given up.
                ok = BitBlt(rowDc, 0, 0, width, 1, dc, 0, y, NOTSRCCOPY) != 0 &&
                     GetBitmapBits(rowBitmap, rowStride, row.data()) == rowStride;
                if (ok)
                    std::memcpy(out + static_cast<size_t>(y) * bytesPerRow, row.data(), bytesPerRow);
            }
            GlobalUnlock(block);
            if (ok) {
                mask->width = static_cast<int16_t>(width);
                mask->bytesPerRow = static_cast<int16_t>(bytesPerRow);
                mask->height = static_cast<int16_t>(height);
                mask->bits = block;
                // Ownership has passed to the mask; clearing the local handle keeps the clean-up
                // below from freeing it.
                block = nullptr;
                result = 1;
            }
        }
        // GDI objects should not be deleted while selected, so the old ones go back first. The
        // font guard lets go only on return, after the contexts are gone.
        SelectObject(dc, oldFont);
        SelectObject(rowDc, oldRow);
        SelectObject(dc, oldBitmap);
    }
    if (block != nullptr)
        GlobalFree(block);
    if (rowBitmap != nullptr)
        DeleteObject(rowBitmap);
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    if (rowDc != nullptr)
        DeleteDC(rowDc);
    if (dc != nullptr)
        DeleteDC(dc);
    return result;
}

int FreeTextMask(TextMask* mask)
{
    if (mask != nullptr && mask->bits != nullptr) {
        GlobalFree(mask->bits);
        // Clearing the handle makes a second call on the same mask do nothing.
        mask->bits = nullptr;
    }
    return 1;
}

int MeasureTextLine(const TextStyle* style, const char* text, int16_t* width, int16_t* height)
{
    if (style == nullptr || text == nullptr)
        return 0;
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (screen == nullptr)
        return 0;
    StyleFont font(style);
    // Without a font the text is measured in the context's default font, and there is nothing to
    // select back.
    HGDIOBJ old = font.get() != nullptr ? SelectObject(screen, font.get()) : nullptr;
    const std::string shown = TextForDrawing(text);
    SIZE size{};
    if (GetWindowsPlatform() == 0)
        GetTextExtentPoint(screen, shown.c_str(), static_cast<int>(shown.size()), &size);
    else
        GetTextExtentPoint32(screen, shown.c_str(), static_cast<int>(shown.size()), &size);
    if (old != nullptr)
        SelectObject(screen, old);
    DeleteDC(screen);
    LONG cx = size.cx;
    if (style->italic.Get() != 0)
        cx += size.cy / 8;
    if (width != nullptr)
        *width = static_cast<int16_t>(cx);
    if (height != nullptr)
        *height = static_cast<int16_t>(size.cy);
    return 1;
}

int16_t CountTextLines(const char* text)
{
    if (text == nullptr)
        return 1;
    int lines = 1;
    // "a\nb\n" counts as 2 lines, since the last feed has nothing after it. Looking one ahead
    // stays inside the string because the terminator stops the loop.
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '\n' && p[1] != '\0')
            ++lines;
    // Capped so that a huge count does not turn negative in 16 bits.
    return static_cast<int16_t>(std::min(lines, 32767));
}

void LineBreaksToSpaces(char* text)
{
    if (text == nullptr)
        return;
    // Each character is replaced singly, so CR LF becomes two spaces and the length is unchanged.
    for (char* p = text; *p != '\0'; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
}

HFONT RenderFontOf(const TextStyle* style) { return FindRenderFont(style); }

int TextLength(const char* text) { return text != nullptr ? static_cast<int>(std::strlen(text)) : 0; }

} // namespace textlayer
