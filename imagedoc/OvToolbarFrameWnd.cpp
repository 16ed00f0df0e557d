/*
 * Lays out a document frame as an optional strip above a centred view, and runs the drag that
 * starts in the strip. RecalcLayout computes the strip rectangle that painting, hit tests and the
 * mouse handlers read, then moves the view. A press in the strip captures the mouse, each move
 * asks the application whether the point takes the drop, and the release acts on the last answer.
 * While the pointer rests on the strip its caption is also the status text, which moves, the
 * release and a timer take away again.
 */
#include "imagedoc/OvToolbarFrameWnd.h"

#include <algorithm>

#include "model/ImagingAppServices.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "services/ResourceBitmapSize.h"
#include "services/SystemEnvironment.h"

namespace {

int StripBitmapHeight()
{
    SIZE size{0, 0};
    // The caption height stands in when the bitmap's size can't be read, so the strip still gets a
    // height.
    return ResourceBitmapSize(kStripBitmap, &size) ? size.cy : ::GetSystemMetrics(SM_CYCAPTION);
}

bool MainFrameHasMaximizedChild()
{
    auto* main = DynamicDowncast<CMDIFrameWnd>(AfxGetMainWnd());
    if (main == nullptr)
        return false;
    BOOL maximized = FALSE;
    return main->MDIGetActive(&maximized) != nullptr && maximized;
}

void Line(HDC dc, int x1, int y1, int x2, int y2)
{
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
}

} // namespace

OvToolbarFrameWnd::OvToolbarFrameWnd() = default;

void OvToolbarFrameWnd::GetLayoutRect(RECT* out) { GetClientRect(out); }
void OvToolbarFrameWnd::FrameIdle(LONG) {}
void OvToolbarFrameWnd::AdjustViewRect(RECT*) {}
void OvToolbarFrameWnd::GetContentBounds(RECT* out) { *out = RECT{0, 0, 128, 128}; }
int OvToolbarFrameWnd::GetInitialWindowRect(RECT*) { return 0; }
void OvToolbarFrameWnd::WindowRectChanged(const RECT&) {}
void OvToolbarFrameWnd::MarkLaidOut() { laidOut_ = 1; }
int OvToolbarFrameWnd::FillStripDragRecord(DragRecord*) { return 0; }
void OvToolbarFrameWnd::StripClicked() {}

void OvToolbarFrameWnd::PerformStripDrop()
{
    // The base's FillStripDragRecord returns 0, so nothing is dropped unless a derived frame
    // overrides it.
    if (FillStripDragRecord(&drag_) == 0)
        return;
    // Set after the record is filled, so filling it can't overwrite these two values.
    drag_.placementFlag = 1;
    drag_.imageValue = 1;
    if (ImagingAppServices* services = GetAppServices())
        services->PerformDrop(&drag_);
}

CWnd* OvToolbarFrameWnd::ViewWindow() const
{
    // The active view counts only once it has a window. Until then the first pane is looked up
    // among the descendants, and the result may be null.
    if (CView* view = GetActiveView(); view != nullptr && view->m_hWnd != nullptr)
        return view;
    return GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE);
}

// Takes the strip off the top of the layout rectangle, then centres a view of the adjusted size in
// what is left and moves it there. It does nothing before the frame's window exists.
void OvToolbarFrameWnd::RecalcLayout(BOOL)
{
    if (m_hWnd == nullptr)
        return;
    RECT layout{};
    GetLayoutRect(&layout);
    if (stripPresent_) {
        stripRect_ = layout;
        stripHeight_ = StripBitmapHeight();
        stripRect_.bottom = stripRect_.top + stripHeight_;
        layout.top = stripRect_.bottom;
    }
    if (IsZoomed()) {
        layout.top += 3;
        layout.bottom -= 3;
    }
    const bool newShell = UseNewShellLook() != 0;
    const int borderX = ::GetSystemMetrics(newShell ? SM_CXEDGE : SM_CXBORDER);
    const int borderY = ::GetSystemMetrics(newShell ? SM_CYEDGE : SM_CYBORDER);
    // Copied before the border comes off, so an unadjusted view keeps the full layout size.
    RECT view = layout;
    ::InflateRect(&layout, -borderX, -borderY);
    AdjustViewRect(&view);
    // Only the size that AdjustViewRect leaves is used; its position is replaced by the centring
    // below.
    const LONG width = view.right - view.left;
    const LONG height = view.bottom - view.top;
    RECT placed{};
    // With a layout from 0 to 200 and a border of 2, the shrunk layout is 2 to 198 and the width
    // 200: left is 2 + (196 - 200) / 2 = 0. Growing by the border then gives -2 to 202, so the
    // view's own edge lies outside the layout and its inside fills it.
    placed.left = layout.left + (layout.right - layout.left - width) / 2;
    placed.top = layout.top + (layout.bottom - layout.top - height) / 2;
    placed.right = placed.left + width;
    placed.bottom = placed.top + height;
    ::InflateRect(&placed, borderX, borderY);
    if (CWnd* window = ViewWindow())
        window->MoveWindow(&placed, TRUE);
    // Only a layout in the normal state counts. Until one has happened, OnPaint lays the frame out
    // again on every paint.
    if (!laidOut_ && !IsZoomed() && !IsIconic() && !MainFrameHasMaximizedChild())
        MarkLaidOut();
}

void OvToolbarFrameWnd::ActivateFrame(int cmdShow)
{
    CMDIChildWnd::ActivateFrame(cmdShow);
    // Other show commands, the default -1 among them, get no extra layout here.
    if (cmdShow == SW_SHOW || cmdShow == SW_SHOWNA)
        RecalcLayout();
}

int OvToolbarFrameWnd::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIChildWnd::OnCreate(cs) == -1)
        return -1;
    // The base call has to come first: it must succeed before there is a window and a pane to
    // place.
    RecalcLayout();
    return 0;
}

BOOL OvToolbarFrameWnd::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    HBRUSH brush = UseNewShellLook() ? ::GetSysColorBrush(COLOR_BTNFACE)
                                     : static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH));
    ::FillRect(dc->GetSafeHdc(), &client, brush);
    return TRUE;
}

void OvToolbarFrameWnd::OnPaint()
{
    // Done before painting starts, so that stripRect_ is current when the strip is drawn from it.
    if (!laidOut_)
        RecalcLayout();
    CPaintDC paint(this);
    HDC dc = paint.GetSafeHdc();
    if (stripPresent_) {
        HPEN edge = ::CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        HBRUSH face = ::CreateSolidBrush(RGB(192, 192, 192));
        HGDIOBJ oldPen = ::SelectObject(dc, edge);
        HGDIOBJ oldBrush = ::SelectObject(dc, face);
        ::Rectangle(dc, stripRect_.left, stripRect_.top, stripRect_.right, stripRect_.bottom);
        // Lit from the top left.
        ::SelectObject(dc, ::GetStockObject(WHITE_PEN));
        // LineTo leaves out its end point, so the white lines stop short of the bottom row and the
        // right column, which keep the dark outline drawn by Rectangle.
        Line(dc, stripRect_.left, stripRect_.top, stripRect_.left, stripRect_.bottom - 1);
        Line(dc, stripRect_.left, stripRect_.top, stripRect_.right - 1, stripRect_.top);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(face);
        ::DeleteObject(edge);

        CString caption;
        caption.LoadString(kStripCaptionString);
        RECT text = stripRect_;
        const COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
        const COLORREF oldBack = ::SetBkColor(dc, RGB(192, 192, 192));
        ::DrawText(dc, caption.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SetBkColor(dc, oldBack);
        ::SetTextColor(dc, oldText);
    }
    if (IsZoomed()) {
        RECT client{};
        GetClientRect(&client);
        DrawMaximizedEdges(dc, client);
    }
}

void OvToolbarFrameWnd::DrawMaximizedEdges(HDC dc, const RECT& client)
{
    // A maximised frame has no edge of its own: two etched lines mark the
    // top and bottom of its area.
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    // In a client area 100 pixels high the shadow lines lie in rows 0 and 98, the light ones
    // directly below them in rows 1 and 99.
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = ::SelectObject(dc, shadow);
    Line(dc, client.left, client.top, client.right, client.top);
    Line(dc, client.left, client.bottom - 2, client.right, client.bottom - 2);
    ::SelectObject(dc, light);
    Line(dc, client.left, client.top + 1, client.right, client.top + 1);
    Line(dc, client.left, client.bottom - 1, client.right, client.bottom - 1);
    ::SelectObject(dc, old);
    ::DeleteObject(light);
    ::DeleteObject(shadow);
}

// ---- The strip drag -----------------------------------------------------------------

int OvToolbarFrameWnd::AskDropAt(CPoint point)
{
    POINT screen = point;
    ClientToScreen(&screen);
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->DropOnPageOrSheet(screen, &drag_) : 0;
}

void OvToolbarFrameWnd::OnLButtonDown(UINT flags, CPoint point)
{
    // A press outside the strip, or in a frame without one, is left to the base class and starts
    // no drag.
    if (!stripPresent_ || !::PtInRect(&stripRect_, point)) {
        CMDIChildWnd::OnLButtonDown(flags, point);
        return;
    }
    if (stripMode_ == kStripClickMode) {
        // The frame's own drag (an image dragged out) runs a loop that takes
        // the button's release and shows texts of its own, which the strip's
        // timer must leave alone; the strip's text leaves the status bar
        // once the drag is over.
        StripTextGone();
        StripClicked();
        if (ImagingAppServices* services = GetAppServices())
            services->RestoreStatusText();
        return;
    }
    dragging_ = 1;
    dropAccepted_ = 0;
    // With the capture, moves and the release reach this frame even when the pointer is over
    // another window, where the drop targets are.
    SetCapture();
    drag_.imageFlag = static_cast<int16_t>(stripMode_);
    // Clears what an earlier drag may have left in the record before the application is asked.
    drag_.pageItem = nullptr;
    dropAccepted_ = AskDropAt(point);
}

void OvToolbarFrameWnd::OnMouseMove(UINT flags, CPoint point)
{
    if (!stripPresent_) {
        CMDIChildWnd::OnMouseMove(flags, point);
        return;
    }
    if (dragging_) {
        // The newest answer replaces the older one, so leaving a target withdraws its acceptance.
        dropAccepted_ = AskDropAt(point);
        return;
    }
    ImagingAppServices* services = GetAppServices();
    if (services == nullptr)
        return;
    if (::PtInRect(&stripRect_, point)) {
        services->ShowStatusMessage(kStripCaptionString);
        // The pointer may leave for the view, which takes the moves below
        // the strip, or for another window: a look now and then takes the
        // text away then.
        if (stripTextShown_ == 0)
            SetTimer(kStripTextTimer, kStripTextTimerMs);
        // Also keeps later moves in the strip from calling SetTimer again, which would restart the
        // period each time.
        stripTextShown_ = 1;
    } else {
        services->RestoreStatusText();
        StripTextGone();
    }
}

void OvToolbarFrameWnd::StripTextGone()
{
    // The timer runs only while the flag is set, so repeated calls do nothing more. The window
    // check covers a frame whose window is already gone.
    if (stripTextShown_ != 0 && m_hWnd != nullptr)
        KillTimer(kStripTextTimer);
    stripTextShown_ = 0;
}

void OvToolbarFrameWnd::OnTimer(UINT_PTR id)
{
    if (id != kStripTextTimer) {
        CMDIChildWnd::OnTimer(id);
        return;
    }
    // During a drag the status text is left alone; OnLButtonUp restores it.
    if (stripTextShown_ == 0 || dragging_ != 0)
        return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    POINT client = cursor;
    ScreenToClient(&client);
    // Both tests are needed: the point can lie within the strip's rectangle while another window
    // covers it there.
    if (::WindowFromPoint(cursor) == m_hWnd && ::PtInRect(&stripRect_, client))
        return;
    StripTextGone();
    if (ImagingAppServices* services = GetAppServices())
        services->RestoreStatusText();
}

void OvToolbarFrameWnd::OnLButtonUp(UINT flags, CPoint point)
{
    // Whatever happened, the strip's text leaves the status bar.
    if (ImagingAppServices* services = GetAppServices())
        services->RestoreStatusText();
    StripTextGone();
    if (!stripPresent_ || !dragging_) {
        CMDIChildWnd::OnLButtonUp(flags, point);
        return;
    }
    // The drag is over and the capture released before the drop runs, so the drop starts with the
    // mouse free.
    dragging_ = 0;
    ::ReleaseCapture();
    if (dropAccepted_)
        PerformStripDrop();
}

// ---- Size ---------------------------------------------------------------------------------

void OvToolbarFrameWnd::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (!IsZoomed() && !IsIconic()) {
        // stripHeight_ stays -1 until a layout with a strip has run, and the caption height is
        // used until then. The value enters the least height once without a strip and twice with
        // one.
        const int strip = stripHeight_ == -1 ? ::GetSystemMetrics(SM_CYCAPTION) : stripHeight_;
        RECT bounds{};
        GetContentBounds(&bounds);
        LONG width = bounds.right - bounds.left;
        // Bounds kept in 16 bits elsewhere may have wrapped: the difference
        // taken in 16 bits counts when it is the larger.
        const LONG narrow = static_cast<int16_t>(static_cast<int16_t>(bounds.right) - static_cast<int16_t>(bounds.left));
        width = std::max(width, narrow);
        info->ptMinTrackSize.x = width + 2 * ::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXVSCROLL);
        info->ptMinTrackSize.y = strip + 2 * ::GetSystemMetrics(SM_CYFRAME) + (stripPresent_ ? strip : 0) +
                                 (bounds.bottom - bounds.top) + ::GetSystemMetrics(SM_CYHSCROLL);
    }
    CMDIChildWnd::OnGetMinMaxInfo(info);
}

void OvToolbarFrameWnd::OnSize(UINT type, int cx, int cy)
{
    if (firstSize_) {
        // Cleared before MoveWindow below, which can send another size message and enter this
        // method again.
        firstSize_ = 0;
        // The rectangle is turned from screen to parent client coordinates, which
        // GetInitialWindowRect expects and MoveWindow takes for a child window.
        RECT rect{};
        GetWindowRect(&rect);
        HWND parent = ::GetParent(m_hWnd);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        if (GetInitialWindowRect(&rect) != 0) {
            RECT area{};
            ::GetClientRect(parent, &area);
            // Only the right and bottom are limited: in a parent 800 wide, a right of 950 becomes
            // 800 and the left stays.
            rect.right = std::min(rect.right, area.right);
            rect.bottom = std::min(rect.bottom, area.bottom);
            MoveWindow(&rect, TRUE);
            return;
        }
    }
    // The maximised rectangle is not reported, so a derived frame that remembers the reported one
    // doesn't take it for its normal size.
    if (type != SIZE_MAXIMIZED) {
        RECT window{};
        GetWindowRect(&window);
        WindowRectChanged(window);
    }
    CMDIChildWnd::OnSize(type, cx, cy);
}
