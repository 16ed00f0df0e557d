// The EDIT class, single- and multi-line: typing, the caret and the
// selection by keys and mouse, the text limit, ES_NUMBER / ES_PASSWORD /
// ES_UPPERCASE / ES_LOWERCASE / ES_READONLY, word wrap with soft line breaks
// in multi-line edits (ES_AUTOHSCROLL turns wrapping off), left, centred and
// right lines, cut / copy / paste through the clipboard, the line queries and
// EN_ notifications to the parent. Text is UTF-8 with CR LF between hard
// lines; indexes are byte offsets and the caret moves by whole characters.
#include "platform/win/Clipboard.h"
#include "platform/win/Memory.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/TextEncoding.h"
#include "platform/win/controls/ControlUtil.h"
#include "platform/win/gdi/LineBreaking.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace vl::platform::controls {

namespace {

// Runs an edit control: EditProc turns window messages into changes of the window's EditState and
// repaints from it. Typing, pasting, deleting and EM_REPLACESEL go through Replace, which keeps
// the limit, copies the text to the window, rebuilds the lines and tells the parent; WM_SETTEXT
// goes through SetText. Caret, mouse, scrolling and painting work from the lines Layout makes, so
// Layout has to run after a change of text, font, width or password character, and before Redraw,
// which scrolls to the caret.
constexpr size_t kMaxLimit = 0x7FFFFFFE;
// Pixels kept free at the left and right of the text while no rectangle has been set by
// EM_SETRECT.
constexpr int kMargin = 2;

// One displayed line: the characters [start, end) are shown; `next` is where
// the following line starts (after CR LF for a hard break, after the spaces
// that end it for a soft one).
struct Line {
    size_t start = 0;
    size_t end = 0;
    size_t next = 0;
    // True where wrapping ended the line. No bytes of the text stand for such a break, so `end`
    // and `next` are equal.
    bool soft = false;
};

// The state of one control, made at WM_NCCREATE and freed at WM_NCDESTROY. Both selection ends are
// byte offsets no greater than the text's size, and equal ends mean no selection. `lines` holds
// offsets into `text` and is stale once the text changes, until Layout runs.
struct EditState {
    std::string text;
    size_t anchor = 0;  // the fixed end of the selection
    size_t caret = 0;   // the moving end
    // Counted in bytes, not characters. Replace applies it; text set by WM_SETTEXT may be longer.
    size_t limit = 30000;
    int scroll = 0;     // pixels scrolled off to the left
    int topLine = 0;    // first line shown (multi-line)
    // A client x in pixels rather than a character count; -1 means no vertical move is under way.
    int wantX = -1;     // column kept by Up and Down
    bool modified = false;
    bool focus = false;
    bool selecting = false;
    // When set, a wrapping edit reports its soft breaks in WM_GETTEXT and WM_GETTEXTLENGTH.
    bool fmtLines = false;
    bool ownRect = false;
    RECT rect{0, 0, 0, 0};  // the formatting rectangle when set by EM_SETRECT
    // Zero shows the text itself.
    char password = 0;
    HFONT font = nullptr;
    // A starting value; Layout replaces it with the height of the font.
    int lineHeight = 16;
    std::vector<Line> lines;
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
bool Multi(HWND hwnd) { return (StyleOf(hwnd) & ES_MULTILINE) != 0; }
bool Wraps(HWND hwnd) { return Multi(hwnd) && !(StyleOf(hwnd) & (ES_AUTOHSCROLL | WS_HSCROLL)); }
size_t SelStart(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t SelEnd(const EditState& s) { return std::max(s.anchor, s.caret); }

// UTF-8 bytes after the first of a character have the form 10xxxxxx: in C3 A9, the byte A9 masked
// with C0 gives 80.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Character steps; CR LF counts as one.
size_t Prev(const std::string& t, size_t i)
{
    if (i == 0)
        return 0;
    // In "a\r\nb" the step back from 3 lands on 1, so the caret does not stop between CR and LF.
    if (i >= 2 && t[i - 1] == '\n' && t[i - 2] == '\r')
        return i - 2;
    --i;
    while (i > 0 && Continuation(t[i]))
        --i;
    return i;
}

size_t Next(const std::string& t, size_t i)
{
    // At or past the end the result is the size, so loops that step with Next come to a stop.
    if (i >= t.size())
        return t.size();
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
        return i + 2;
    ++i;
    while (i < t.size() && Continuation(t[i]))
        ++i;
    return i;
}

// Puts an index on a character boundary, never inside CR LF.
size_t Snap(const std::string& t, size_t i)
{
    // Takes any number, such as an offset from a program's EM_SETSEL, and moves it back, never
    // forward. Inside C3 A9, index 1 becomes 0.
    i = std::min(i, t.size());
    while (i > 0 && i < t.size() && Continuation(t[i]))
        --i;
    if (i > 0 && i < t.size() && t[i] == '\n' && t[i - 1] == '\r')
        --i;
    return i;
}

// What the characters [a, b) look like: the password character once per
// character, else the text itself.
std::string Shown(const EditState& s, size_t a, size_t b)
{
    if (s.password == 0)
        return s.text.substr(a, b - a);
    std::string out;
    // Stepping by Next gives one mark per character, so a letter of two bytes does not show as two
    // marks.
    for (size_t i = a; i < b; i = Next(s.text, i))
        out += s.password;
    return out;
}

// A DC of the control with its font selected, for measuring.
class MeasureDc {
public:
    MeasureDc(HWND hwnd, HFONT font) : hwnd_(hwnd), dc_(GetDC(hwnd))
    {
        old_ = SelectObject(dc_, FontOrDefault(font));
    }
    ~MeasureDc()
    {
        // The old font goes back in before the release, so the DC is not returned with the
        // control's font still selected.
        SelectObject(dc_, old_);
        ReleaseDC(hwnd_, dc_);
    }
    MeasureDc(const MeasureDc&) = delete;
    MeasureDc& operator=(const MeasureDc&) = delete;
    // The width in pixels of UTF-8 text; an empty text or a failed call gives 0.
    int Width(const std::string& text) const
    {
        SIZE size{0, 0};
        GetTextExtentPoint32(dc_, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    HDC dc() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
    HGDIOBJ old_;
};

RECT FormatRect(HWND hwnd, const EditState& s)
{
    if (s.ownRect)
        return s.rect;
    RECT r;
    GetClientRect(hwnd, &r);
    // The right edge is held at the left one, so a very narrow control gives an empty rectangle,
    // not a reversed one.
    return RECT{r.left + kMargin, r.top + 1, std::max(r.left + kMargin, r.right - kMargin), r.bottom};
}

int VisibleLines(HWND hwnd, const EditState& s)
{
    RECT r = FormatRect(hwnd, s);
    // Whole lines only: a height of 100 with lines of 16 gives 6. The least answer is 1, so paging
    // and scrolling to the caret still work in a tiny control.
    return std::max(1, static_cast<int>(r.bottom - r.top) / std::max(1, s.lineHeight));
}

// Breaks one hard line [start, end) to `width` pixels with the breaking
// DrawText uses: a line ends after the last space that fits (its spaces
// stay shown on it), and a word wider than the whole line is broken
// between characters.
void WrapParagraph(const EditState& s, const MeasureDc& m, size_t start, size_t end, int width,
                   std::vector<Line>& out)
{
    std::vector<size_t> at; // byte offset of each character, and the end
    for (size_t i = start; i < end; i = Next(s.text, i))
        at.push_back(i);
    const size_t count = at.size();
    // The closing entry lets at[c + 1] be read for the last character and gives the offset just
    // past it.
    at.push_back(end);
    // Measured as shown, so a password is wrapped by the width of its marks.
    const auto advance = [&](size_t c) { return m.Width(Shown(s, at[c], at[c + 1])); };
    const auto isSpace = [&](size_t c) { return s.text[at[c]] == ' '; };
    for (const BrokenLine& l : BreakParagraph(count, width, true, advance, isSpace)) {
        // A soft line shows its spaces: it runs to where the next one starts.
        if (l.soft)
            out.push_back(Line{at[l.start], at[l.next], at[l.next], true});
        else
            out.push_back(Line{at[l.start], end, end, false});
    }
}

// A multi-line edit made with WS_VSCROLL keeps its bar in lines: the range
// the lines, the page the lines that show, the thumb at the first shown.
void SyncScrollBar(HWND hwnd, const EditState& s)
{
    if (!Multi(hwnd) || !(StyleOf(hwnd) & WS_VSCROLL))
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // SIF_DISABLENOSCROLL greys the bar when all lines fit instead of hiding it; hiding would
    // change the client width and so the wrapping.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The range includes its end, so 10 lines run from 0 to 9.
    info.nMax = std::max(0, static_cast<int>(s.lines.size()) - 1);
    info.nPage = static_cast<UINT>(VisibleLines(hwnd, s));
    info.nPos = s.topLine;
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// Rebuilds `lines` and `lineHeight` from the text, font and width, and holds topLine within the
// new count. It neither scrolls to the caret nor repaints; callers do that next.
void Layout(HWND hwnd, EditState& s)
{
    MeasureDc m(hwnd, s.font);
    TEXTMETRIC tm{};
    if (GetTextMetrics(m.dc(), &tm) && tm.tmHeight > 0)
        s.lineHeight = tm.tmHeight;
    s.lines.clear();
    if (!Multi(hwnd)) {
        s.lines.push_back(Line{0, s.text.size(), s.text.size(), false});
        return;
    }
    RECT r = FormatRect(hwnd, s);
    int width = std::max(1, static_cast<int>(r.right - r.left));
    bool wrap = Wraps(hwnd);
    size_t start = 0;
    while (true) {
        size_t lf = s.text.find('\n', start);
        size_t end = lf == std::string::npos ? s.text.size() : lf;
        // In "ab\r\ncd" the LF is at 3, so the line shows [0, 2) and the next one starts at 4. A
        // lone LF also ends a line, with no CR to leave out.
        size_t shownEnd = (end > start && s.text[end - 1] == '\r') ? end - 1 : end;
        if (wrap)
            WrapParagraph(s, m, start, shownEnd, width, s.lines);
        else
            s.lines.push_back(Line{start, shownEnd, shownEnd, false});
        if (lf == std::string::npos)
            break;
        // Only the last piece of a wrapped paragraph steps over the break. This counts on
        // WrapParagraph adding a line for an empty paragraph too. A text ending in LF goes round
        // once more and gets an empty last line.
        s.lines.back().next = lf + 1;
        start = lf + 1;
    }    s.topLine = std::max(0, std::min(s.topLine, static_cast<int>(s.lines.size()) - 1));
    SyncScrollBar(hwnd, s);
}

// A formatting rectangle that changed size shows as many lines as it can:
// lines scrolled away above come back rather than leave an empty space at
// the foot (a box grown line by line while typing shows its first line).
void FillFormatRect(HWND hwnd, EditState& s)
{
    if (!Multi(hwnd))
        return;
    const int lines = std::max(1, static_cast<int>(s.lines.size()));
    // With 10 lines, 6 of them visible and topLine at 7, the top goes back to 4, which fills the
    // rectangle.
    const int top = std::max(0, std::min(s.topLine, lines - VisibleLines(hwnd, s)));
    if (top != s.topLine) {
        s.topLine = top;
        SyncScrollBar(hwnd, s);
    }
}

// The last line that starts at or before the index. An index on a soft break therefore belongs to
// the later line, and one inside CR LF to the line before it.
int LineOf(const EditState& s, size_t index)
{
    int line = 0;
    for (size_t i = 1; i < s.lines.size(); ++i)
        if (s.lines[i].start <= index)
            line = static_cast<int>(i);
    return line;
}

int LineCount(const EditState& s) { return std::max(1, static_cast<int>(s.lines.size())); }

// Left edge of a line's text in client coordinates (alignment and scrolling).
int LineLeft(HWND hwnd, const EditState& s, const MeasureDc& m, const Line& line)
{
    RECT r = FormatRect(hwnd, s);
    DWORD style = StyleOf(hwnd);
    int left = r.left - s.scroll;
    if (Multi(hwnd) && (style & (ES_CENTER | ES_RIGHT))) {
        // The spaces a soft break leaves at a line's end are shown but not
        // aligned: the line stands where DrawText puts the same break.
        size_t end = line.end;
        if (line.soft && s.password == 0)
            while (end > line.start && s.text[end - 1] == ' ')
                --end;
        int w = m.Width(Shown(s, line.start, end));
        // Negative when the line is wider than the rectangle; the text then starts left of it.
        int room = static_cast<int>(r.right - r.left) - w;
        left = r.left + ((style & ES_RIGHT) ? room : room / 2);
    }
    return left;
}

// Client position of the caret's left edge at `index`.
POINT PositionOf(HWND hwnd, const EditState& s, const MeasureDc& m, size_t index)
{
    int li = LineOf(s, index);
    const Line& line = s.lines[static_cast<size_t>(li)];
    // An index in the line break, past the characters shown, is held at the line's end.
    size_t upTo = std::min(std::max(index, line.start), line.end);
    RECT r = FormatRect(hwnd, s);
    return POINT{LineLeft(hwnd, s, m, line) + m.Width(Shown(s, line.start, upTo)),
                 r.top + (li - s.topLine) * s.lineHeight};
}

// Turns a client x into the nearest character boundary of line `li`, the reverse of PositionOf.
size_t IndexInLine(HWND hwnd, const EditState& s, const MeasureDc& m, int li, int x)
{
    const Line& line = s.lines[static_cast<size_t>(li)];
    int left = LineLeft(hwnd, s, m, line);
    int prevW = 0;
    size_t i = line.start;
    while (i < line.end) {
        size_t n = Next(s.text, i);
        // Measured from the line's start each time, as PositionOf and Paint do, so a click agrees
        // with what is drawn even where single widths do not add up.
        int w = m.Width(Shown(s, line.start, n));
        if (left + w > x) {
            // The middle of the character decides the side: for one spanning 10 to 20, x = 14
            // lands before it and x = 15 after it.
            int mid = left + (prevW + w) / 2;
            return x < mid ? i : n;
        }
        prevW = w;
        i = n;
    }
    // A soft line's end is the start of the next one; stay before its last space.
    if (line.soft && line.end > line.start)
        return Prev(s.text, line.end);
    return line.end;
}

size_t IndexAt(HWND hwnd, const EditState& s, int x, int y)
{
    MeasureDc m(hwnd, s.font);
    RECT r = FormatRect(hwnd, s);
    // Above the rectangle the line is one before the top, which lets a drag scroll upward. Plain
    // division would not do: -5 / 16 is 0, the top line itself.
    int li = s.topLine + (y < r.top ? -1 : (y - r.top) / std::max(1, s.lineHeight));
    li = std::max(0, std::min(li, LineCount(s) - 1));
    return IndexInLine(hwnd, s, m, li, x);
}

// Moves topLine and scroll only as far as needed to show the caret. `lines` must be up to date.
void ScrollToCaret(HWND hwnd, EditState& s)
{
    MeasureDc m(hwnd, s.font);
    RECT r = FormatRect(hwnd, s);
    if (Multi(hwnd)) {
        int li = LineOf(s, s.caret);
        int rows = VisibleLines(hwnd, s);
        if (li < s.topLine)
            s.topLine = li;
        else if (li >= s.topLine + rows)
            s.topLine = li - rows + 1;
        s.topLine = std::max(0, std::min(s.topLine, LineCount(s) - 1));
        SyncScrollBar(hwnd, s);
    }
    DWORD style = StyleOf(hwnd);
    // Without horizontal scrolling an older offset is dropped, or the text would stay shifted
    // after a style change.
    if (!(style & ES_AUTOHSCROLL) || Wraps(hwnd)) {
        s.scroll = 0;
        return;
    }
    const Line& line = s.lines[static_cast<size_t>(LineOf(s, s.caret))];
    int x = m.Width(Shown(s, line.start, std::max(line.start, std::min(s.caret, line.end))));
    int visible = std::max(1, static_cast<int>(r.right - r.left));
    // Jumps a third of the width further than needed, so typing at the edge does not scroll at
    // each character. With 90 pixels visible and the caret at 100, scroll goes from 0 to 40.
    if (x < s.scroll)
        s.scroll = std::max(0, x - visible / 3);
    else if (x > s.scroll + visible)
        s.scroll = x - visible + visible / 3;
}

// Always brings the caret into view. Code that scrolls away from the caret on purpose, such as the
// wheel, calls InvalidateRect by itself instead.
void Redraw(HWND hwnd, EditState& s)
{
    ScrollToCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Keeps the copy of the text that default WM_GETTEXT handling reads. It calls DefWindowProc
// directly, because a WM_SETTEXT sent to the control would end in SetText and reset the caret and
// the modified flag.
void SyncText(HWND hwnd, const EditState& s)
{
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
}

// The text with soft line breaks shown as CR CR LF.
std::string Formatted(const EditState& s)
{
    std::string out;
    for (const Line& line : s.lines) {
        // Copying up to `next` takes a hard break's own CR LF along; soft lines get their mark
        // after their spaces.
        out.append(s.text, line.start, line.next - line.start);
        if (line.soft)
            out += "\r\r\n";
    }
    return out;
}

bool Formats(HWND hwnd, const EditState& s) { return s.fmtLines && Wraps(hwnd); }

// Puts `insert` in place of the selection; false when nothing changed.
bool Replace(HWND hwnd, EditState& s, std::string insert, bool notify)
{
    size_t a = SelStart(s);
    size_t b = SelEnd(s);
    size_t keep = s.text.size() - (b - a);
    // What the selection frees counts as room: with limit 10, 8 bytes of text and 3 selected, 5
    // are kept and 5 may go in. A text already over the limit gives no room rather than wrapping
    // below zero.
    size_t room = s.limit > keep ? s.limit - keep : 0;
    bool cut = false;
    if (insert.size() > room) {
        size_t n = room;
        // insert[n] is the first byte dropped; if it continues a character, the whole character
        // goes. The test below keeps a CR LF pair together in the same way.
        while (n > 0 && n < insert.size() && Continuation(insert[n]))
            --n;
        if (n > 0 && n < insert.size() && insert[n] == '\n' && insert[n - 1] == '\r')
            --n;
        insert.resize(n);
        cut = true;
    }
    // An empty insert over a selection still goes on, as that is how deleting works. Only when
    // nothing would change does it stop here.
    if (insert.empty() && a == b) {
        if (cut && notify)
            Notify(hwnd, EN_MAXTEXT);
        return false;
    }
    s.text.replace(a, b - a, insert);
    s.caret = s.anchor = a + insert.size();
    s.modified = true;
    s.wantX = -1;
    // The window's copy and the lines are renewed before any notification, so a parent that reads
    // the text during EN_UPDATE or EN_CHANGE gets the new one.
    SyncText(hwnd, s);
    Layout(hwnd, s);
    // EN_UPDATE goes out before the new text is invalidated for painting, EN_CHANGE after.
    if (notify)
        Notify(hwnd, EN_UPDATE);
    Redraw(hwnd, s);
    if (notify)
        Notify(hwnd, EN_CHANGE);
    if (cut && notify)
        Notify(hwnd, EN_MAXTEXT);
    return true;
}

// Moves the moving end of the selection; without `extend` the fixed end follows and the selection
// is gone. `keepColumn` is for vertical moves, which must not lose wantX.
void MoveCaret(HWND hwnd, EditState& s, size_t to, bool extend, bool keepColumn = false)
{
    s.caret = Snap(s.text, to);
    if (!extend)
        s.anchor = s.caret;
    if (!keepColumn)
        s.wantX = -1;
    Redraw(hwnd, s);
}

// ---- Clipboard -------------------------------------------------------------

void CopySelection(HWND hwnd, EditState& s)
{
    size_t a = SelStart(s), b = SelEnd(s);
    // Refused before the clipboard is opened, so its old contents stay, and a password is not
    // copied out.
    if (a == b || s.password != 0)
        return;
    if (!OpenClipboard(hwnd))
        return;
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, b - a + 1);
    if (auto* p = static_cast<char*>(mem != nullptr ? GlobalLock(mem) : nullptr)) {
        std::memcpy(p, s.text.data() + a, b - a);
        p[b - a] = '\0';
        GlobalUnlock(mem);
        // Once accepted, the block belongs to the clipboard and must not be freed here; only a
        // refused one is.
        if (SetClipboardData(CF_TEXT, mem) == nullptr)
            GlobalFree(mem);
    }
    CloseClipboard();
}

void Paste(HWND hwnd, EditState& s)
{
    if (StyleOf(hwnd) & ES_READONLY)
        return;
    if (!OpenClipboard(hwnd))
        return;
    std::string text;
    HANDLE mem = GetClipboardData(CF_TEXT);
    if (const auto* p = static_cast<const char*>(mem != nullptr ? GlobalLock(mem) : nullptr)) {
        // The text ends at its terminator or at the end of the block, whichever comes first.
        size_t size = GlobalSize(mem);
        // Copied while the block is locked and the clipboard open, since the block is not ours to
        // keep.
        text.assign(p, strnlen(p, size));
        GlobalUnlock(mem);
    }
    CloseClipboard();
    if (text.empty())
        return;
    if (!Multi(hwnd)) {
        // One line only: the text up to its first line break.
        size_t br = text.find_first_of("\r\n");
        if (br != std::string::npos)
            text.resize(br);
    } else {
        // Line feeds alone become CR LF.
        std::string fixed;
        for (size_t i = 0; i < text.size(); ++i) {
            // "a\nb" becomes "a\r\nb", while an LF that already follows a CR is left as it is.
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                fixed += '\r';
            fixed += text[i];
        }
        text.swap(fixed);
    }
    DWORD style = StyleOf(hwnd);
    if (style & (ES_UPPERCASE | ES_LOWERCASE))
        for (char& c : text)
            c = static_cast<char>((style & ES_UPPERCASE) ? std::toupper(static_cast<unsigned char>(c))
                                                           : std::tolower(static_cast<unsigned char>(c)));
    Replace(hwnd, s, text, true);
}

void Cut(HWND hwnd, EditState& s)
{
    // The password test matters here as well: CopySelection would refuse, and the text would then
    // be deleted without having been copied.
    if ((StyleOf(hwnd) & ES_READONLY) || s.password != 0 || s.anchor == s.caret)
        return;
    CopySelection(hwnd, s);
    Replace(hwnd, s, "", true);
}

// ---- Keys ------------------------------------------------------------------

// A typed character (a Unicode code point) goes in as its UTF-8 bytes.
void OnChar(HWND hwnd, EditState& s, WPARAM ch)
{
    DWORD style = StyleOf(hwnd);
    switch (ch) {
    case 3: CopySelection(hwnd, s); return;   // Ctrl+C
    case 22: Paste(hwnd, s); return;          // Ctrl+V
    case 24: Cut(hwnd, s); return;            // Ctrl+X
    case 1:                                   // Ctrl+A
        // Fixing the anchor at 0 and extending to the end selects everything, with the caret last.
        s.anchor = 0;
        MoveCaret(hwnd, s, s.text.size(), true);
        return;
    default: break;
    }
    if (ch == '\b') {
        if (style & ES_READONLY)
            return;
        if (s.anchor == s.caret) {
            if (s.caret == 0)
                return;
            // Backspace without a selection first selects the character before the caret, so
            // Replace deletes it whole, be it several bytes or a CR LF.
            s.anchor = Prev(s.text, s.caret);
        }
        Replace(hwnd, s, "", true);
        return;
    }
    if (style & ES_READONLY)
        return;
    if ((ch == '\r' || ch == '\n') && Multi(hwnd)) {
        Replace(hwnd, s, "\r\n", true);
        return;
    }
    if (ch == '\t' && Multi(hwnd)) {
        Replace(hwnd, s, "\t", true);
        return;
    }
    // Control characters, halves of surrogate pairs and values past
    // Unicode type nothing.
    if (ch < 0x20 || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF)
        return;
    if ((style & ES_NUMBER) && !(ch >= '0' && ch <= '9')) {
        MessageBeep(0);
        return;
    }
    // Case is changed for ASCII only; toupper and tolower are not defined for most larger code
    // points.
    if (ch < 0x80 && (style & ES_UPPERCASE))
        ch = static_cast<WPARAM>(std::toupper(static_cast<int>(ch)));
    else if (ch < 0x80 && (style & ES_LOWERCASE))
        ch = static_cast<WPARAM>(std::tolower(static_cast<int>(ch)));
    Replace(hwnd, s, EncodeUtf8(std::u32string(1, static_cast<char32_t>(ch))), true);
}

bool WordChar(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

// Skips the gap before the index, then the word: in "one two " it goes from 8 to 7 and on to 4.
// Bytes of longer characters count as word characters, so stepping byte by byte ends at a
// boundary.
size_t WordLeft(const std::string& t, size_t i)
{
    while (i > 0 && !WordChar(t[i - 1]))
        i = Prev(t, i);
    while (i > 0 && WordChar(t[i - 1]))
        --i;
    return Snap(t, i);
}

// Goes past the rest of the word and the gap after it, to the next word's start: in "one two",
// from 0 to 4.
size_t WordRight(const std::string& t, size_t i)
{
    while (i < t.size() && WordChar(t[i]))
        ++i;
    while (i < t.size() && !WordChar(t[i]))
        i = Next(t, i);
    return Snap(t, i);
}

// Up and Down keep the column the caret had when the vertical move began.
void MoveLines(HWND hwnd, EditState& s, int delta, bool extend)
{
    MeasureDc m(hwnd, s.font);
    int li = LineOf(s, s.caret);
    // Taken only at the first step, so passing through a short line does not lose the wider
    // column.
    if (s.wantX < 0)
        s.wantX = PositionOf(hwnd, s, m, s.caret).x;
    int to = std::max(0, std::min(li + delta, LineCount(s) - 1));
    // Up on the first line goes to its start; Down on the last leaves the caret where it is.
    size_t index = to == li ? (delta < 0 ? s.lines[static_cast<size_t>(li)].start : s.caret)
                            : IndexInLine(hwnd, s, m, to, s.wantX);
    MoveCaret(hwnd, s, index, extend, true);
}

void OnKey(HWND hwnd, EditState& s, UINT vk)
{
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool multi = Multi(hwnd);
    // Refers into `lines`, which Replace rebuilds, so it must not be read after a call that
    // changes the text.
    const Line& line = s.lines[static_cast<size_t>(LineOf(s, s.caret))];
    switch (vk) {
    case VK_LEFT:
        // Ctrl moves by words. A plain Left with a selection only drops it, going to its left end
        // without a further step; Right does the same at the other end.
        if (ctrl)
            MoveCaret(hwnd, s, WordLeft(s.text, s.caret), shift);
        else if (!shift && s.anchor != s.caret)
            MoveCaret(hwnd, s, SelStart(s), false);
        else
            MoveCaret(hwnd, s, Prev(s.text, s.caret), shift);
        break;
    case VK_RIGHT:
        if (ctrl)
            MoveCaret(hwnd, s, WordRight(s.text, s.caret), shift);
        else if (!shift && s.anchor != s.caret)
            MoveCaret(hwnd, s, SelEnd(s), false);
        else
            MoveCaret(hwnd, s, Next(s.text, s.caret), shift);
        break;
    case VK_UP:
    case VK_DOWN:
        if (multi)
            MoveLines(hwnd, s, vk == VK_UP ? -1 : 1, shift);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        // One line less than a page, so a line of the old view stays visible.
        if (multi)
            MoveLines(hwnd, s, (vk == VK_PRIOR ? -1 : 1) * std::max(1, VisibleLines(hwnd, s) - 1), shift);
        break;
    case VK_HOME:
        MoveCaret(hwnd, s, (ctrl || !multi) ? 0 : line.start, shift);
        break;
    case VK_END: {
        size_t end = line.end;
        // The end offset of a soft line is already the start of the next one, so End stops before
        // the last character to stay on this line.
        if (line.soft && end > line.start)
            end = Prev(s.text, end);
        MoveCaret(hwnd, s, (ctrl || !multi) ? s.text.size() : end, shift);
        break;
    }
    case VK_INSERT:
        if (shift)
            Paste(hwnd, s);
        else if (ctrl)
            CopySelection(hwnd, s);
        break;
    case VK_DELETE:
        if (StyleOf(hwnd) & ES_READONLY)
            break;
        if (shift) {
            Cut(hwnd, s);
            break;
        }
        if (s.anchor == s.caret) {
            if (s.caret >= s.text.size())
                break;
            // Selects the character after the caret and lets Replace remove it.
            s.anchor = Next(s.text, s.caret);
        }
        Replace(hwnd, s, "", true);
        break;
    default: break;
    }
}

// ---- Painting --------------------------------------------------------------

void Paint(HWND hwnd, HDC dc, EditState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // Disabled and read-only edits ask for their colours as static text does.
    UINT ctl = (!enabled || (style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = ControlBrush(hwnd, dc, ctl);
    FillRect(dc, &client, brush);
    // Set after the brush is asked for, so the grey wins over a text colour chosen in answer to
    // that request.
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // Kept because the selection changes the colour; each line starts again with this one.
    COLORREF textColor = GetTextColor(dc);
    MeasureDc m(hwnd, s.font);
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(s.font));
    SetBkMode(dc, TRANSPARENT);
    RECT fmt = FormatRect(hwnd, s);
    HRGN clip = CreateRectRgn(fmt.left, fmt.top, fmt.right, fmt.bottom);
    ExtSelectClipRgn(dc, clip, RGN_AND);
    // The DC keeps its own copy of the region, so this one can go at once.
    DeleteObject(clip);
    bool showSelection = s.focus || (style & ES_NOHIDESEL);
    size_t a = SelStart(s), b = SelEnd(s);
    // One row more than fits whole, for a line partly visible at the bottom.
    int rows = VisibleLines(hwnd, s) + 1;
    for (int li = s.topLine; li < LineCount(s) && li < s.topLine + rows; ++li) {
        const Line& line = s.lines[static_cast<size_t>(li)];
        int x = LineLeft(hwnd, s, m, line);
        int y = fmt.top + (li - s.topLine) * s.lineHeight;
        std::string shown = Shown(s, line.start, line.end);
        SetTextColor(dc, textColor);
        TextOut(dc, x, y, shown.c_str(), static_cast<int>(shown.size()));
        // The part of the selection on this line. Line breaks lie outside it and get no highlight.
        size_t sa = std::max(a, line.start), sb = std::min(b, line.end);
        if (showSelection && a != b && sa < sb) {
            int left = x + m.Width(Shown(s, line.start, sa));
            std::string part = Shown(s, sa, sb);
            RECT sel{left, y, left + m.Width(part), y + s.lineHeight};
            FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            // The selected part is drawn a second time over its highlight, in place of the text
            // already there.
            TextOut(dc, sel.left, y, part.c_str(), static_cast<int>(part.size()));
        }
    }
    // The caret is a bar one pixel wide drawn with the text, so moving it or losing the focus
    // needs a repaint.
    if (s.focus) {
        POINT at = PositionOf(hwnd, s, m, s.caret);
        RECT caret{at.x, at.y, at.x + 1, at.y + s.lineHeight};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    SelectObject(dc, oldFont);
}

void SetText(HWND hwnd, EditState& s, LPCSTR text)
{
    // The limit is not applied here, and a null text counts as an empty one.
    s.text = text != nullptr ? text : "";
    // Soft line breaks read out earlier (CR CR LF) are not text: wrapping makes them again.
    if (Multi(hwnd))
        for (size_t at = s.text.find("\r\r\n"); at != std::string::npos; at = s.text.find("\r\r\n", at))
            s.text.erase(at, 3);
    // New text starts from scratch: caret at 0, no scrolling, not modified. The lines are rebuilt
    // last, from the cleaned text.
    s.anchor = s.caret = 0;
    s.scroll = 0;
    s.topLine = 0;
    s.modified = false;
    s.wantX = -1;
    Layout(hwnd, s);
}

// Tells IsDialogMessage which keys the edit keeps. Characters and arrows stay here, while Tab is
// not claimed and so moves the focus. Enter is claimed only when the message itself is passed
// along.
UINT DialogCode(HWND hwnd, const MSG* msg)
{
    UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // A multi-line edit with ES_WANTRETURN takes Enter for a new line.
    if (msg != nullptr && Multi(hwnd) && (StyleOf(hwnd) & ES_WANTRETURN) &&
        ((msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) || (msg->message == WM_CHAR && msg->wParam == '\r')))
        code |= DLGC_WANTALLKEYS;
    return code;
}

} // namespace

// The window procedure. The first switch handles creation and destruction, when the state may not
// exist; the second can count on the state and on at least one line. A `break` in the second
// leaves the message to DefWindowProc.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    EditState* s = StateOf<EditState>(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        EditState* made = CreateState<EditState>(hwnd);
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // A name that is really a resource number is not a pointer to text and must not be read as
        // one.
        if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
            made->text = cs->lpszName;
        if (cs != nullptr && (cs->style & ES_PASSWORD) && !(cs->style & ES_MULTILINE))
            made->password = '*';
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
        if (s != nullptr)
            Layout(hwnd, *s);
        return 0;
    case WM_NCDESTROY:
        // Frees the state, so `s` must not be used afterwards.
        DestroyState<EditState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    // Covers messages that come before WM_NCCREATE or after the state is gone.
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // Messages can arrive between WM_NCCREATE and WM_CREATE, before the first layout, and the
    // handlers below index `lines` without checking.
    if (s->lines.empty())
        Layout(hwnd, *s);
    switch (msg) {
    case WM_GETDLGCODE: return DialogCode(hwnd, reinterpret_cast<const MSG*>(lParam));
    // Paint fills the whole client area, so erasing it first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
        // A new width can change the wrapping, so the lines come first, then the top line, then
        // the scroll to the caret.
        Layout(hwnd, *s);
        FillFormatRect(hwnd, *s);
        Redraw(hwnd, *s);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        Layout(hwnd, *s);
        FillFormatRect(hwnd, *s);
        ScrollToCaret(hwnd, *s);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
        SetText(hwnd, *s, reinterpret_cast<LPCSTR>(lParam));
        // The default handling gets the cleaned text rather than lParam, so the window's copy
        // matches the state without the soft breaks.
        LRESULT r = DefWindowProc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(s->text.c_str()));
        // Multi-line edits do not report text set by the program.
        bool notify = !Multi(hwnd);
        if (notify)
            Notify(hwnd, EN_UPDATE);
        Redraw(hwnd, *s);
        if (notify)
            Notify(hwnd, EN_CHANGE);
        return r;
    }
    case WM_GETTEXT: {
        if (!Formats(hwnd, *s))
            break;
        if (wParam == 0 || lParam == 0)
            return 0;
        std::string text = Formatted(*s);
        auto* out = reinterpret_cast<char*>(lParam);
        // wParam counts the terminator: a size of 10 copies at most 9 bytes.
        size_t n = std::min(static_cast<size_t>(wParam) - 1, text.size());
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        if (!Formats(hwnd, *s))
            break;
        return static_cast<LRESULT>(Formatted(*s).size());
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_CHAR: OnChar(hwnd, *s, wParam); return 0;
    case WM_KEYDOWN: OnKey(hwnd, *s, static_cast<UINT>(wParam)); return 0;
    case WM_MOUSEWHEEL:
        if (!Multi(hwnd))
            break;
        // Three lines a notch.
        s->topLine = std::max(0, std::min(s->topLine - 3 * static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA,
                                          LineCount(*s) - 1));
        // The caret is not followed here, so it may scroll out of view until the next move or
        // edit.
        SyncScrollBar(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_VSCROLL: {
        if (!Multi(hwnd))
            break;
        int rows = VisibleLines(hwnd, *s);
        // The last argument is the highest top line that still fills the view: 20 lines in 6 rows
        // give 14.
        int top = ScrolledTop(hwnd, LOWORD(wParam), s->topLine, rows, std::max(0, LineCount(*s) - rows));
        if (top != s->topLine) {
            s->topLine = top;
            SyncScrollBar(hwnd, *s);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // Taking the focus sends notifications, and a parent may destroy the control while
        // handling them; the state would then be gone too.
        if (!IsWindow(hwnd))
            return 0;
        size_t at = IndexAt(hwnd, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        MoveCaret(hwnd, *s, at, (wParam & MK_SHIFT) != 0);
        s->selecting = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->selecting && GetCapture() == hwnd)
            MoveCaret(hwnd, *s, IndexAt(hwnd, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (s->selecting) {
            // Cleared before the release, which itself sends WM_CAPTURECHANGED.
            s->selecting = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED: s->selecting = false; return 0;
    case WM_LBUTTONDBLCLK: {
        // Selects the word under the pointer.
        size_t at = IndexAt(hwnd, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        size_t a = at, b = at;
        // Words end at spaces, tabs and line breaks only, so punctuation is selected along with
        // the word.
        while (a > 0 && WordChar(s->text[a - 1]))
            --a;
        while (b < s->text.size() && WordChar(s->text[b]))
            ++b;
        s->anchor = Snap(s->text, a);
        MoveCaret(hwnd, *s, b, true);
        return 0;
    }
    case WM_SETFOCUS:
        s->focus = true;
        Redraw(hwnd, *s);
        // Gives the default look back to the dialog's default button; a parent that is not a known
        // dialog is ignored.
        DialogFocusChanged(GetParent(hwnd), hwnd);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_CLEAR:
        if (!(StyleOf(hwnd) & ES_READONLY))
            Replace(hwnd, *s, "", true);
        return 0;
    case WM_CUT: Cut(hwnd, *s); return 0;
    case WM_COPY: CopySelection(hwnd, *s); return 0;
    case WM_PASTE: Paste(hwnd, *s); return 0;
    case EM_GETSEL: {
        auto a = static_cast<DWORD>(SelStart(*s));
        auto b = static_cast<DWORD>(SelEnd(*s));
        if (wParam != 0)
            *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = b;
        // Each half holds 16 bits and stops at 65535; larger offsets are exact only through the
        // two pointers.
        return MAKELONG(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(b, 0xFFFF)));
    }
    case EM_SETSEL: {
        auto start = static_cast<int>(static_cast<intptr_t>(wParam));
        auto end = static_cast<int>(lParam);
        size_t n = s->text.size();
        // A negative start drops the selection and leaves the caret in place.
        if (start < 0) {
            s->anchor = s->caret;
        } else {
            s->anchor = Snap(s->text, static_cast<size_t>(start));
            // A negative end means the end of the text, so 0 and -1 select all. The start may lie
            // after the end, as SelStart and SelEnd sort the two.
            s->caret = Snap(s->text, end < 0 ? n : static_cast<size_t>(end));
        }
        s->wantX = -1;
        Redraw(hwnd, *s);
        return 0;
    }
    case EM_REPLACESEL: {
        auto text = reinterpret_cast<LPCSTR>(lParam);
        // Programs may replace text of read-only edits; only typing is refused.
        Replace(hwnd, *s, text != nullptr ? text : "", true);
        return 0;
    }
    case EM_LIMITTEXT:
        // Zero asks for the largest limit. Text already longer is not cut.
        s->limit = wParam == 0 ? kMaxLimit : std::min<size_t>(wParam, kMaxLimit);
        return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_GETLINE: {
        // The buffer's first word gives its size; the line is copied without a terminator.
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr)
            return 0;
        int li = Multi(hwnd) ? static_cast<int>(wParam) : 0;
        if (li < 0 || li >= LineCount(*s))
            return 0;
        WORD size = 0;
        // The size must be read before the line overwrites it; memcpy does so without needing an
        // aligned buffer.
        std::memcpy(&size, buffer, sizeof size);
        const Line& line = s->lines[static_cast<size_t>(li)];
        size_t n = std::min<size_t>(size, line.end - line.start);
        std::memcpy(buffer, s->text.data() + line.start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_LINELENGTH: {
        auto index = static_cast<intptr_t>(wParam);
        if (index < 0) {
            // The characters left unselected on the lines the selection touches.
            const Line& first = s->lines[static_cast<size_t>(LineOf(*s, SelStart(*s)))];
            const Line& last = s->lines[static_cast<size_t>(LineOf(*s, SelEnd(*s)))];
            // On the line "hello world" with [2, 5) selected, 2 bytes lie before and 6 after,
            // which gives 8.
            size_t before = SelStart(*s) - first.start;
            size_t after = last.end > SelEnd(*s) ? last.end - SelEnd(*s) : 0;
            return static_cast<LRESULT>(before + after);
        }
        const Line& line = s->lines[static_cast<size_t>(LineOf(*s, std::min<size_t>(index, s->text.size())))];
        return static_cast<LRESULT>(line.end - line.start);
    }
    case EM_LINEFROMCHAR: {
        // Read as signed, so that a -1 from the program asks for the start of the selection, or
        // the caret when there is none.
        auto index = static_cast<intptr_t>(wParam);
        size_t at = index < 0 ? (s->anchor != s->caret ? SelStart(*s) : s->caret)
                              : std::min<size_t>(static_cast<size_t>(index), s->text.size());
        return LineOf(*s, at);
    }
    case EM_LINEINDEX: {
        auto li = static_cast<intptr_t>(wParam);
        // A negative number asks for the caret's line; one past the last line gives -1.
        if (li < 0)
            li = LineOf(*s, s->caret);
        if (li >= LineCount(*s))
            return -1;
        return static_cast<LRESULT>(s->lines[static_cast<size_t>(li)].start);
    }
    case EM_GETLINECOUNT: return LineCount(*s);
    case EM_GETFIRSTVISIBLELINE: return Multi(hwnd) ? s->topLine : 0;
    case EM_LINESCROLL:
        if (!Multi(hwnd))
            return FALSE;
        // A positive lParam scrolls down and a negative one up, held between the first and last
        // line.
        s->topLine = std::max(0, std::min(s->topLine + static_cast<int>(lParam), LineCount(*s) - 1));
        SyncScrollBar(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_SCROLLCARET: Redraw(hwnd, *s); return TRUE;
    case EM_FMTLINES:
        s->fmtLines = wParam != 0;
        return s->fmtLines ? TRUE : FALSE;
    case EM_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r != nullptr)
            *r = FormatRect(hwnd, *s);
        return 0;
    }
    case EM_SETRECT:
    case EM_SETRECTNP: {
        const auto* r = reinterpret_cast<const RECT*>(lParam);
        if (r == nullptr) {
            s->ownRect = false;
        } else {
            s->ownRect = true;
            s->rect = *r;
            // A reversed rectangle becomes an empty one, so widths and heights taken from it are
            // not negative.
            if (s->rect.right < s->rect.left)
                s->rect.right = s->rect.left;
            if (s->rect.bottom < s->rect.top)
                s->rect.bottom = s->rect.top;
        }
        Layout(hwnd, *s);
        FillFormatRect(hwnd, *s);
        ScrollToCaret(hwnd, *s);
        // EM_SETRECTNP does the same work but leaves the repainting to the program.
        if (msg == EM_SETRECT)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_GETMODIFY: return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_SETREADONLY: {
        DWORD style = StyleOf(hwnd);
        SetWindowLong(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        if (Multi(hwnd))
            return 0;
        s->password = static_cast<char>(wParam);
        // The marks differ in width from the text, so the control is laid out and scrolled again.
        Layout(hwnd, *s);
        Redraw(hwnd, *s);
        return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(s->password);
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
