// Text output and measurement: TextOut, ExtTextOut, extents and metrics.
#include "platform/win/gdi/GdiFont.h"
#include "platform/win/gdi/GdiPaint.h"
#include "platform/win/gdi/GdiTextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vl::platform;
using namespace vl::platform::gdi;

namespace vl::platform::gdi {

// Draws and measures text for a device context and reports font metrics. TextOut and ExtTextOut
// decode UTF-8 into whole characters and hand them to DrawRun, which places the baseline, paints
// backgrounds, glyphs and lines, and leaves the pixels of each glyph to PutGlyph. MeasureRun and
// DrawRun without a dx array add up the same advance plus character extra per character, so a
// measured width matches the drawn one; change both together. Alignment, character extra, colours
// and position live in the DC state, so the setters here affect later calls on that DC.
int MeasureRun(DcObject& dc, FontFace& face, const std::u32string& s, size_t from, size_t to)
{
    int w = 0;
    for (size_t i = from; i < to; ++i)
        w += AdvanceOf(face, s[i]) + dc.st.textCharExtra;
    return w;
}

namespace {

// Puts one glyph's pixels on the surface with its pen position at (px, py), clipped.
void PutGlyph(Surface& s, const Region& clip, const Glyph& g, int px, int py, uint32_t value)
{
    if (g.width == 0 || g.height == 0)
        return;
    // The top offset counts upwards from the baseline while y grows downwards, hence the
    // subtraction: a pen at y 20 with top 9 puts the first row at 11.
    int x0 = px + g.left, y0 = py - g.top;
    RECT box{x0, y0, x0 + g.width, y0 + g.height};
    if (!clip.Touches(box))
        return;
    NoteScreenDamage(&s, box);
    // The glyph's part inside each rectangle of the clip, row by row; the
    // rectangles of a region do not overlap, and a pixel written twice would
    // get the same value anyway.
    const uint32_t wide = value & 0xFFFFFF;
    for (const RECT& r : clip.rects) {
        const int left = std::max<int>(r.left, box.left), right = std::min<int>(r.right, box.right);
        const int top = std::max<int>(r.top, box.top), bottom = std::min<int>(r.bottom, box.bottom);
        if (left >= right || top >= bottom)
            continue;
        for (int sy = top; sy < bottom; ++sy) {
            // Coverage rows are g.width bytes apart and indexed from the unclipped corner (x0,
            // y0), so a glyph cut at its left or top still reads the matching cells. Any nonzero
            // coverage writes the full colour; nothing is blended.
            const BYTE* cov = g.coverage.data() + static_cast<size_t>(sy - y0) * static_cast<size_t>(g.width);
            if (s.bitsPerPixel == 32) {
                BYTE* row = s.Row(sy);
                for (int sx = left; sx < right; ++sx)
                    if (cov[sx - x0])
                        std::memcpy(row + 4 * static_cast<size_t>(sx), &wide, 4);
            } else {
                for (int sx = left; sx < right; ++sx)
                    if (cov[sx - x0])
                        WritePixel(s, sx, sy, value);
            }
        }
    }
}

} // namespace

// Works in device pixels from a logical start point. Returns false before painting anything when
// the DC has no usable font face or no surface. When dx is given it must hold one entry per
// decoded character, not per UTF-8 byte.
bool DrawRun(DcObject& dc, int x, int y, const std::u32string& s, const INT* dx, const RECT* clipRect,
             const RECT* opaqueRect, size_t underlineAt)
{
    FontObject* font = DcFont(dc);
    FontFace* face = font ? FaceOf(*font) : nullptr;
    if (!face || !dc.surface)
        return false;
    const FontMetrics& m = MetricsOf(*face);
    // The remainder turns a full turn of 3600 into exactly 0, which the angle == 0 tests below
    // depend on. An escapement of 900 gives a quarter turn, with the text running up the surface.
    double angle = (font->lf.lfEscapement % 3600) * M_PI / 1800.0;
    double ca = std::cos(angle), sa = std::sin(angle);
    // Width along the baseline.
    int width = 0;
    // Each dx entry is scaled separately, just as the pen is advanced in the glyph loop, so the
    // width equals the final pen position. The character extra counts only when dx is absent.
    for (size_t i = 0; i < s.size(); ++i)
        width += dx ? ScaleX(dc, dx[i]) : AdvanceOf(*face, s[i]) + dc.st.textCharExtra;
    // The reference point per the alignment, moved to the top-left of the
    // text cell and then to the baseline start, along the rotated axes.
    UINT align = dc.st.textAlign;
    POINT ref = ToDevice(dc, x, y);
    // With TA_UPDATECP the x and y arguments are ignored in favour of the current position.
    if (align & TA_UPDATECP)
        ref = ToDevice(dc, dc.st.pos.x, dc.st.pos.y);
    double along = 0, down = 0; // offsets of the baseline start from ref
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so it must be compared whole and tested first.
    // A width of 100 gives -50 when centred and -100 when right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        along = -width / 2.0;
    else if (align & TA_RIGHT)
        along = -width;
    // TA_BASELINE (24) contains the TA_BOTTOM bit (8), so the same order matters here. For top
    // alignment an ascent of 12 puts the baseline 12 pixels below the reference point.
    if ((align & TA_BASELINE) == TA_BASELINE)
        down = 0;
    else if (align & TA_BOTTOM)
        down = -m.descent;
    else
        down = m.ascent;
    // Device axes: x right, y down; the baseline runs at -angle.
    double bx = ref.x + along * ca + down * sa;
    double by = ref.y - along * sa + down * ca;

    Region clip = EffectiveClip(dc);
    if (clipRect)
        clip = Region::Combine(clip, Region(ToSurfaceRect(dc, *clipRect)), RGN_AND);
    uint32_t fg = DcColorToPixel(dc, dc.st.textColor);
    // Backgrounds are painted before the glyphs, which would otherwise be covered.
    if (opaqueRect)
        PaintRegion(dc, Region::Combine(Region(ToSurfaceRect(dc, *opaqueRect)), clipRect ? clip : EffectiveClip(dc), RGN_AND),
                    SolidPaint(DcColorToPixel(dc, dc.st.bkColor)), R2_COPYPEN);
    // Maps a distance along the baseline and a distance below it to a device point; a negative d
    // lies above the baseline, so -m.ascent is the top of the cell.
    auto cellCorner = [&](double a, double d) {
        return POINT{static_cast<LONG>(std::lround(bx + a * ca + d * sa)), static_cast<LONG>(std::lround(by - a * sa + d * ca))};
    };
    // An explicit opaque rectangle replaces the cell background, so text reaching outside that
    // rectangle keeps what was beneath it.
    if (dc.st.bkMode == OPAQUE && !opaqueRect) {
        POINT quad[4] = {cellCorner(0, -m.ascent), cellCorner(width, -m.ascent), cellCorner(width, m.descent),
                         cellCorner(0, m.descent)};
        Region cell;
        if (angle == 0) {
            cell = Region(RECT{quad[0].x, quad[0].y, quad[2].x, quad[2].y});
        } else {
            const POINT* polys[1] = {quad};
            int counts[1] = {4};
            cell = Region::Polygon(polys, counts, 1, WINDING);
        }
        PaintRegion(dc, Region::Combine(cell, clip, RGN_AND), SolidPaint(DcColorToPixel(dc, dc.st.bkColor)), R2_COPYPEN);
    }
    double pen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const Glyph* g = GlyphOf(*face, s[i]);
        // The position is rounded afresh from the unrounded start and the total advance, so
        // rounding errors do not build up along rotated text.
        int px = static_cast<int>(std::lround(bx + pen * ca));
        int py = static_cast<int>(std::lround(by - pen * sa));
        PutGlyph(*dc.surface, clip, *g, px, py, fg);
        int adv = dx ? ScaleX(dc, dx[i]) : AdvanceOf(*face, s[i]) + dc.st.textCharExtra;
        // The default npos matches no index, so no single character is underlined. Rotated text
        // does not get this mark.
        if (i == underlineAt && angle == 0) {
            RECT u{px, py + m.underlinePos, px + adv, py + m.underlinePos + m.underlineThick};
            PaintRegion(dc, Region::Combine(Region(u), clip, RGN_AND), SolidPaint(fg), R2_COPYPEN);
        }
        pen += adv;
    }
    auto line = [&](int offset, int thick) {
        // A band along the baseline, offset downwards.
        POINT quad[4] = {cellCorner(0, offset), cellCorner(width, offset), cellCorner(width, offset + thick),
                         cellCorner(0, offset + thick)};
        const POINT* polys[1] = {quad};
        int counts[1] = {4};
        Region band = angle == 0 ? Region(RECT{quad[0].x, quad[0].y, quad[2].x, quad[2].y})
                                 : Region::Polygon(polys, counts, 1, WINDING);
        PaintRegion(dc, Region::Combine(band, clip, RGN_AND), SolidPaint(fg), R2_COPYPEN);
    };
    if (font->lf.lfUnderline)
        line(m.underlinePos, m.underlineThick);
    // The strike-out sits a third of the ascent above the baseline, 4 pixels for an ascent of 12,
    // and borrows the underline's thickness.
    if (font->lf.lfStrikeOut)
        line(-m.ascent / 3, m.underlineThick);
    if (align & TA_UPDATECP) {
        // The current position moves to the end of the text.
        dc.st.pos.x += static_cast<LONG>(std::lround(width * ca));
        dc.st.pos.y -= static_cast<LONG>(std::lround(width * sa));
    }
    return true;
}

} // namespace vl::platform::gdi

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length)
{
    DcObject* dc = GetDc(hdc);
    // The length is a byte count and must be given; a negative value is refused, not taken as "up
    // to the terminator".
    if (!dc || !text || length < 0)
        return FALSE;
    return DrawRun(*dc, x, y, DecodeUtf8(text, static_cast<size_t>(length)), nullptr, nullptr, nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || (!text && length > 0))
        return FALSE;
    std::u32string s = text ? DecodeUtf8(text, length) : std::u32string();
    // One rectangle serves both purposes, so either flag has no effect when rect is null.
    const RECT* opaque = (options & ETO_OPAQUE) ? rect : nullptr;
    const RECT* clip = (options & ETO_CLIPPED) ? rect : nullptr;
    // Without characters the rectangle can still be filled, which needs no font; the call succeeds
    // even if there is nothing to fill.
    if (s.empty()) {
        if (opaque)
            PaintRect(*dc, ToSurfaceRect(*dc, *opaque), SolidPaint(DcColorToPixel(*dc, dc->st.bkColor)), R2_COPYPEN);
        return TRUE;
    }
    return DrawRun(*dc, x, y, s, dx, clip, opaque) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int length, SIZE* size)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !size || length < 0 || (!text && length > 0))
        return FALSE;
    FontObject* font = DcFont(*dc);
    FontFace* face = font ? FaceOf(*font) : nullptr;
    if (!face)
        return FALSE;
    // Null text gets here only with length 0. The result is then width 0 with the full cell
    // height.
    std::u32string s = DecodeUtf8(text ? text : "", static_cast<size_t>(length));
    size->cx = MeasureRun(*dc, *face, s, 0, s.size());
    size->cy = MetricsOf(*face).ascent + MetricsOf(*face).descent;
    return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int length, SIZE* size) { return GetTextExtentPoint32(hdc, text, length, size); }

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !tm)
        return FALSE;
    FontObject* font = DcFont(*dc);
    FontFace* face = font ? FaceOf(*font) : nullptr;
    if (!face)
        return FALSE;
    const FontMetrics& m = MetricsOf(*face);
    const LOGFONT& lf = font->lf;
    *tm = TEXTMETRIC{};
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmHeight = m.ascent + m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmExternalLeading = m.externalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    // A weight of 0 means "don't care" in the request, so the normal weight, 400, is reported.
    tm->tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 32;
    tm->tmLastChar = 255;
    tm->tmDefaultChar = 31;
    tm->tmBreakChar = 32;
    tm->tmItalic = lf.lfItalic ? 1 : 0;
    tm->tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // TMPF_FIXED_PITCH set means a variable-pitch font.
    BYTE family = static_cast<BYTE>(lf.lfPitchAndFamily & 0xF0);
    // The family asked for wins; only FF_DONTCARE is worked out from the face. Fixed pitch is
    // tested first, and "Sans" is excluded because a name with "Sans Serif" also contains "Serif".
    if (family == 0) {
        std::string mapped = MappedFamily(lf);
        family = m.fixedPitch ? FF_MODERN : mapped.find("Serif") != std::string::npos && mapped.find("Sans") == std::string::npos ? FF_ROMAN : FF_SWISS;
    }
    // A fixed-pitch face with FF_MODERN gives 0x36, a variable-pitch one with FF_SWISS gives 0x27.
    tm->tmPitchAndFamily = static_cast<BYTE>(family | TMPF_TRUETYPE | TMPF_VECTOR | (m.fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm->tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
    return TRUE;
}

BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, INT* widths)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !widths || last < first || last - first > 0x10FFFF)
        return FALSE;
    FontObject* font = DcFont(*dc);
    FontFace* face = font ? FaceOf(*font) : nullptr;
    if (!face)
        return FALSE;
    // Both ends are included, so widths needs last - first + 1 entries: 65 to 90 fills 26. These
    // are bare advances, without the character extra.
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = AdvanceOf(*face, static_cast<char32_t>(c));
    return TRUE;
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, INT* widths) { return GetCharWidth32(hdc, first, last, widths); }

int GetTextFace(HDC hdc, int size, LPSTR name)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return 0;
    FontObject* font = DcFont(*dc);
    std::string face = font && font->lf.lfFaceName[0] ? std::string(font->lf.lfFaceName) : MappedFamily(font->lf);
    // A null buffer asks for the size needed, terminator included: 6 for "Arial".
    if (!name)
        return static_cast<int>(face.size()) + 1;
    if (size <= 0)
        return 0;
    // One byte is kept for the terminator, which the result leaves out: size 4 cuts "Arial" to
    // "Ari" and returns 3.
    size_t n = std::min(face.size(), static_cast<size_t>(size - 1));
    std::memcpy(name, face.data(), n);
    name[n] = 0;
    return static_cast<int>(n);
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return GDI_ERROR;
    // After the swap the parameter holds the previous alignment, which is returned so the caller
    // can restore it.
    std::swap(dc->st.textAlign, align);
    return align;
}

UINT GetTextAlign(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    return dc ? dc->st.textAlign : GDI_ERROR;
}

int SetTextCharacterExtra(HDC hdc, int extra)
{
    DcObject* dc = GetDc(hdc);
    // Zero and small negative values can be genuine previous extras, so failure is reported as the
    // lowest int.
    if (!dc)
        return static_cast<int>(0x80000000);
    std::swap(dc->st.textCharExtra, extra);
    return extra;
}
