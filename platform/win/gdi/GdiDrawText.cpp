// DrawText: lines, word breaking, prefixes, ellipses and alignment in a rectangle.
#include "platform/win/gdi/GdiTextLayout.h"
#include "platform/win/gdi/LineBreaking.h"

#include <algorithm>
#include <cstring>

using namespace vl::platform;
using namespace vl::platform::gdi;

namespace {

// Lays text out in a rectangle and either measures or draws it. The decoded text is split at line
// feeds, then each piece has its tabs expanded, its prefixes removed and, on request, its words
// wrapped, giving Line values whose `underline` is an index into their own `text`. Each step that
// shortens or splits a line must therefore move or clear that index. Ellipses come last, once the
// lines are final. DrawTextEx applies margins and tab length first, then hands the work to
// DrawText.
struct Line {
    std::u32string text;
    size_t underline = std::u32string::npos;
};

const std::u32string kDots = U"...";

// Takes '&' prefixes out: "&&" is a plain '&', "&x" underlines x.
Line StripPrefix(const std::u32string& s, bool noPrefix)
{
    // A later prefix replaces an earlier one, so one character at most is underlined per line.
    Line l;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!noPrefix && s[i] == U'&') {
            if (i + 1 < s.size() && s[i + 1] == U'&') {
                l.text.push_back(U'&');
                ++i;
                continue;
            }
            // The size of the output so far is the index the next character will get: "E&xit"
            // becomes "Exit" with underline 1. A lone '&' at the end is dropped and marks nothing.
            if (i + 1 < s.size())
                l.underline = l.text.size();
            continue;
        }
        l.text.push_back(s[i]);
    }
    return l;
}

std::u32string ExpandTabs(const std::u32string& s)
{
    std::u32string out;
    for (char32_t c : s) {
        if (c == U'\t') {
            // Always 1 to 8 spaces: after "ab" a tab adds 6, and at column 8 it adds a full 8.
            size_t n = 8 - out.size() % 8;
            out.append(n, U' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

struct Ctx {
    DcObject& dc;
    FontFace& face;
    int Width(const std::u32string& s) const { return MeasureRun(dc, face, s, 0, s.size()); }
};

// Word wrap with the breaking the edit control uses (LineBreaking.h); a
// word wider than the whole line stands alone on its line, or is broken
// between characters as an edit control does. The spaces that end a line
// are not drawn.
std::vector<Line> Wrap(const Ctx& c, const Line& line, int maxWidth, bool breakWords)
{
    std::vector<Line> out;
    const std::u32string& s = line.text;
    // Extra character spacing is counted here so that it takes part in choosing the breaks.
    const auto advance = [&](size_t i) { return AdvanceOf(c.face, s[i]) + c.dc.st.textCharExtra; };
    const auto isSpace = [&](size_t i) { return s[i] == U' '; };
    for (const BrokenLine& b : BreakParagraph(s.size(), maxWidth, breakWords, advance, isSpace)) {
        Line l;
        l.text = s.substr(b.start, b.end - b.start);
        while (!l.text.empty() && l.text.back() == U' ')
            l.text.pop_back();
        // The index is rebased from the paragraph to the broken line: a mark at 8 in a line that
        // starts at 6 becomes 2.
        if (line.underline != std::u32string::npos && line.underline >= b.start && line.underline < b.next)
            l.underline = line.underline - b.start;
        out.push_back(l);
    }
    return out;
}

void EndEllipsis(const Ctx& c, Line& l, int maxWidth, bool atWord)
{
    if (c.Width(l.text) <= maxWidth)
        return;
    std::u32string s = l.text;
    // If nothing fits beside the dots, `s` runs empty and the dots stand alone, even when they are
    // wider than the line.
    while (!s.empty() && c.Width(s + kDots) > maxWidth) {
        s.pop_back();
        if (atWord) {
            // Dropping one character first guarantees progress; cutting at the last space then
            // removes the rest of that word. "one two three" goes to "one two", then to "one";
            // with no space left it becomes empty.
            size_t sp = s.find_last_of(U' ');
            s = sp == std::u32string::npos ? std::u32string() : s.substr(0, sp);
        }
    }
    while (!s.empty() && s.back() == U' ')
        s.pop_back();
    l.text = s + kDots;
    // A mark on a removed character would now point into the dots or past them.
    if (l.underline >= s.size())
        l.underline = std::u32string::npos;
}

// Keeps the last path component and as much of the start as fits: "C:\a\...\name".
void PathEllipsis(const Ctx& c, Line& l, int maxWidth)
{
    if (c.Width(l.text) <= maxWidth)
        return;
    const std::u32string& s = l.text;
    size_t sep = s.find_last_of(U"\\/");
    // The tail keeps its separator and is never shortened here, so a long last component can still
    // exceed the width. Without a separator the whole text is the head and loses characters from
    // its end.
    std::u32string tail = sep == std::u32string::npos ? std::u32string() : s.substr(sep);
    std::u32string head = sep == std::u32string::npos ? s : s.substr(0, sep);
    while (!head.empty() && c.Width(head + kDots + tail) > maxWidth)
        head.pop_back();
    l.text = head + kDots + tail;
    l.underline = std::u32string::npos;
}

} // namespace

int DrawText(HDC hdc, LPCSTR text, int length, RECT* rect, UINT format)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !rect || (!text && length != 0))
        return 0;
    FontObject* font = DcFont(*dc);
    FontFace* face = font ? FaceOf(*font) : nullptr;
    if (!face)
        return 0;
    size_t len = length < 0 ? (text ? std::strlen(text) : 0) : static_cast<size_t>(length);
    std::u32string all = DecodeUtf8(text ? text : "", len);
    Ctx c{*dc, *face};
    const FontMetrics& m = MetricsOf(*face);
    int lineHeight = m.ascent + m.descent + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
    // An inverted rectangle counts as width 0.
    int maxWidth = std::max(0, ScaleX(*dc, rect->right - rect->left));
    bool single = format & DT_SINGLELINE;

    std::vector<std::u32string> raw;
    if (single) {
        std::u32string s;
        // Line ends are removed, not turned into spaces: "a\r\nb" becomes "ab".
        for (char32_t ch : all)
            if (ch != U'\r' && ch != U'\n')
                s.push_back(ch);
        raw.push_back(s);
    } else {
        std::u32string cur;
        for (char32_t ch : all) {
            if (ch == U'\r')
                continue;
            if (ch == U'\n') {
                raw.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(ch);
            }
        }
        // Pushed even when empty, so "a\n" gives two lines and empty text gives one.
        raw.push_back(cur);
    }
    std::vector<Line> lines;
    for (auto& r : raw) {
        Line l = StripPrefix((format & DT_EXPANDTABS) ? ExpandTabs(r) : r, format & DT_NOPREFIX);
        if ((format & DT_WORDBREAK) && !single) {
            for (auto& w : Wrap(c, l, maxWidth, format & DT_EDITCONTROL))
                lines.push_back(w);
        } else {
            lines.push_back(l);
        }
    }
    for (auto& l : lines) {
        // The path form runs first, so with both flags the end form can still cut a result that
        // stayed too wide.
        if (format & DT_PATH_ELLIPSIS)
            PathEllipsis(c, l, maxWidth);
        if (format & DT_END_ELLIPSIS)
            EndEllipsis(c, l, maxWidth, false);
        else if (format & DT_WORD_ELLIPSIS)
            EndEllipsis(c, l, maxWidth, true);
    }
    int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (auto& l : lines)
            widest = std::max(widest, c.Width(l.text));
        // Device widths back to logical units.
        POINT pts[2] = {{0, 0}, {widest, total}};
        DPtoLP(hdc, pts, 2);
        // Subtracting the two converted points cancels the mapping's origins and leaves a pure
        // size. Left and top stay as the caller set them.
        rect->right = rect->left + (pts[1].x - pts[0].x);
        rect->bottom = rect->top + (pts[1].y - pts[0].y);
        return total;
    }
    RECT area = *rect;
    // Both corners must be converted before the mapping mode and origins are replaced below.
    POINT origin = ToDevice(*dc, area.left, area.top);
    POINT corner = ToDevice(*dc, area.right, area.bottom);
    int y = origin.y;
    // With an area from 10 to 50 and a line height of 16, y is 10 + (40 - 16) / 2 = 22. A line
    // taller than the area starts above it.
    if (single && (format & DT_VCENTER))
        y = origin.y + ((corner.y - origin.y) - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = corner.y - lineHeight;
    // Draw in device units from the top-left of each line.
    UINT savedAlign = dc->st.textAlign;
    dc->st.textAlign = TA_LEFT | TA_TOP;
    // Taken after the alignment was changed, so the caller's alignment has to come back from
    // `savedAlign`, not from this copy.
    DcState savedMap = dc->st;
    dc->st.mapMode = MM_TEXT;
    dc->st.windowOrg = POINT{0, 0};
    dc->st.viewportOrg = POINT{0, 0};
    RECT clip{origin.x - dc->origin.x, origin.y - dc->origin.y, corner.x - dc->origin.x, corner.y - dc->origin.y};
    for (auto& l : lines) {
        // Edit controls show no partly visible last line.
        if ((format & DT_EDITCONTROL) && !single && y + lineHeight > corner.y && y > origin.y)
            break;
        int w = c.Width(l.text);
        int x = origin.x;
        if (format & DT_CENTER)
            x = origin.x + ((corner.x - origin.x) - w) / 2;
        else if (format & DT_RIGHT)
            x = corner.x - w;
        DrawRun(*dc, x - dc->origin.x, y - dc->origin.y, l.text, nullptr, (format & DT_NOCLIP) ? nullptr : &clip, nullptr,
                (format & DT_NOPREFIX) ? std::u32string::npos : l.underline);
        y += lineHeight;
    }
    // Fields are restored one by one, so other changes made to the DC state while drawing are
    // kept.
    dc->st.mapMode = savedMap.mapMode;
    dc->st.windowOrg = savedMap.windowOrg;
    dc->st.viewportOrg = savedMap.viewportOrg;
    dc->st.textAlign = savedAlign;
    return total;
}

int DrawTextEx(HDC hdc, LPSTR text, int length, RECT* rect, UINT format, DRAWTEXTPARAMS* params)
{
    if (!rect)
        return 0;
    if (params && params->cbSize != sizeof(DRAWTEXTPARAMS))
        return 0;
    // Margins are applied to a copy; the caller's rectangle changes only when measuring.
    RECT r = *rect;
    // Declared at this level because `use` may point into it until DrawText returns.
    std::string expanded;
    const char* use = text;
    int len = length;
    if (params) {
        r.left += params->iLeftMargin;
        r.right -= params->iRightMargin;
        if ((format & DT_EXPANDTABS) && (format & DT_TABSTOP) == 0 && params->iTabLength > 0 && text) {
            // Tabs stop every iTabLength characters.
            size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
            size_t col = 0;
            for (size_t i = 0; i < n; ++i) {
                if (text[i] == '\t') {
                    // With a tab length of 4, a tab at column 5 adds 3 spaces and lands on 8.
                    size_t pad = static_cast<size_t>(params->iTabLength) - col % static_cast<size_t>(params->iTabLength);
                    expanded.append(pad, ' ');
                    col += pad;
                } else {
                    expanded += text[i];
                    col = text[i] == '\n' ? 0 : col + 1;
                }
            }
            use = expanded.c_str();
            len = static_cast<int>(expanded.size());
            format &= ~static_cast<UINT>(DT_EXPANDTABS);
        }
        params->uiLengthDrawn = length < 0 ? static_cast<UINT>(text ? std::strlen(text) : 0) : static_cast<UINT>(length);
    }
    int h = DrawText(hdc, use, len, &r, format);
    if (format & DT_CALCRECT) {
        // Gives back the right margin taken off above. With left at 0, margins of 5 and 7 and text
        // 40 wide, `r.right` is 45 and the caller gets 52.
        rect->right = r.right + (params ? params->iRightMargin : 0);
        rect->bottom = r.bottom;
    }
    return h;
}
