// Position, size, z-order and showing of windows, with their messages.
#include "platform/win/user/WindowState.h"

#include <algorithm>

namespace vl::platform::user {

// Keeps the position, size, stacking order and visibility of windows, and sends the messages that
// go with a change. SetWindowPos is the centre: MoveWindow, ShowWindow, SetWindowPlacement and the
// handling of owned windows end in it. Minimising, maximising and restoring take two steps, as
// MinMaximize first sets the style bits and works out a rectangle, which ShowWindow then hands to
// SetWindowPos. The shared state is the window's rect, client, normalRect and style, and the
// front-to-back child list of its parent. A message can run code that destroys the window, so
// handles are looked up again after sending. The rest converts coordinates and finds windows under
// a point.
void PlaceInZOrder(Window* w, HWND insertAfter)
{
    Window* p = w->parent;
    if (p == nullptr)
        return;
    auto& list = p->children;
    // The window leaves the list before a place is sought, so it cannot appear twice and the
    // positions found below do not count it. A window not yet in the list passes through unharmed.
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    bool topLevel = p->desktop;
    if (topLevel) {
        if (insertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
    }
    // Among top-level windows the topmost ones form a band at the front of the list. This finds
    // the end of that band, which is also the front place for a normal window, or the end of the
    // list when no normal window exists.
    auto firstNonTopmost = [&] {
        return std::find_if(list.begin(), list.end(), [](Window* c) { return !(c->exStyle & WS_EX_TOPMOST); });
    };
    // Bottom means the bottom of the window's own band. With T1, T2, N1 in the list, a topmost T3
    // goes between T2 and N1, while a normal window goes after N1.
    if (insertAfter == HWND_BOTTOM) {
        if (w->exStyle & WS_EX_TOPMOST)
            list.insert(firstNonTopmost(), w);
        else
            list.push_back(w);
        return;
    }
    // HWND_NOTOPMOST has cleared the topmost bit above, so such a top-level window lands just
    // behind the topmost band rather than at the very front.
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        if (!topLevel || (w->exStyle & WS_EX_TOPMOST))
            list.insert(list.begin(), w);
        else
            list.insert(firstNonTopmost(), w);
        return;
    }
    Window* after = Get(insertAfter);
    auto it = std::find(list.begin(), list.end(), after);
    if (it == list.end()) {
        list.insert(list.begin(), w);
        return;
    }
    // Insertion happens before the iterator, so it steps past the named window. For a normal
    // window the place is then pushed back to the end of the topmost band: asked to follow T1 in
    // T1, T2, N1, it goes in after T2.
    ++it;
    // A normal window never goes above a topmost one and the reverse.
    if (topLevel && !(w->exStyle & WS_EX_TOPMOST))
        it = std::max(it, firstNonTopmost());
    list.insert(it, w);
}

// Owned windows stay above their owner.
void BringOwnedAbove(Window* owner)
{
    Window* desk = Desktop();
    // The owned windows are collected first because PlaceInZOrder rearranges the very list being
    // walked.
    std::vector<Window*> owned;
    for (Window* c : desk->children)
        if (c->owner == owner)
            owned.push_back(c);
    // Going from the lowest to the highest keeps their relative order: with A above B, B is raised
    // first and A then goes over it. The recursion lifts the windows owned by each one above it in
    // turn.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        PlaceInZOrder(*it, HWND_TOP);
        BringOwnedAbove(*it);
    }
}

// Only the first matching border style counts, with the sizing frame ahead of the dialog frame and
// the thin border. Metrics that do not apply stay 0, so callers can add up all the fields without
// testing styles.
FrameMetrics FrameOf(DWORD style, DWORD exStyle, bool hasMenu)
{
    FrameMetrics m;
    if (style & WS_THICKFRAME) {
        m.borderX = GetSystemMetrics(SM_CXFRAME);
        m.borderY = GetSystemMetrics(SM_CYFRAME);
    } else if ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_DLGFRAME)) {
        m.borderX = GetSystemMetrics(SM_CXDLGFRAME);
        m.borderY = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (style & WS_BORDER) {
        m.borderX = GetSystemMetrics(SM_CXBORDER);
        m.borderY = GetSystemMetrics(SM_CYBORDER);
    }
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set. A plain non-zero
    // test would give a caption to a window that has just a border.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        m.smallCaption = (exStyle & WS_EX_TOOLWINDOW) != 0;
        m.caption = GetSystemMetrics(m.smallCaption ? SM_CYSMCAPTION : SM_CYCAPTION);
    }
    if (hasMenu && !(style & WS_CHILD))
        m.menu = GetSystemMetrics(SM_CYMENU);
    if (exStyle & WS_EX_CLIENTEDGE) {
        m.edgeX = GetSystemMetrics(SM_CXEDGE);
        m.edgeY = GetSystemMetrics(SM_CYEDGE);
    } else if (exStyle & WS_EX_STATICEDGE) {
        m.edgeX = GetSystemMetrics(SM_CXBORDER);
        m.edgeY = GetSystemMetrics(SM_CYBORDER);
    }
    if (style & WS_VSCROLL)
        m.vscroll = GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        m.hscroll = GetSystemMetrics(SM_CYHSCROLL);
    return m;
}

// With a border of 4, a caption of 18, an edge of 2 and a vertical scroll bar of 16, a window of
// 0,0,200,100 gets the client area 6,24,178,94. The result is in the same coordinates as the
// rectangle passed in.
RECT ClientFromWindow(const RECT& r, const FrameMetrics& m)
{
    RECT c{r.left + m.borderX + m.edgeX, r.top + m.borderY + m.caption + m.menu + m.edgeY,
           r.right - m.borderX - m.edgeX - m.vscroll, r.bottom - m.borderY - m.edgeY - m.hscroll};
    // A window smaller than its frame gets an empty client area, never one of negative size.
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    return c;
}

// Fills in default limits and then lets the window change them through WM_GETMINMAXINFO. The
// caller gets whatever the window procedure left there, apart from the correction at the end.
void GetMinMaxInfo(Window* w, MINMAXINFO* mm)
{
    FrameMetrics f = FrameOf(w->style, w->exStyle, false);
    RECT area = w->parent != nullptr ? w->parent->client : Desktop()->rect;
    int sw = Width(area);
    int sh = Height(area);
    *mm = MINMAXINFO{};
    // A maximised window is larger than its parent's client area by one border on each side, which
    // puts the borders outside it. With a border of 4 and an area of 800 by 600 this gives 808 by
    // 608 at -4,-4.
    mm->ptMaxSize = POINT{sw + 2 * f.borderX, sh + 2 * f.borderY};
    mm->ptMaxPosition = POINT{-f.borderX, -f.borderY};
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        mm->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    } else {
        mm->ptMinTrackSize = POINT{2 * f.borderX, 2 * f.borderY};
    }
    mm->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // The pair -1,-1 marks a position that was never set, so a single differing coordinate is
    // enough to make it count.
    if (w->maxPos.x != -1 || w->maxPos.y != -1)
        mm->ptMaxPosition = w->maxPos;
    Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(mm));
    // The window may have answered with a maximum below its minimum; the minimum wins, so the
    // range is never inverted.
    mm->ptMaxTrackSize.x = std::max(mm->ptMaxTrackSize.x, mm->ptMinTrackSize.x);
    mm->ptMaxTrackSize.y = std::max(mm->ptMaxTrackSize.y, mm->ptMinTrackSize.y);
}

// Works out the rectangle of a minimise, maximise or restore and updates the
// style bits and the remembered normal place.
void MinMaximize(Window* w, int cmd, RECT* out)
{
    *out = w->rect;
    bool iconic = (w->style & WS_MINIMIZE) != 0;
    bool zoomed = (w->style & WS_MAXIMIZE) != 0;
    // The normal place is saved only when leaving the normal state. Going from maximised to
    // minimised must not replace it with the maximised rectangle.
    if (!iconic && !zoomed)
        w->normalRect = w->rect;
    switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: {
        if (iconic)
            return;
        // Remembered so that the next restore returns to maximised instead of the normal place.
        w->restoreToMaximized = zoomed;
        w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
        int cw = GetSystemMetrics(SM_CXMINIMIZED);
        int ch = GetSystemMetrics(SM_CYMINIMIZED);
        POINT p = w->minPos;
        if (p.x == -1 && p.y == -1) {
            // Minimised windows line up along the bottom of the parent, row
            // above row; each takes the first place no other one holds.
            RECT area = w->parent->client;
            // With a parent 800 wide and minimised windows 160 wide, five fit in a row, so slot 6
            // is the second place of the second row from the bottom. The inner limit prevents a
            // division by zero, the outer one keeps at least one place per row.
            const int perRow = std::max(1, Width(area) / std::max(1, cw));
            for (int slot = 0;; ++slot) {
                p = POINT{(slot % perRow) * cw, Height(area) - ch * (slot / perRow + 1)};
                bool taken = false;
                // A place counts as taken only when another minimised window has exactly that
                // top-left corner, so one that was dragged elsewhere frees its slot.
                for (Window* c : w->parent->children)
                    if (c != w && (c->style & WS_MINIMIZE) && c->rect.left == p.x && c->rect.top == p.y)
                        taken = true;
                if (!taken)
                    break;
            }
        }
        *out = RECT{p.x, p.y, p.x + cw, p.y + ch};
        return;
    }
    case SW_MAXIMIZE: {
        MINMAXINFO mm{};
        // The limits are asked for before the style bits change, so during WM_GETMINMAXINFO the
        // window still has its old state.
        GetMinMaxInfo(w, &mm);
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        *out = RECT{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
                    mm.ptMaxPosition.y + mm.ptMaxSize.y};
        return;
    }
    default: // restore
        // The flag is used up here: the first restore of a window minimised from maximised
        // maximises it again, and the next one reaches normalRect.
        if (iconic && w->restoreToMaximized) {
            w->restoreToMaximized = false;
            MINMAXINFO mm{};
            GetMinMaxInfo(w, &mm);
            w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            *out = RECT{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
                        mm.ptMaxPosition.y + mm.ptMaxSize.y};
            return;
        }
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        *out = w->normalRect;
        return;
    }
}

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace
} // namespace vl::platform::user

using namespace vl::platform::user;

// Works in a fixed order: tidy the flags, let the window object, compute the new rectangles, store
// them, restack, switch visibility, invalidate, settle activation and focus, then report with
// WM_WINDOWPOSCHANGED. Returns FALSE for an unknown handle, for the desktop, and when the window
// is destroyed on the way.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->desktop)
        return FALSE;
    WindowManager& wm = Wm();

    // Showing a shown window or hiding a hidden one is dropped, so from here on either flag stands
    // for a real change unless the window's own handler sets it again. The old state is kept for
    // the repaint decision below.
    bool visible = (w->style & WS_VISIBLE) != 0;
    if (visible)
        flags &= ~SWP_SHOWWINDOW;
    else
        flags &= ~SWP_HIDEWINDOW;
    if ((flags & SWP_SHOWWINDOW) && (flags & SWP_HIDEWINDOW))
        flags &= ~SWP_HIDEWINDOW;
    // A size equal to the present one is treated as no size change, which spares WM_NCCALCSIZE
    // unless the frame changed as well.
    if (!(flags & SWP_NOSIZE) && cx == Width(w->rect) && cy == Height(w->rect))
        flags |= SWP_NOSIZE;
    if (!(flags & SWP_NOMOVE) && x == w->rect.left && y == w->rect.top)
        flags |= SWP_NOMOVE;
    if (w->style & WS_CHILD)
        flags |= SWP_NOACTIVATE;
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
        if (w->style & WS_CHILD)
            insertAfter = HWND_TOP;
    if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP && !w->parent->children.empty() &&
        w->parent->children.front() == w)
        flags |= SWP_NOZORDER;

    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    // The message carries the window's present place for whatever is not to change, in place of
    // the caller's ignored arguments.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = Width(w->rect);
        wp.cy = Height(w->rect);
    }
    if (!(flags & SWP_NOSENDCHANGING)) {
        // The handler may edit the structure; flags, position and size are read back from it
        // below. It may also destroy the window, hence the lookup that follows.
        Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!Get(hwnd))
            return FALSE;
    }
    flags = wp.flags;
    if (wp.cx < 0)
        wp.cx = 0;
    if (wp.cy < 0)
        wp.cy = 0;

    RECT oldScreen = ScreenRectOf(w);
    RECT oldRect = w->rect;
    RECT oldClient = w->client;
    RECT newRect = oldRect;
    if (!(flags & SWP_NOMOVE))
        newRect = RECT{wp.x, wp.y, wp.x + Width(newRect), wp.y + Height(newRect)};
    if (!(flags & SWP_NOSIZE))
        newRect.right = newRect.left + wp.cx, newRect.bottom = newRect.top + wp.cy;
    else
        newRect.right = newRect.left + Width(oldRect), newRect.bottom = newRect.top + Height(oldRect);

    RECT newClient = Offset(oldClient, newRect.left - oldRect.left, newRect.top - oldRect.top);
    if (!(flags & SWP_NOSIZE) || (flags & SWP_FRAMECHANGED)) {
        // On entry rgrc[0] is the proposed window rectangle in the parent's client coordinates,
        // and the window procedure replaces it with the client rectangle. The old client rectangle
        // is stored relative to the window's corner, so it is shifted into the same coordinates
        // first.
        NCCALCSIZE_PARAMS p{};
        p.rgrc[0] = newRect;
        p.rgrc[1] = oldRect;
        p.rgrc[2] = Offset(oldClient, oldRect.left, oldRect.top);
        p.lppos = &wp;
        Send(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
        if (!Get(hwnd))
            return FALSE;
        newClient = p.rgrc[0];
    } else {
        newClient = Offset(oldClient, oldRect.left, oldRect.top);
        newClient = Offset(newClient, newRect.left - oldRect.left, newRect.top - oldRect.top);
    }

    // All four edges are compared, so a change of size alone counts here too.
    bool moved = !SameRect(newRect, oldRect);
    w->rect = newRect;
    // The client rectangle goes back to being relative to the window's corner: a window at 100,50
    // whose client area starts at 104,72 stores 4,22.
    w->client = Offset(newClient, -newRect.left, -newRect.top);
    // MinMaximize sets the style bits before this call, so a minimised or maximised rectangle does
    // not overwrite the place to restore to.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        w->normalRect = w->rect;

    bool zChanged = false;
    if (!(flags & SWP_NOZORDER)) {
        // Comparing copies of the whole list also notices when only the owned windows were
        // restacked.
        auto before = w->parent->children;
        PlaceInZOrder(w, insertAfter);
        if (IsTopLevel(w) && !(flags & SWP_NOOWNERZORDER))
            BringOwnedAbove(w);
        zChanged = before != w->parent->children;
    }
    if (flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;

    // Repaint: what the window left uncovered, and the window where it changed.
    bool parentShown = IsReallyVisible(w->parent);
    if (!(flags & SWP_NOREDRAW) && parentShown) {
        bool shownNow = (w->style & WS_VISIBLE) != 0;
        // The old area needs painting only if the window was on the screen before. A window just
        // being shown uncovers nothing.
        if (visible && (moved || !shownNow || zChanged))
            InvalidateScreenArea(oldScreen);
        if (shownNow) {
            bool sized = Width(newRect) != Width(oldRect) || Height(newRect) != Height(oldRect);
            UINT cs = w->cls != nullptr ? w->cls->style : 0;
            bool whole = !visible || moved || zChanged || (flags & SWP_FRAMECHANGED) ||
                         (sized && (cs & (CS_HREDRAW | CS_VREDRAW)));
            if (whole) {
                InvalidateWindowArea(w, nullptr, true, true, true);
            } else if (sized) {
                // Only the newly exposed strips of the client and the frame.
                RECT c = Offset(w->client, 0, 0);
                RECT oldC = Offset(oldClient, 0, 0);
                RECT gained{oldC.right - oldC.left, 0, Width(c), Height(c)};
                RECT gainedB{0, oldC.bottom - oldC.top, Width(c), Height(c)};
                POINT o = ClientOriginOf(w);
                RECT a = Offset(gained, o.x, o.y);
                RECT b = Offset(gainedB, o.x, o.y);
                InvalidateWindowArea(w, &a, true, false, true);
                InvalidateWindowArea(w, &b, true, false, true);
                w->framePending = true;
            }
        }
    }

    // Showing activates top-level windows unless told not to.
    if ((flags & SWP_SHOWWINDOW) && IsTopLevel(w) && !(flags & SWP_NOACTIVATE)) {
        ActivateWindow(w, WA_ACTIVE);
        if (!Get(hwnd))
            return FALSE;
    } else if (!(flags & SWP_NOACTIVATE) && IsTopLevel(w) && (w->style & WS_VISIBLE) && wm.active != w) {
        // Without SWP_NOACTIVATE even a plain move or restacking activates a shown top-level
        // window. Callers that want it left alone must pass the flag, as MoveWindow does.
        ActivateWindow(w, WA_ACTIVE);
        if (!Get(hwnd))
            return FALSE;
    }
    // Activation moves away first and the focus is tested afterwards, since the change of
    // activation may already have moved it.
    if (flags & SWP_HIDEWINDOW) {
        if (wm.active == w)
            ActivateOtherThan(w);
        if (wm.focus == w || IsDescendant(w, wm.focus))
            FocusLeavesWindow(w);
        if (!Get(hwnd))
            return FALSE;
    }

    // A shown top-level window gets its frame and background at once.
    if ((flags & SWP_SHOWWINDOW) && !(flags & SWP_NOREDRAW) && IsTopLevel(w) && IsReallyVisible(w))
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    if (!Get(hwnd))
        return FALSE;

    wp.flags = flags;
    // A frame change that resized the client area (a scroll bar shown or
    // hidden) reaches the window as a size change, so that its size handler
    // hears of the client area it now has.
    if ((flags & SWP_NOSIZE) && (flags & SWP_FRAMECHANGED) &&
        (Width(newClient) != Width(oldClient) || Height(newClient) != Height(oldClient)))
        wp.flags &= ~static_cast<UINT>(SWP_NOSIZE);
    // Handlers run since the rectangles were stored may have moved the window again, so the report
    // is taken from its current state.
    wp.x = w->rect.left;
    wp.y = w->rect.top;
    wp.cx = Width(w->rect);
    wp.cy = Height(w->rect);
    Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!repaint)
        flags |= SWP_NOREDRAW;
    return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

// With no SWP_NOACTIVATE among the flags, a shown top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

namespace {

// Owned windows go away while their owner is minimised and come back with it.
void ShowOwnedWindows(Window* owner, bool show)
{
    // Handles are kept rather than pointers, because the messages sent below can destroy any
    // window still waiting in the list.
    std::vector<HWND> owned;
    for (Window* c : Desktop()->children)
        if (c->owner == owner)
            owned.push_back(c->handle);
    for (HWND h : owned) {
        Window* o = Get(h);
        if (o == nullptr)
            continue;
        if (!show && (o->style & WS_VISIBLE)) {
            // Only windows that were shown get this mark, so one the program had hidden itself
            // stays hidden when the owner comes back.
            o->hiddenWithOwner = true;
            Send(o, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING);
            SetWindowPos(h, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (show && o->hiddenWithOwner) {
            o->hiddenWithOwner = false;
            Send(o, WM_SHOWWINDOW, TRUE, SW_PARENTOPENING);
            if (Get(h))
                SetWindowPos(h, nullptr, 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

} // namespace

// Returns whether the window was visible before, not whether the call succeeded. The command
// becomes a rectangle and a set of flags, and SetWindowPos carries them out.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    Window* w = Get(hwnd);
    if (w == nullptr || w->desktop)
        return FALSE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    UINT flags = 0;
    RECT r = w->rect;
    bool minMax = false;
    // Both states are read now because MinMaximize changes the style bits, and the old ones are
    // needed at the end to decide about owned windows.
    bool iconic = (w->style & WS_MINIMIZE) != 0;
    bool zoomed = (w->style & WS_MAXIMIZE) != 0;
    switch (cmd) {
    case SW_HIDE:
        if (!wasVisible)
            return FALSE;
        flags = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
        break;
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
        flags = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
        [[fallthrough]];
    // SW_SHOWMINIMIZED enters here with no flags and may therefore activate the window, while the
    // commands above bring SWP_NOACTIVATE with them. SWP_FRAMECHANGED has the client area worked
    // out anew even if the size stays the same.
    case SW_SHOWMINIMIZED:
        flags |= SWP_SHOWWINDOW | SWP_FRAMECHANGED;
        if (!iconic) {
            MinMaximize(w, SW_MINIMIZE, &r);
            minMax = true;
        } else {
            flags |= SWP_NOSIZE | SWP_NOMOVE;
        }
        break;
    case SW_SHOWMAXIMIZED:
        flags = SWP_SHOWWINDOW | SWP_FRAMECHANGED;
        if (!zoomed) {
            MinMaximize(w, SW_MAXIMIZE, &r);
            minMax = true;
        } else {
            // Maximised already: it fills its parent again, which may have
            // changed size since.
            RECT fill{};
            MinMaximize(w, SW_MAXIMIZE, &fill);
            if (SameRect(fill, w->rect))
                flags |= SWP_NOSIZE | SWP_NOMOVE;
            else
                r = fill;
        }
        break;
    case SW_SHOWNA:
        flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
        break;
    case SW_SHOW:
        if (wasVisible)
            return TRUE;
        flags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
        break;
    case SW_SHOWNOACTIVATE:
        flags = SWP_NOACTIVATE | SWP_NOZORDER;
        [[fallthrough]];
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        flags |= SWP_SHOWWINDOW;
        if (iconic || zoomed) {
            MinMaximize(w, SW_RESTORE, &r);
            flags |= SWP_FRAMECHANGED;
            minMax = true;
        } else {
            flags |= SWP_NOSIZE | SWP_NOMOVE;
        }
        break;
    default:
        return wasVisible;
    }
    if (w->style & WS_CHILD)
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;

    bool show = cmd != SW_HIDE;
    if (show != wasVisible) {
        Send(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!Get(hwnd))
            return wasVisible;
    }
    // The size message of a minimise or maximise carries its kind, even when
    // the rectangle happens not to change.
    if (minMax && r.left == w->rect.left && r.top == w->rect.top && Width(r) == Width(w->rect) &&
        Height(r) == Height(w->rect)) {
        // SetWindowPos sees an unchanged rectangle as neither a move nor a resize, so WM_SIZE is
        // sent by hand afterwards with the kind taken from the new style bits.
        SetWindowPos(hwnd, HWND_TOP, r.left, r.top, Width(r), Height(r), flags | SWP_NOMOVE);
        if (Window* again = Get(hwnd)) {
            UINT kind = (again->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                        : (again->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            Send(again, WM_SIZE, kind,
                 MAKELPARAM(static_cast<WORD>(Width(again->client)), static_cast<WORD>(Height(again->client))));
        }
    } else {
        SetWindowPos(hwnd, HWND_TOP, r.left, r.top, Width(r), Height(r), flags);
    }
    if (minMax && IsTopLevel(w) && Get(hwnd)) {
        bool iconicNow = (w->style & WS_MINIMIZE) != 0;
        // Owned windows follow only a change into or out of the minimised state; going between
        // normal and maximised leaves them alone.
        if (iconicNow != iconic)
            ShowOwnedWindows(w, !iconicNow);
    }
    return wasVisible;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    Window* w = Get(hwnd);
    if (w == nullptr || rect == nullptr)
        return FALSE;
    *rect = ScreenRectOf(w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    Window* w = Get(hwnd);
    if (w == nullptr || rect == nullptr)
        return FALSE;
    *rect = RECT{0, 0, Width(w->client), Height(w->client)};
    return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* p)
{
    Window* w = Get(hwnd);
    if (w == nullptr || p == nullptr)
        return FALSE;
    p->length = sizeof(WINDOWPLACEMENT);
    p->flags = (w->style & WS_MINIMIZE) && w->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    p->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    p->ptMinPosition = w->minPos;
    p->ptMaxPosition = w->maxPos;
    // While minimised or maximised the current rectangle is not the normal one, so the remembered
    // place is reported.
    p->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
    return TRUE;
}

namespace {

// Moves one axis of a place that misses the screen's span [low, high) onto
// it, keeping its size when that fits; a place that meets the span is kept.
void BringSpanOnScreen(LONG* start, LONG* end, LONG low, LONG high)
{
    // The size is computed in 64 bits because the difference of two extreme 32-bit coordinates
    // could overflow.
    const int64_t size = int64_t {*end} - *start;
    if (size <= 0 || (*end > low && *start < high))
        return;
    // On a span of 0 to 1024, a place of 1500 to 1900 becomes 624 to 1024, and one of -500 to -100
    // becomes 0 to 400. A size of 2000 is cut to 1024 and fills the span.
    const LONG kept = static_cast<LONG>(std::min<int64_t>(size, int64_t {high} - low));
    *start = *end <= low ? low : high - kept;
    *end = *start + kept;
}

} // namespace

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* p)
{
    Window* w = Get(hwnd);
    if (w == nullptr || p == nullptr)
        return FALSE;
    if (p->flags & WPF_SETMINPOSITION)
        w->minPos = p->ptMinPosition;
    w->maxPos = p->ptMaxPosition;
    RECT normal = p->rcNormalPosition;
    // As the system does, a top-level window whose place lies wholly off the
    // screen (a place saved for another screen, or a damaged one) is brought
    // onto it, so that it can be seen and reached.
    if (IsTopLevel(w)) {
        const RECT screen = Desktop()->rect;
        if (Width(Intersect(normal, screen)) <= 0 || Height(Intersect(normal, screen)) <= 0) {
            BringSpanOnScreen(&normal.left, &normal.right, screen.left, screen.right);
            BringSpanOnScreen(&normal.top, &normal.bottom, screen.top, screen.bottom);
        }
    }
    // For a minimised or maximised window this takes effect at the next restore to normal.
    w->normalRect = normal;
    w->restoreToMaximized = (p->flags & WPF_RESTORETOMAXIMIZED) != 0;
    // A normal window has to be moved before ShowWindow runs, because minimising or maximising it
    // there saves its current rectangle as the normal place.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        const RECT& r = normal;
        SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!Get(hwnd))
        return FALSE;
    ShowWindow(hwnd, static_cast<int>(p->showCmd));
    return TRUE;
}

// Minimises the window and does not destroy it. The result tells whether the handle was valid,
// since ShowWindow's own result is the earlier visibility.
BOOL CloseWindow(HWND hwnd) { return IsWindow(hwnd) ? (ShowWindow(hwnd, SW_MINIMIZE), TRUE) : FALSE; }
BOOL OpenIcon(HWND hwnd) { return IsWindow(hwnd) ? (ShowWindow(hwnd, SW_RESTORE), TRUE) : FALSE; }

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (rect == nullptr)
        return FALSE;
    // A style that is neither child nor popup is an overlapped window, which is measured with a
    // caption even if the caller left it out.
    if (!(style & (WS_CHILD | WS_POPUP)))
        style |= WS_CAPTION;
    // Scroll bars are left out, so a caller that has them must add their widths itself. With a
    // border of 4 and a caption of 18, a client area of 0,0,300,200 grows to -4,-22,304,204.
    FrameMetrics m = FrameOf(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle, menu != FALSE);
    rect->left -= m.borderX + m.edgeX;
    rect->right += m.borderX + m.edgeX;
    rect->top -= m.borderY + m.caption + m.menu + m.edgeY;
    rect->bottom += m.borderY + m.edgeY;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL ScreenToClient(HWND hwnd, POINT* pt)
{
    Window* w = Get(hwnd);
    if (w == nullptr || pt == nullptr)
        return FALSE;
    POINT o = ClientOriginOf(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt)
{
    Window* w = Get(hwnd);
    if (w == nullptr || pt == nullptr)
        return FALSE;
    POINT o = ClientOriginOf(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    Window* a = from != nullptr ? Get(from) : Desktop();
    Window* b = to != nullptr ? Get(to) : Desktop();
    if (a == nullptr || b == nullptr)
        return 0;
    POINT oa = ClientOriginOf(a);
    POINT ob = ClientOriginOf(b);
    // With origins at 100,50 and 30,20 the shift is 70,30, so the point 5,5 becomes 75,35.
    int dx = oa.x - ob.x;
    int dy = oa.y - ob.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift is packed with x in the low word and y in the high word. A result of 0 can mean
    // either a bad handle or two windows with the same origin.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace {

// The deepest shown, enabled window under a screen point, by z-order.
Window* DeepestAt(Window* w, POINT pt)
{
    // The list runs from front to back, so the first child that accepts the point covers the ones
    // after it. The point stays in screen coordinates through the whole recursion.
    for (Window* c : w->children) {
        if (!(c->style & WS_VISIBLE) || !Contains(ScreenRectOf(c), pt))
            continue;
        // A disabled child still covers its siblings: the point goes to the parent and not to a
        // window beneath the child.
        if ((c->style & WS_CHILD) && (c->style & WS_DISABLED))
            return w;
        // A child that answers HTTRANSPARENT (a group box, say) lets the
        // point through to the siblings beneath it.
        if ((c->style & WS_CHILD) &&
            Send(c, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))) == HTTRANSPARENT)
            continue;
        // The search goes deeper only inside the client area; a point on the frame, or anywhere on
        // a minimised window, belongs to the window itself.
        if (!(c->style & WS_MINIMIZE) && Contains(ScreenClientOf(c), pt)) {
            Window* deeper = DeepestAt(c, pt);
            return deeper;
        }
        return c;
    }
    return w;
}

} // namespace

HWND WindowFromPoint(POINT pt)
{
    Window* w = DeepestAt(Desktop(), pt);
    return (w == nullptr || w->desktop) ? nullptr : w->handle;
}

// Looks at direct children only, taking the point in the parent's client coordinates. The result
// is null outside the client area and the parent itself when no child matches.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags)
{
    Window* p = Get(parent);
    if (p == nullptr)
        return nullptr;
    if (!Contains(RECT{0, 0, Width(p->client), Height(p->client)}, pt))
        return nullptr;
    POINT o = ClientOriginOf(p);
    POINT s{pt.x + o.x, pt.y + o.y};
    for (Window* c : p->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (Contains(ScreenRectOf(c), s))
            return c->handle;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }
