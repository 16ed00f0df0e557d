// Invalidation and painting: update areas, WM_PAINT, WM_NCPAINT and
// WM_ERASEBKGND, BeginPaint and EndPaint.
#include "platform/win/gdi/Gdi.h"
#include "platform/win/user/QueueInternal.h"
#include "platform/win/user/WindowState.h"

namespace vl::platform::user {

// Device contexts of windows (WindowDC.cpp).
HDC AcquireWindowDC(Window* w, bool client, const UpdateArea* clip);
// Bounding box of a region given in a window's client coordinates, on the screen.
bool RegionBoxOnScreen(HRGN region, Window* w, RECT* out);

namespace {

// A pending background alone does not count: invalidation sets erasePending only together with an
// update area, which already makes this true.
bool NeedsPaint(const Window* w)
{
    return !w->update.Empty() || w->internalPaint || w->framePending;
}

RECT WholeClientOnScreen(const Window* w) { return ScreenClientOf(w); }

// Delivers the owed frame and background without WM_PAINT. The update area is left as it is, so
// the window still counts as needing paint afterwards.
void EraseNow(Window* w)
{
    // The handle is kept because every Send runs a window procedure that may destroy the window;
    // Get then returns null instead of leaving a stale pointer in use.
    HWND h = w->handle;
    if (w->framePending) {
        // The flag is cleared before the message goes out, so a frame invalidated by the handler
        // itself stays pending. The background below follows the same order.
        w->framePending = false;
        Send(w, WM_NCPAINT, 1, 0);
        w = Get(h);
        if (w == nullptr)
            return;
    }
    if (w->erasePending) {
        w->erasePending = false;
        if (!w->update.Empty()) {
            // Clipping to the update area keeps the erase away from parts that are still valid.
            HDC dc = AcquireWindowDC(w, true, &w->update);
            Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(h, dc);
        }
    }
}

// Walks down the tree, parent before children, sending what is owed. A window that is not visible
// ends the walk for its whole branch.
void ProcessNow(Window* w, UINT flags)
{
    HWND h = w->handle;
    if (!IsReallyVisible(w))
        return;
    if ((flags & RDW_UPDATENOW) && NeedsPaint(w)) {
        Send(w, WM_PAINT, 0, 0);
        w = Get(h);
        if (w == nullptr)
            return;
        // Still set when the procedure handled WM_PAINT without BeginPaint, or when something was
        // invalidated during painting.
        if (w->framePending || w->erasePending)
            EraseNow(w);
    } else if (flags & (RDW_ERASENOW | RDW_UPDATENOW)) {
        EraseNow(w);
    }
    w = Get(h);
    if (w == nullptr || (flags & RDW_NOCHILDREN))
        return;
    // Handles are copied first, because the handlers may create, destroy or reorder children
    // during the walk; each one is looked up again before use.
    std::vector<HWND> kids;
    for (Window* c : w->children)
        kids.push_back(c->handle);
    for (HWND k : kids)
        if (Window* c = Get(k))
            ProcessNow(c, flags);
}

} // namespace

// Marks the part of a window under a screen rectangle, or all of it for null, as owing paint.
// Nothing is sent from here; the marks are found later by FindWindowToPaint or ProcessNow.
void InvalidateWindowArea(Window* w, const RECT* screenRect, bool erase, bool frame, bool children)
{
    if (w == nullptr || !IsReallyVisible(w))
        return;
    RECT whole = ScreenRectOf(w);
    RECT area = screenRect != nullptr ? Intersect(*screenRect, whole) : whole;
    if (RectEmpty(area))
        return;
    RECT client = WholeClientOnScreen(w);
    RECT inClient = Intersect(area, client);
    if (!RectEmpty(inClient)) {
        POINT o = ClientOriginOf(w);
        // The update area is kept in client coordinates. With the client origin at 100,50 a screen
        // area from 120,60 to 140,80 is added as 20,10 to 40,30.
        w->update.Add(Offset(inClient, -o.x, -o.y));
        if (erase)
            w->erasePending = true;
        NoteQueueChange(QS_PAINT);
    }
    if (frame && !w->desktop) {
        // The area was already cut to the window, so whatever sticks out of the client rectangle
        // must lie on the frame.
        bool touchesFrame = area.left < client.left || area.top < client.top || area.right > client.right ||
                            area.bottom > client.bottom;
        if (touchesFrame) {
            w->framePending = true;
            NoteQueueChange(QS_PAINT);
        }
    }
    // Without WS_CLIPCHILDREN the parent's painting runs over its children, so they are marked
    // even when the caller did not ask for it. They get only the client part, and their frames are
    // included.
    if (children || !(w->style & WS_CLIPCHILDREN))
        for (Window* c : w->children)
            InvalidateWindowArea(c, &inClient, erase, true, children);
}

void InvalidateScreenArea(const RECT& screenRect)
{
    Window* d = Desktop();
    InvalidateWindowArea(d, &screenRect, true, true, true);
}

// Forgets everything the window owes without sending a message.
void DropPaintState(Window* w)
{
    w->update.Clear();
    w->erasePending = false;
    w->framePending = false;
    w->internalPaint = false;
}

// Searches depth first, a window before its children and children in list order. The marks are
// only read, so the same window is found again until painting or validation clears them.
Window* FindWindowToPaint(Window* root)
{
    if (root == nullptr || !(root->style & WS_VISIBLE))
        return nullptr;
    if (NeedsPaint(root) && IsReallyVisible(root))
        return root;
    for (Window* c : root->children)
        if (Window* found = FindWindowToPaint(c))
            return found;
    return nullptr;
}

bool AnyPaintPending() { return FindWindowToPaint(Desktop()) != nullptr; }

namespace {

// The windows owed a paint, leaving out what lies inside MDI children.
void CollectOutsideDocuments(Window* w, std::vector<HWND>* owed)
{
    if (w == nullptr || !(w->style & WS_VISIBLE))
        return;
    if (NeedsPaint(w))
        owed->push_back(w->handle);
    // The MDI child itself was added above, so its own frame and background are still painted;
    // only its contents are left out.
    if (w->exStyle & WS_EX_MDICHILD)
        return;
    for (Window* c : w->children)
        CollectOutsideDocuments(c, owed);
}

} // namespace

} // namespace vl::platform::user

namespace vl::platform {

void PaintOutsideDocuments()
{
    using namespace vl::platform::user;
    // Collecting comes before painting, since the procedures called may change the tree being
    // walked.
    std::vector<HWND> owed;
    CollectOutsideDocuments(Desktop(), &owed);
    // Each owed window has its own entry, so RDW_NOCHILDREN avoids a second visit and keeps the
    // walk from entering the documents.
    for (HWND h : owed)
        if (Window* w = Get(h))
            ProcessNow(w, RDW_UPDATENOW | RDW_NOCHILDREN);
}

} // namespace vl::platform

namespace vl::platform::user {

} // namespace vl::platform::user

using namespace vl::platform::user;

namespace {

Window* TargetOf(HWND hwnd) { return hwnd != nullptr ? Get(hwnd) : Desktop(); }

} // namespace

// The invalidate, validate and update calls below come through here. First the area is worked out,
// then it is marked or unmarked, and last, if asked for, the messages are sent at once. A
// rectangle takes precedence over a region.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags)
{
    Window* w = TargetOf(hwnd);
    if (w == nullptr)
        return FALSE;
    HWND h = w->handle;
    // The area in screen coordinates; a rectangle is given in client coordinates.
    RECT screen = ScreenClientOf(w);
    // Null stands for no limit: the whole window, or in validation the whole update area.
    const RECT* area = nullptr;
    RECT given{};
    if (rect != nullptr) {
        POINT o = ClientOriginOf(w);
        given = Offset(*rect, o.x, o.y);
        area = &given;
    } else if (region != nullptr) {
        if (RegionBoxOnScreen(region, w, &given))
            area = &given;
    }
    bool children = (flags & RDW_ALLCHILDREN) != 0;
    // A region is applied exactly to the window itself; children get its box.
    if (region != nullptr && rect == nullptr && (flags & (RDW_INVALIDATE | RDW_VALIDATE)) && IsReallyVisible(w)) {
        HRGN copy = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(copy, region, nullptr, RGN_COPY);
        if (flags & RDW_INVALIDATE) {
            UpdateArea add;
            add.AddRegion(copy);
            // The region may reach past the client area, and only the part inside can be painted.
            add.ClipTo(RECT{0, 0, Width(w->client), Height(w->client)});
            if (!add.Empty()) {
                w->update.AddRegion(add.Region());
                if (flags & RDW_ERASE)
                    w->erasePending = true;
                NoteQueueChange(QS_PAINT);
            }
        } else {
            w->update.SubtractRegion(copy);
            if (w->update.Empty() || (flags & RDW_NOERASE))
                w->erasePending = false;
        }
        DeleteObject(copy);
        // The children are dealt with right below, so an immediate update here stays with this
        // window.
        flags |= RDW_NOCHILDREN;
        // Children that are clipped out of the parent's painting, and any children during
        // validation, are left alone.
        if ((w->style & WS_CLIPCHILDREN) || !(flags & RDW_INVALIDATE))
            area = nullptr;
        if (area != nullptr)
            for (Window* c : w->children)
                InvalidateWindowArea(c, area, (flags & RDW_ERASE) != 0, true, children);
        if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
            if (Window* again = Get(h))
                ProcessNow(again, flags);
        return TRUE;
    }
    if (flags & RDW_INVALIDATE) {
        // With neither area nor RDW_FRAME only the client rectangle is marked. With RDW_FRAME the
        // area stays null, which means the whole window; the client rectangle alone would never
        // touch the frame.
        if (area == nullptr && !(flags & RDW_FRAME))
            area = &screen;
        InvalidateWindowArea(w, area, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0,
                             children && !(flags & RDW_NOCHILDREN));
        if (flags & RDW_INTERNALPAINT) {
            // Makes the window count as needing paint even while its update area is empty.
            w->internalPaint = true;
            NoteQueueChange(QS_PAINT);
        }
    } else if (flags & RDW_VALIDATE) {
        // A lambda cannot refer to itself by name, so it receives itself as a parameter in order
        // to recurse into the children.
        auto validate = [&](auto&& self, Window* x) -> void {
            if (area == nullptr) {
                x->update.Clear();
            } else {
                // The area is in screen coordinates and is converted anew for each window, since
                // every child has its own origin.
                POINT o = ClientOriginOf(x);
                x->update.Subtract(Offset(*area, -o.x, -o.y));
            }
            if (x->update.Empty() || (flags & RDW_NOERASE))
                x->erasePending = false;
            // Validation alone leaves an owed frame or internal paint in place; each needs its own
            // flag to be dropped.
            if (flags & RDW_NOFRAME)
                x->framePending = false;
            if (flags & RDW_NOINTERNALPAINT)
                x->internalPaint = false;
            if (children && !(flags & RDW_NOCHILDREN))
                for (Window* c : x->children)
                    self(self, c);
        };
        validate(validate, w);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        if (Window* again = Get(h))
            ProcessNow(again, flags);
    }
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    // A null window means the whole screen: every visible window is marked with frame and
    // background, whatever `rect` and `erase` say.
    if (hwnd == nullptr) {
        InvalidateScreenArea(Desktop()->rect);
        return TRUE;
    }
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase)
{
    return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) { return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN); }

BOOL ValidateRgn(HWND hwnd, HRGN region) { return RedrawWindow(hwnd, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN); }

// Sends WM_PAINT directly, ahead of anything queued, to the window and those below it that owe a
// paint.
BOOL UpdateWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    return RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase)
{
    Window* w = Get(hwnd);
    if (w == nullptr)
        return FALSE;
    if (erase && (w->erasePending || w->framePending))
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    // Erasing ran window procedures, so the window may be gone by now.
    w = Get(hwnd);
    if (w == nullptr)
        return FALSE;
    RECT b = w->update.Bounds();
    if (rect != nullptr)
        *rect = b;
    return !w->update.Empty();
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    Window* w = Get(hwnd);
    if (w == nullptr || ps == nullptr)
        return nullptr;
    *ps = PAINTSTRUCT{};
    if (w->framePending) {
        w->framePending = false;
        Send(w, WM_NCPAINT, 1, 0);
        w = Get(hwnd);
        if (w == nullptr)
            return nullptr;
    }
    // The area is copied and cleared before the background message and the caller's drawing.
    // Anything invalidated during those is therefore new and leads to another WM_PAINT.
    UpdateArea area = w->update;
    bool erase = w->erasePending;
    w->update.Clear();
    w->erasePending = false;
    w->internalPaint = false;
    ps->rcPaint = area.Bounds();
    ps->hdc = AcquireWindowDC(w, true, &area);
    // fErase is TRUE only when the handler returned 0, meaning the caller still has to fill the
    // background itself.
    if (erase && !area.Empty())
        ps->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

// Only gives the device context back; the update area was already cleared in BeginPaint.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (ps == nullptr)
        return FALSE;
    if (ps->hdc != nullptr)
        ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase)
{
    Window* w = Get(hwnd);
    if (w == nullptr || region == nullptr)
        return ERROR;
    if (erase && (w->erasePending || w->framePending))
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    w = Get(hwnd);
    if (w == nullptr)
        return ERROR;
    // Without a stored region the caller's region is emptied, so it does not keep its earlier
    // contents.
    if (w->update.Region() == nullptr) {
        SetRectRgn(region, 0, 0, 0, 0);
        return NULLREGION;
    }
    return CombineRgn(region, w->update.Region(), nullptr, RGN_COPY);
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

namespace vl::platform::user {
HRGN VisibleRegion(Window* w, bool clientOnly);
}

// Copies the pixels that remain usable, shifts the pending update area along with them, and
// reports or invalidates what the move uncovered. Returns the kind of the uncovered region, or
// ERROR for an unknown window.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, HRGN updateRegion,
                   RECT* updateRect, UINT flags)
{
    Window* w = Get(hwnd);
    if (w == nullptr)
        return ERROR;
    RECT client{0, 0, Width(w->client), Height(w->client)};
    RECT area = scrollRect != nullptr ? Intersect(*scrollRect, client) : client;
    if (clipRect != nullptr)
        area = Intersect(area, *clipRect);
    POINT o = ClientOriginOf(w);

    // What can be copied: the visible part of the area that stays inside it once moved.
    HRGN visible = VisibleRegion(w, true);
    OffsetRgn(visible, -o.x, -o.y);
    HRGN areaRgn = CreateRectRgnIndirect(&area);
    HRGN moved = CreateRectRgn(0, 0, 0, 0);
    // The area is cut before and after the shift, since source and target must both be visible and
    // inside it. Scrolling a fully visible area of rows 0 to 100 by dy = -10 gives -10 to 90, then
    // 0 to 90, which leaves 90 to 100 uncovered.
    CombineRgn(moved, visible, areaRgn, RGN_AND);
    OffsetRgn(moved, dx, dy);
    CombineRgn(moved, moved, areaRgn, RGN_AND);
    CombineRgn(moved, moved, visible, RGN_AND);

    if (IsReallyVisible(w) && (dx != 0 || dy != 0)) {
        HDC dc = AcquireWindowDC(w, true, nullptr);
        if (dc != nullptr) {
            // The clip limits the copy to targets whose source pixels were visible.
            SelectClipRgn(dc, moved);
            RECT src = area;
            BitBlt(dc, src.left + dx, src.top + dy, Width(src), Height(src), dc, src.left, src.top, SRCCOPY);
            ReleaseDC(hwnd, dc);
        }
    }
    // Whatever was waiting to be painted moves along with the contents.
    if (!w->update.Empty()) {
        // The copied pixels were out of date there, so the debt moves with them: rows 50 to 60
        // scrolled by -10 are owed as 40 to 50. Parts outside the area stay where they were.
        UpdateArea inside = w->update;
        inside.ClipTo(area);
        w->update.Subtract(area);
        inside.Offset(dx, dy);
        inside.ClipTo(area);
        if (!inside.Empty())
            w->update.AddRegion(inside.Region());
    }
    // The rest of the area needs painting.
    HRGN exposed = CreateRectRgn(0, 0, 0, 0);
    int kind = CombineRgn(exposed, areaRgn, moved, RGN_DIFF);
    if (updateRegion != nullptr)
        CombineRgn(updateRegion, exposed, nullptr, RGN_COPY);
    if (updateRect != nullptr)
        GetRgnBox(exposed, updateRect);
    if ((flags & SW_INVALIDATE) && kind != NULLREGION) {
        w->update.AddRegion(exposed);
        if (flags & SW_ERASE)
            w->erasePending = true;
        NoteQueueChange(QS_PAINT);
    }
    if (flags & SW_SCROLLCHILDREN) {
        // Moving a child can run window procedures, so the handles are copied first and looked up
        // one by one.
        std::vector<HWND> kids;
        for (Window* c : w->children)
            kids.push_back(c->handle);
        for (HWND k : kids)
            if (Window* c = Get(k)) {
                RECT cr = c->rect;
                if (scrollRect == nullptr || !RectEmpty(Intersect(cr, area))) {
                    // SWP_NOREDRAW keeps the move from painting; the two calls below mark the old
                    // and the new place instead.
                    SetWindowPos(k, nullptr, cr.left + dx, cr.top + dy, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
                    // The copy above leaves children out: where a child was
                    // shows the contents again, and the child is drawn
                    // whole (frame too) where it now is.
                    if ((flags & SW_INVALIDATE) && IsReallyVisible(c)) {
                        InvalidateRect(hwnd, &cr, (flags & SW_ERASE) ? TRUE : FALSE);
                        RedrawWindow(k, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN);
                    }
                }
            }
    }
    DeleteObject(exposed);
    DeleteObject(moved);
    DeleteObject(areaRgn);
    DeleteObject(visible);
    return kind;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect)
{
    // Without a scroll rectangle the children move along.
    UINT flags = SW_INVALIDATE | SW_ERASE | (scrollRect == nullptr ? SW_SCROLLCHILDREN : 0);
    return ScrollWindowEx(hwnd, dx, dy, scrollRect, clipRect, nullptr, nullptr, flags) != ERROR;
}
