/*
 * Connects an image view window to the framework: window messages and menu commands arrive here,
 * and the work on the picture is passed to the view core in core_. The core's window record holds
 * the client area, the visible part and the zoom ratio; the scroll view holds its own position and
 * total size, so sizing, scrolling and zooming here have to keep the two in step. A paint goes
 * from OnPaintView, which notes the update rectangle, through OnDraw to ImageDisplayRenderer, and
 * an interrupted draw leaves a pending rectangle that later scrolls must move along. Mouse input
 * is turned into ViewMouseMessage and dropped while the window does not show the document's
 * current image.
 */
#include "imagedoc/OvImageMFCView.h"

#include <algorithm>

#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/ImageViewCommands.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "imagedoc/ImageZoom.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/CommandUiState.h"
#include "model/ImagingAppServices.h"
#include "model/WindowPixelLayout.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Document.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Ole.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Modal.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/gdi/Gdi.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "tools/CurrentEngineTool.h"
#include "tools/TextEditBox.h"
#include "tools/ToolRegistry.h"

namespace {

// How an update body's check state reaches the command-update object.
enum class Mark { None, Check, Radio };

// Applies what an update body said: the enabled state unless it was left
// alone (-1), and the check or radio mark.
void Apply(CCmdUI* ui, const CommandUiState& state, Mark mark)
{
    // A negative value leaves the item as the framework set it, so an update body that has no
    // opinion must keep enabled at -1 and not at 0, which would grey the item.
    if (state.enabled >= 0)
        ui->Enable(state.enabled != 0);
    // A check takes the state's number as it is, while a radio mark is reduced to set or not set.
    if (mark == Mark::Check)
        ui->SetCheck(state.checkState);
    else if (mark == Mark::Radio)
        ui->SetRadio(state.checkState != 0);
}

// The keys of a mouse message as the core's key word.
uint16_t KeysOf(UINT flags)
{
    // Control and Shift pass through; the mouse button bits and other flags are dropped, so a move
    // message carries modifier keys and nothing about held buttons.
    return static_cast<uint16_t>(((flags & MK_CONTROL) ? kViewControlKey : 0) | ((flags & MK_SHIFT) ? kViewShiftBit : 0));
}

// Serves messages that come without key flags, such as timer ticks. GetKeyState has its high bit
// set while a key is down, which makes the 16-bit result negative; the toggle bit alone does not.
uint16_t KeysHeld()
{
    return static_cast<uint16_t>((GetKeyState(VK_CONTROL) < 0 ? kViewControlKey : 0) |
                                 (GetKeyState(VK_SHIFT) < 0 ? kViewShiftBit : 0));
}

ShortPoint PointOf(CPoint point) { return ShortPoint::FromPoint(point); }

// The zoom presets of the product's view, from the largest ratio down.
struct PresetRatio {
    int16_t numerator;
    int16_t denominator;
};
// The order matters: CVellunaMFCView::SnapZoomToPreset takes the first entry that is not above the
// wanted ratio, so an entry out of order would hide the smaller ones after it or be chosen too
// early.
constexpr PresetRatio kSnapPresets[] = {{16, 1}, {10, 1}, {8, 1}, {6, 1}, {4, 1}, {3, 1}, {2, 1},
                                        {1, 1},  {1, 2},  {1, 3}, {1, 4}, {1, 8}, {1, 16}, {1, 32}};

} // namespace

// ---- Construction -----------------------------------------------------------------------------

OvImageMFCView::OvImageMFCView() : OvImageMFCView(std::make_unique<ScrolledImageViewCore>()) {}

// A derived class picks the kind of core by handing it in. The view owns it for its whole life,
// and the core gets a pointer back so that code holding just the core, such as ScrollImageWindow,
// can reach the view.
OvImageMFCView::OvImageMFCView(std::unique_ptr<ScrolledImageViewCore> core) : core_(std::move(core))
{
    core_->AttachView(this);
}

OvImageMFCView::~OvImageMFCView() = default;

// Null when the view has no document or the document is of another kind, so callers test the
// result before use.
ImageDocumentData* OvImageMFCView::GetDocumentData() const { return dynamic_cast<ImageDocumentData*>(m_pDocument); }

// Being in place needs a server document that is active in a container. With no document, or one
// that is not a COleServerDoc, the answer is 0, so a result of 1 also proves the static_cast in
// ApplyClientSize.
int OvImageMFCView::IsInPlaceActive() const
{
    const auto* document = dynamic_cast<const COleServerDoc*>(m_pDocument);
    return document != nullptr && document->IsInPlaceActive() ? 1 : 0;
}

void OvImageMFCView::CalcWindowRect(LPRECT rect, UINT adjustType)
{
    // Inside a container the caller's adjust type is replaced by adjustBorder; elsewhere it goes
    // through unchanged.
    CScrollView::CalcWindowRect(rect, IsInPlaceActive() ? UINT{adjustBorder} : adjustType);
}

BOOL OvImageMFCView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }
void OvImageMFCView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void OvImageMFCView::OnEndPrinting(CDC*, CPrintInfo*) {}

// Derived from the window handle, so it is the same for starting, stopping and recognising the
// timer, but just as long as m_hWnd stays the same. OnTimer treats other ids as a tool's timer.
UINT_PTR OvImageMFCView::WatchTimerId() const { return reinterpret_cast<UINT_PTR>(m_hWnd) + kWatchTimerOffset; }

BOOL OvImageMFCView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_BORDER;
    return CScrollView::PreCreateWindow(cs);
}

int OvImageMFCView::OnCreate(CREATESTRUCT* cs)
{
    // Without a window record (120 image windows, or no memory) there is no
    // view.
    if (core_->GetImageWindow() == nullptr)
        return -1;
    // A result of -1 from WM_CREATE makes Windows give up the window, so the missing record above
    // ends the creation and no view is left without one.
    return CScrollView::OnCreate(cs) == -1 ? -1 : 0;
}

void OvImageMFCView::OnDestroy()
{
    // Has to come while m_hWnd is still valid, since the timer's id is computed from it.
    StopWatchTimer();
    // A text box still open on this window is put down while the window
    // record exists: it holds the main frame's shortcuts and typed text.
    if (ImageWindowRecord* window = core_->GetImageWindow(); window != nullptr && textlayer::TextEditWindow() == window)
        textlayer::CommitTextEdit(window);
    if (CountImageWindows() == 0)
        if (ImagingAppServices* services = GetAppServices())
            services->SetActiveViewKind(0);
    // From here on the core has no window record to offer, so whatever needs the record has to
    // stand above. The registry then forgets the core, before the view that owns it goes away.
    core_->ReleaseWindow();
    if (ToolRegistry* registry = GetToolRegistry())
        registry->DetachView(core_.get());
    CScrollView::OnDestroy();
}

// ---- Geometry -------------------------------------------------------------------------------

void OvImageMFCView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    CScrollView::OnPrepareDC(dc, info);
    ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr)
        return;
    // Brings the record back in line with the scroll position before drawing. The right and bottom
    // edges are not cut to the zoomed picture here: a client width of 400 scrolled to 100 gives
    // 100 to 500, even if the picture ends at 450. ScrollViewTo does cut them.
    window->visible.left = m_scrollPos.x;
    window->visible.top = m_scrollPos.y;
    window->visible.right = window->clientRect.right + m_scrollPos.x;
    window->visible.bottom = window->clientRect.bottom + m_scrollPos.y;
}

// Copies the zoomed size and the client size from the record into the scroll view. MM_TEXT makes
// one scroll unit one pixel, the unit of the record. It has to run after a change to either size;
// OnUpdate finds a stale total by comparing it with the record.
void OvImageMFCView::ResetScrollSizes()
{
    const ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr)
        return;
    const SIZE total{window->zoomedWidth, window->zoomedHeight};
    const SIZE page{window->clientRect.right - window->clientRect.left,
                    window->clientRect.bottom - window->clientRect.top};
    SetScrollSizes(MM_TEXT, total, page, SIZE{kViewLineSize, kViewLineSize});
}

// Notices that the picture itself has become larger or smaller, by comparing plane 0 with the size
// seen last, and then recomputes the zoomed size at the present ratio. Returns whether the size
// differs from the one remembered, which is also true on the first call with an image, although
// nothing is recomputed then.
bool OvImageMFCView::FollowPictureSize()
{
    ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr || window->image == nullptr)
        return false;
    const SIZE size{window->image->planes[0].width, window->image->planes[0].height};
    const bool changed = size.cx != pictureSize_.cx || size.cy != pictureSize_.cy;
    // Zero by zero stands for "no size seen yet". The first size is just recorded, as there is no
    // earlier one that the zoomed size could have been based on.
    const bool known = pictureSize_.cx != 0 || pictureSize_.cy != 0;
    pictureSize_ = size;
    // The commands act on the window record of the document's first view;
    // every other view learns of a new size only here.
    if (!changed || !known || IsInPlaceActive() || window->zoomNumerator <= 0 || window->zoomDenominator <= 0)
        return changed;
    // The product is formed in 64 bits so that a wide picture at a large numerator does not
    // overflow before the division. The result is rounded down: 1000 pixels at 1/3 become 333.
    window->zoomedWidth = static_cast<int32_t>(int64_t{size.cx} * window->zoomNumerator / window->zoomDenominator);
    window->zoomedHeight = static_cast<int32_t>(int64_t{size.cy} * window->zoomNumerator / window->zoomDenominator);
    return true;
}

void OvImageMFCView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject)
{
    // The record gets its window handle in OnInitialUpdate. Until it matches this window, an
    // update goes straight to the base class and leaves the sizes alone.
    const bool ownWindow = core_->GetImageWindow() != nullptr && core_->GetImageWindow()->window == m_hWnd;
    const bool newPictureSize = ownWindow && FollowPictureSize();
    const ImageWindowRecord* window = core_->GetImageWindow();
    // A new size, or a new type (a mode conversion: the planes the window
    // shows must be the new type's, all of them).
    if (ownWindow && window->image != nullptr &&
        (GetTotalSize().cx != window->zoomedWidth || GetTotalSize().cy != window->zoomedHeight ||
         core_->CachedType() != window->image->type)) {
        // A new ratio of the same picture (a zoom) placed the origin for the
        // display area as it was; the view may now take another size (out
        // of a fit, or grown with the zoomed picture).
        const bool newRatio = !newPictureSize && (window->viewMask & kViewFitInWindow) == 0 && !IsInPlaceActive() &&
                              (GetTotalSize().cx != window->zoomedWidth || GetTotalSize().cy != window->zoomedHeight);
        // Must be taken before ResetScrollSizes and RefreshGeometry, which can change the display
        // area and the scroll position. With the visible part starting at 200 and a client width
        // of 400 the middle is 400, in zoomed pixels.
        const POINT middle{window->visible.left + window->clientRect.right / 2,
                           window->visible.top + window->clientRect.bottom / 2};
        const SIZE displayBefore{window->clientRect.right, window->clientRect.bottom};
        // The frame lays the view out by the scroll area: it takes the new
        // size before the layout, which decides the bars by it.
        ResetScrollSizes();
        // May lay out the window again and so change clientRect; that is why the earlier size is
        // kept in displayBefore and KeepZoomMiddle runs after this.
        core_->RefreshGeometry();
        if (newRatio)
            KeepZoomMiddle(middle, displayBefore);
    }
    CScrollView::OnUpdate(sender, hint, hintObject);
}

// Puts the point that was in the middle of the display area back in the middle after the area
// itself has changed size. Middle is in pixels of the zoomed picture at the new ratio. If the area
// kept its size, the origin placed by the zoom still fits and nothing moves.
void OvImageMFCView::KeepZoomMiddle(POINT middle, SIZE displayBefore)
{
    const ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr || window->image == nullptr)
        return;
    const LONG width = window->clientRect.right, height = window->clientRect.bottom;
    if (width == displayBefore.cx && height == displayBefore.cy)
        return;
    // On the numerator's grid, as the zoom places it, and within the
    // zoomed picture.
    const LONG grid = std::max<LONG>(1, window->zoomNumerator);
    // Works out one axis. With a middle of 500, a display of 300 and a zoomed size of 1000 the
    // origin is 350, below the limit of 700; at numerator 4 it goes down to 348, a multiple of 4.
    // The lower bound comes after the upper one, so a picture smaller than the display, whose
    // limit is negative, ends at 0.
    const auto place = [&](LONG mid, LONG size, LONG zoomed) {
        LONG origin = std::min<LONG>(mid - size / 2, zoomed - size);
        origin = std::max<LONG>(0, origin);
        return origin - origin % grid;
    };
    const POINT origin{place(middle.x, width, window->zoomedWidth), place(middle.y, height, window->zoomedHeight)};
    if (origin.x == window->visible.left && origin.y == window->visible.top)
        return;
    // The rounding to the grid and the new layout can move the whole picture, so the full client
    // area is redrawn, not just the strip uncovered by the scroll.
    ScrollViewTo(origin);
    InvalidateRect(nullptr, TRUE);
}

void OvImageMFCView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr)
        return;
    // The record must know its window before the document is attached and the frame laid out,
    // since OnUpdate compares this handle to decide whether the record is its own.
    window->window = m_hWnd;
    window->dc = nullptr;
    core_->AttachDocument(GetDocumentData());
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
    // A view laid out before it had its image has heard of no size with an
    // image yet: its display area is the client area now.
    if (window->image != nullptr && window->clientRect.IsEmpty()) {
        RECT client{};
        GetClientRect(&client);
        ApplyClientSize(client.right, client.bottom);
    }
    // Records the first picture size, so that a later OnUpdate can tell a real change from the
    // first sight of the image. The scroll sizes follow once the client area and zoomed size are
    // known.
    FollowPictureSize();
    ResetScrollSizes();
    // The title shows the ratio from the start: a window opened maximised
    // is not sized to its picture, where it would otherwise get it.
    if (window->image != nullptr)
        core_->UpdateTitle();
}

// Stores a new client size in the record and derives the visible part from it. Outside a container
// the ratio stays as it is; in a container the ratio and the zoomed size are set here as well.
// Without an image nothing is stored, which is why OnInitialUpdate calls this again for a view
// that was sized too early.
void OvImageMFCView::ApplyClientSize(int cx, int cy)
{
    ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr || window->image == nullptr)
        return;
    window->clientRect = ShortRect(0, 0, static_cast<int16_t>(cx), static_cast<int16_t>(cy));
    window->visible.right = cx + window->visible.left;
    if (IsInPlaceActive()) {
        // The container's zoom decides the ratio; a container that reports a
        // width of 0 (or an image without width) still leaves a ratio the
        // drawing can divide by.
        SIZE numerator{1, 1};
        static_cast<COleServerDoc*>(m_pDocument)->GetZoomFactor(&numerator);
        // The ratio is the container's width over the image width: 400 over an image of 800 gives
        // 400/800, and the zoomed size is the client area itself. The lower bound of 1 keeps both
        // terms usable, and the cap keeps the numerator within 16 bits.
        const int32_t n = std::max<int32_t>(1, numerator.cx);
        const int32_t d = std::max<int32_t>(1, window->image->width);
        window->zoomNumerator = static_cast<int16_t>(std::min<int32_t>(n, 32767));
        window->zoomDenominator = static_cast<int16_t>(d);
        window->zoomedWidth = cx;
        window->zoomedHeight = cy;
        // A picture is not enlarged in a container. With a width of 1000 over an image of 800 the
        // ratio falls back to 1/1 and the zoomed size to the image's own size.
        if (window->zoomDenominator < window->zoomNumerator) {
            window->zoomNumerator = window->zoomDenominator = 1;
            window->zoomedWidth = window->image->width;
            window->zoomedHeight = window->image->height;
        }
    }
    // The visible part ends where the zoomed picture ends, so a client area wider than the picture
    // does not count as showing more of it. This needs the zoomed size to be final, hence its
    // place after the in-place branch.
    window->visible.right = std::min<LONG>(window->visible.right, window->zoomedWidth);
    window->visible.bottom = std::min<LONG>(cy + window->visible.top, window->zoomedHeight);
}

void OvImageMFCView::OnSize(UINT type, int cx, int cy)
{
    // While the bars of an in-place view are being updated, size messages are side effects of that
    // update and are dropped before they reach the base class or the record.
    if (IsInPlaceActive() && m_updatingBars)
        return;
    CScrollView::OnSize(type, cx, cy);
    // The scroll view's handling may have shown or hidden a scroll bar,
    // whose own size message has come and gone inside it: the client area
    // is taken as it is now, so that this older size does not undo it.
    RECT client{};
    GetClientRect(&client);
    ApplyClientSize(client.right, client.bottom);
    // The page size depends on clientRect, so this has to follow ApplyClientSize.
    ResetScrollSizes();
}

void OvImageMFCView::ScrollViewTo(POINT point)
{
    // Kept from before the move, because the pending rectangle must shift by the distance actually
    // scrolled, which can be less than what was asked for.
    const POINT before = m_scrollPos;
    ScrollToPosition(point);
    MovePendingWithScroll(before);
    ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr)
        return;
    // The record follows at once, not only at the next paint: the mouse and
    // the tools map points through it.
    window->visible.left = m_scrollPos.x;
    window->visible.top = m_scrollPos.y;
    window->visible.right = std::min<LONG>(window->clientRect.right + m_scrollPos.x, window->zoomedWidth);
    window->visible.bottom = std::min<LONG>(window->clientRect.bottom + m_scrollPos.y, window->zoomedHeight);
}

// Wraps the scroll view's own scrolling so that a draw still pending moves with the pixels. If the
// position did not change, the pending rectangle is left as it is.
BOOL OvImageMFCView::OnScrollBy(CSize sizeScroll, BOOL doScroll)
{
    const POINT before = m_scrollPos;
    const BOOL scrolled = CScrollView::OnScrollBy(sizeScroll, doScroll);
    MovePendingWithScroll(before);
    return scrolled;
}

// Keeps the area of an interrupted draw over the same part of the picture after a scroll. The
// rectangle is in client coordinates, so it moves against the scroll: 50 to 150 becomes 20 to 120
// after scrolling right by 30. Without this the rest of the draw would go to the wrong place and
// leave a stale patch.
void OvImageMFCView::MovePendingWithScroll(POINT before)
{
    ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr || window->pendingRedraw == 0)
        return;
    const LONG dx = m_scrollPos.x - before.x, dy = m_scrollPos.y - before.y;
    if (dx == 0 && dy == 0)
        return;
    // Moved wholly out of the window, nothing is left to draw there; what
    // the scroll uncovers is the paint's.
    LongRect moved(window->pendingRect.left - dx, window->pendingRect.top - dy, window->pendingRect.right - dx,
                   window->pendingRect.bottom - dy);
    // Clipping is done on long values; the result lies inside the client area and so fits the
    // 16-bit rectangle stored below.
    const LongRect client(window->clientRect.left, window->clientRect.top, window->clientRect.right,
                          window->clientRect.bottom);
    if (!moved.IntersectWith(client)) {
        window->pendingRedraw = 0;
        window->pendingRect = ShortRect();
        return;
    }
    window->pendingRect = ShortRect(static_cast<int16_t>(moved.left), static_cast<int16_t>(moved.top),
                                    static_cast<int16_t>(moved.right), static_cast<int16_t>(moved.bottom));
}

// ---- Activation -------------------------------------------------------------------------------

void OvImageMFCView::OnActivateFrame(UINT state, CFrameWnd* frame)
{
    CScrollView::OnActivateFrame(state, frame);
    ImagingAppServices* services = GetAppServices();
    ImageDocumentData* data = GetDocumentData();
    // A frame coming to the front counts just for the view that is active within it and has an
    // image; active_ is kept by OnActivateView.
    if (state != WA_INACTIVE && active_ != 0 && services != nullptr && data != nullptr && data->HasImage())
        services->SetActiveViewKind(1);
}

void OvImageMFCView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    ImagingAppServices* services = GetAppServices();
    ImageDocumentData* data = GetDocumentData();
    const bool inPlace = IsInPlaceActive() != 0;
    if (activate) {
        // The core hears about a change of state, not about repeated activations. active_ still
        // holds the old state here and is updated after both branches.
        if (active_ == 0)
            core_->Activate();
        HWND main = vl::platform::GetMainWindow();
        const bool mainReady = main != nullptr && IsWindow(main) && ::IsWindowVisible(main);
        // An in-place view counts at once, as the application's main window need not be in front
        // then. Otherwise the image must exist and the main window must be visible and active.
        if (services != nullptr &&
            (inPlace || (data != nullptr && data->HasImage() && mainReady && ::GetActiveWindow() == main)))
            services->SetActiveViewKind(1);
    } else {
        if (active_ != 0)
            core_->Deactivate();
        // When another view takes over, or image windows remain, the kind is left alone, so it
        // does not drop to 0 in between while switching from one image to the next.
        if (services != nullptr && (inPlace || (activateView == nullptr && CountImageWindows() == 0)))
            services->SetActiveViewKind(0);
    }
    active_ = activate;
    const ImageWindowRecord* window = core_->GetImageWindow();
    if (window != nullptr && window->image != nullptr) {
        CFrameWnd* frame = GetParentFrame();
        // Names the container-side frame as owner while the view is active in place, and clears
        // the owner in the other cases, including a deactivation, so no handle of a frame that may
        // go away is kept.
        SetEngineOwnerWindow(inPlace && activate && frame != nullptr ? frame->m_hWnd : nullptr);
    }
    CScrollView::OnActivateView(activate, activateView, deactiveView);
}

// ---- Drawing ----------------------------------------------------------------------------------

int OvImageMFCView::ShowsCurrentImage() const
{
    // Answers whether input and drawing can rely on the record: its image must be the one the
    // document holds now, as a command may have replaced it. If the planes chosen by the mask were
    // cached for the same image type that is enough; otherwise CanShowImagePlanes decides. OnDraw
    // repairs the record when the answer is 0, and the mouse handlers ignore the event.
    const ImageDocumentData* data = GetDocumentData();
    const ImageWindowRecord* window = core_->GetImageWindow();
    if (data == nullptr || window == nullptr || window->image == nullptr || window->image != data->GetImage())
        return 0;
    if (window->viewMask != 0 && core_->CachedType() == window->image->type)
        return 1;
    return CanShowImagePlanes(window->image, window) != 0 ? 1 : 0;
}

int OvImageMFCView::TakeUpdateRect(RECT* rect)
{
    // The rectangle is handed out once. A draw that did not come from OnPaintView finds it empty,
    // gets 0 and redraws the whole client area.
    if (IsRectEmpty(&storedUpdate_))
        return 0;
    *rect = storedUpdate_;
    SetRectEmpty(&storedUpdate_);
    return 1;
}

void OvImageMFCView::OnPaintView()
{
    RECT update{};
    // Asked for before the base class paints, because BeginPaint validates the window and the
    // update region is gone afterwards. An empty answer is replaced by the client area so that the
    // draw still has something to cover.
    if (!::GetUpdateRect(m_hWnd, &update, FALSE) || IsRectEmpty(&update))
        GetClientRect(&update);
    storedUpdate_ = update;
    CScrollView::OnPaint();
}

void OvImageMFCView::OnPaint() { OnPaintView(); }

void OvImageMFCView::OnDraw(CDC*)
{
    ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr || core_->IsDrawingEnabled() == 0)
        return;
    if (paletteRequestPending_ != 0) {
        // Cleared before the message is sent: SendMessage returns after the main window has
        // handled it, and a draw caused by that handling must not send the request again.
        paletteRequestPending_ = 0;
        HWND main = vl::platform::GetMainWindow();
        if (main != nullptr && IsWindow(main))
            ::SendMessage(main, WM_QUERYNEWPALETTE, 0, 0);
    }
    ImageDocumentData* data = GetDocumentData();
    if (data == nullptr)
        return;
    if (!ShowsCurrentImage()) {
        // The document has a new image or the planes no longer fit, so the record is pointed at
        // the present image and its pixel layout and scroll sizes are rebuilt before anything is
        // drawn.
        window->image = data->GetImage();
        if (window->image == nullptr)
            return;
        UpdateWindowPixelLayout(window); // tells the commands the window is active
        ResetScrollSizes();
    }
    RealizeViewPalette(window);

    RECT stored{};
    bool whole = TakeUpdateRect(&stored) == 0;
    // A window origin other than 0,0 means the device context is shifted against the client
    // coordinates of the stored rectangle, so the part to draw cannot be taken from it and the
    // whole area is used.
    if (window->dc != nullptr) {
        POINT origin{};
        if (GetWindowOrgEx(window->dc, &origin) && (origin.x != 0 || origin.y != 0))
            whole = true;
    }
    ShortRect area = window->clientRect;
    if (!whole) {
        area = ShortRect::FromRect(stored);
        // One pixel more on each side covers the edge pixels that belong partly to the area when
        // the picture is scaled.
        area.Inflate(1, 1);
    }
    // What an earlier interrupted draw left undone joins this one; otherwise it would stay blank
    // until something invalidated it.
    if (window->pendingRedraw != 0)
        area.UnionWith(window->pendingRect);
    core_->CacheImageGeometry();

    // Waiting input may not stop a draw under a modal box or dialog, nor in
    // a container; such draws show the progress display instead.
    const bool interruptible = IsModalUiActive() == 0 && IsInPlaceActive() == 0;
    if (!interruptible)
        UpdateProgress(1, 0);
    // The former setting is put back after the draw, so a draw nested inside another does not
    // change the rule for the outer one.
    const int32_t previous = SetRedrawInterruptible(interruptible ? 1 : 0);
    const int result = ImageDisplayRenderer(window, &area);
    SetRedrawInterruptible(previous);
    if (!interruptible)
        UpdateProgress(0, 0);
    window->dc = nullptr;
    // A result of 1 marks the draw as unfinished, and the rectangle is kept for the next draw and
    // for MovePendingWithScroll. With other results the flag is 0 and the stored rectangle is not
    // looked at.
    window->pendingRedraw = result == 1 ? 1 : 0;
    window->pendingRect = area;
}

BOOL OvImageMFCView::OnEraseBkgnd(CDC* dc)
{
    // Only beyond the zoomed image: the image area is the draw's, and
    // erasing it first would flicker.
    RECT client{};
    GetClientRect(&client);
    // The picture's right and bottom edges in client coordinates. For a picture of 300 by 200,
    // unscrolled in a client area of 400 by 300, the strip beside it is 300 to 400 over the full
    // height and the strip below is 0 to 300 from 200 down, so the corner is filled once.
    const LONG right = m_totalDev.cx - m_scrollPos.x;
    const LONG bottom = m_totalDev.cy - m_scrollPos.y;
    HBRUSH brush = CreateSolidBrush(kViewBackdropColor);
    if (right < client.right) {
        const RECT beside{std::max<LONG>(right, 0), 0, client.right, client.bottom};
        FillRect(dc->m_hDC, &beside, brush);
    }
    if (bottom < client.bottom) {
        const RECT below{0, std::max<LONG>(bottom, 0), std::clamp<LONG>(right, 0, client.right), client.bottom};
        FillRect(dc->m_hDC, &below, brush);
    }
    DeleteObject(brush);
    // Tells Windows that the background is done, so it does not erase the picture area with the
    // class brush.
    return TRUE;
}

// ---- Mouse and keys -------------------------------------------------------------------------

ViewMouseMessage OvImageMFCView::ButtonMessage(CPoint point, UINT flags, uint16_t plain, uint16_t withControl)
{
    // Control selects another message code, while Shift is added as a bit to whichever code was
    // chosen. With both held the result is withControl plus kViewShiftBit.
    ViewMouseMessage message;
    message.point = PointOf(point);
    message.message = (flags & MK_CONTROL) ? withControl : plain;
    if (flags & MK_SHIFT)
        message.message |= kViewShiftBit;
    return message;
}

void OvImageMFCView::OnLButtonDown(UINT flags, CPoint point)
{
    HWND capture = ::GetCapture();
    // A capture left with another window would take the moves and the release of this press, so it
    // is ended even if the press is then ignored for lack of an image.
    if (capture != nullptr && capture != m_hWnd)
        ::ReleaseCapture();
    if (!ShowsCurrentImage())
        return;
    // A nonzero answer means the tool follows the press; the capture then brings moves and the
    // release here even when the pointer leaves the window.
    if (core_->OnLButtonDown(ButtonMessage(point, flags, kViewLeftDown, kViewControlDown)) != 0)
        SetCapture();
}

void OvImageMFCView::OnLButtonUp(UINT flags, CPoint point)
{
    if (ShowsCurrentImage()) {
        // The tool gets the release before the capture is given up. ReleaseCapture sends
        // WM_CAPTURECHANGED, on which OnWndMsg ends a held press, and that must not happen ahead
        // of the normal end of the stroke.
        core_->OnLButtonUp(ButtonMessage(point, flags, kViewLeftUp, kViewControlUp));
        const int16_t mode = GetImageMouseMode();
        // A mouse mode that is set takes precedence over the tool; mode 0 means none, and the
        // effective tool's id is compared instead.
        if ((mode != 0 ? mode : GetEffectiveToolId()) == kScrollSiblingsMode)
            ScrollSiblingsToPoint(point);
    }
    // Done whether or not the image is still shown, so an image replaced during the press does not
    // leave the mouse captured.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

BOOL OvImageMFCView::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A menu opened from the keyboard during a stroke takes the mouse, and
    // the release then goes to the menu: the press ends here instead, or the
    // next press would be ignored and the drag after it continue the old
    // stroke from where it stopped.
    if (msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != m_hWnd)
        core_->EndHeldPress();
    return CScrollView::OnWndMsg(msg, wParam, lParam, result);
}

void OvImageMFCView::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (ShowsCurrentImage())
        core_->OnLButtonDblClk(ButtonMessage(point, flags, kViewLeftDoubleClick, kViewControlDoubleClick));
}

void OvImageMFCView::OnMouseMove(UINT flags, CPoint point)
{
    if (!ShowsCurrentImage())
        return;
    // Started on the first move and left running; OnTimer stops it once the pointer has left. The
    // flag keeps further moves from setting the timer again and restarting its period.
    if (watchTimerRunning_ == 0) {
        SetTimer(WatchTimerId(), kWatchTimerPeriodMs);
        watchTimerRunning_ = 1;
    }
    ViewMouseMessage message;
    message.point = PointOf(point);
    message.message = KeysOf(flags);
    core_->OnMouseMove(message);
}

void OvImageMFCView::OnRButtonDown(UINT, CPoint) {}

void OvImageMFCView::OnRButtonUp(UINT, CPoint) {}

// Can be called when no timer runs. Clearing the flag lets the next mouse move start the timer
// again.
void OvImageMFCView::StopWatchTimer()
{
    if (watchTimerRunning_ == 0)
        return;
    KillTimer(WatchTimerId());
    watchTimerRunning_ = 0;
}

void OvImageMFCView::OnTimer(UINT_PTR id)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    POINT client = cursor;
    ScreenToClient(&client);
    if (id == WatchTimerId()) {
        RECT area{};
        GetClientRect(&area);
        // Inside the client rectangle is not enough, as another window may lie on top; the window
        // under the pointer must be this one. Screen coordinates go to WindowFromPoint and client
        // coordinates to PtInRect.
        if (PtInRect(&area, client) && WindowFromPoint(cursor) == m_hWnd)
            return;
        // During a captured drag the pointer may be outside for a while, so the timer keeps
        // running until the capture ends.
        if (::GetCapture() != m_hWnd)
            StopWatchTimer();
        return;
    }
    // A tool's timer on the view window.
    ViewMouseMessage message;
    message.point = ShortPoint::FromPoint(client);
    // A timer message has neither a position nor key flags, so both are read from their present
    // state.
    message.flags = KeysHeld();
    core_->OnTimerTick(message);
}

BOOL OvImageMFCView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // The tools set the cursor as the mouse moves.
    if (hitTest == HTCLIENT)
        return TRUE;
    return CScrollView::OnSetCursor(wnd, hitTest, message);
}

void OvImageMFCView::OnKeyDown(UINT ch, UINT repeat, UINT flags)
{
    CScrollView::OnKeyDown(ch, repeat, flags);
    if (ch == VK_SHIFT || ch == VK_CONTROL || ch == VK_MENU) {
        // The pointer set to where it is makes the tool show its cursor for
        // the modifier.
        POINT cursor{};
        GetCursorPos(&cursor);
        SetCursorPos(cursor.x, cursor.y);
    }
}

void OvImageMFCView::OnKeyUp(UINT ch, UINT repeat, UINT flags)
{
    CScrollView::OnKeyUp(ch, repeat, flags);
    // The release needs the same treatment as the press in OnKeyDown, so that the cursor goes back
    // to the one without the modifier.
    if (ch == VK_SHIFT || ch == VK_CONTROL || ch == VK_MENU) {
        POINT cursor{};
        GetCursorPos(&cursor);
        SetCursorPos(cursor.x, cursor.y);
    }
}

// ---- Scrolling ------------------------------------------------------------------------------

void OvImageMFCView::ScrollToPlace(UINT id)
{
    RECT client{};
    GetClientRect(&client);
    // The far corners are given as the total size, not as the last possible origin; ScrollViewTo
    // reads back the position the scroll view settled on. For the centre, a total of 1000 with a
    // client width of 400 gives 300. The top left needs no case, being the default.
    const CSize total = m_totalDev;
    POINT target{0, 0};
    switch (id) {
    case kCmdScrollTopRight: target = POINT{total.cx, 0}; break;
    case kCmdScrollBottomLeft: target = POINT{0, total.cy}; break;
    case kCmdScrollBottomRight: target = POINT{total.cx, total.cy}; break;
    case kCmdScrollCentre: target = POINT{total.cx / 2 - client.right / 2, total.cy / 2 - client.bottom / 2}; break;
    default: break;
    }
    ScrollViewTo(target);
}

// Centres the document's other image views on the picture point under the mouse. The point goes
// from this window's zoomed pixels to image pixels and from there to the zoomed pixels of the view
// concerned, so the views may have different ratios.
void OvImageMFCView::ScrollSiblingsToPoint(CPoint point)
{
    const ImageWindowRecord* window = core_->GetImageWindow();
    if (window == nullptr || m_pDocument == nullptr || window->zoomNumerator <= 0)
        return;
    // Dividing by the ratio yields image pixels: at 2/1, with the visible part starting at 100 and
    // the mouse at 50, the result is 75. A sibling at 1/1 with a client width of 100 then gets the
    // origin 25. The 64-bit factor keeps the product from overflowing.
    const int64_t px = (window->visible.left + point.x) * int64_t{window->zoomDenominator} / window->zoomNumerator;
    const int64_t py = (window->visible.top + point.y) * int64_t{window->zoomDenominator} / window->zoomNumerator;
    ImageViewCore* current = GetCurrentViewCore();
    // Runs over a copy of the list, so a change to the document's views during the scrolling
    // cannot invalidate the loop.
    for (CView* other : std::vector<CView*>(m_pDocument->Views())) {
        auto* view = dynamic_cast<OvImageMFCView*>(other);
        if (view == nullptr || view->Core() == current || view->m_hWnd == nullptr)
            continue;
        const ImageWindowRecord* theirs = view->Core()->GetImageWindow();
        if (theirs == nullptr || theirs->zoomDenominator <= 0)
            continue;
        RECT client{};
        view->GetClientRect(&client);
        LONG x = static_cast<LONG>(px * theirs->zoomNumerator / theirs->zoomDenominator) - client.right / 2;
        LONG y = static_cast<LONG>(py * theirs->zoomNumerator / theirs->zoomDenominator) - client.bottom / 2;
        x = std::max<LONG>(x, 0);
        y = std::max<LONG>(y, 0);
        const CSize total = view->m_totalDev;
        // An origin past the end of the picture is pulled back so that the picture's edge meets
        // the edge of the client area.
        if (x > total.cx)
            x = total.cx - client.right;
        if (y > total.cy)
            y = total.cy - client.bottom;
        view->ScrollViewTo(POINT{x, y});
    }
}

// Leaves the ratio as it is, so this view accepts ratios between the presets; CVellunaMFCView has
// its own version that snaps.
void OvImageMFCView::SnapZoomToPreset(int16_t&, int16_t&) {}

// ---- Commands -------------------------------------------------------------------------------

const CommandMap* OvImageMFCView::GetCommandMap() const
{
    // Built on the first call and then shared by the views of this class. The base map goes into
    // the builder, so commands not listed here can still be found in the scroll view's map. The
    // handlers are member pointers and are not tied to the view that happened to build it.
    static const CommandMap map = [this] {
        using V = OvImageMFCView;
        CommandMapBuilder<V> b(CScrollView::GetCommandMap());
        b.OnCommand(kCmdToggleSelectionOutline, &V::OnToggleSelectionOutline)
            .OnUpdate(kCmdToggleSelectionOutline, &V::OnUpdateToggleSelectionOutline)
            .OnCommand(kCmdToggleMaskOverlay, &V::OnToggleMaskOverlay)
            .OnUpdate(kCmdToggleMaskOverlay, &V::OnUpdateToggleMaskOverlay)
            .OnCommandRange(kCmdOverlayRed, kCmdOverlayYellow, &V::OnOverlayColor)
            .OnUpdateRange(kCmdOverlayRed, kCmdOverlayYellow, &V::OnUpdateOverlayColor)
            .OnCommand(kCmdZoomIn, &V::OnZoomIn)
            .OnUpdate(kCmdZoomIn, &V::OnUpdateZoomIn)
            .OnCommand(kCmdZoomOut, &V::OnZoomOut)
            .OnUpdate(kCmdZoomOut, &V::OnUpdateZoomOut)
            .OnCommand(kCmdFitInWindow, &V::OnFitInWindow)
            .OnUpdate(kCmdFitInWindow, &V::OnUpdateFitInWindow)
            .OnCommand(kCmdActualPixels, &V::OnActualPixels)
            .OnUpdate(kCmdActualPixels, &V::OnUpdateActualPixels)
            .OnCommand(kCmdZoomDialog, &V::OnZoomDialog)
            .OnCommandRange(kCmdSelectZoomTool, kCmdSelectZoomTool, &V::OnSelectToolShortcut)
            .OnUpdate(kCmdSelectZoomTool, &V::OnUpdateSelectToolShortcut)
            .OnCommandRange(kCmdSelectZoomOutTool, kCmdSelectZoomOutTool, &V::OnSelectToolShortcut)
            .OnUpdate(kCmdSelectZoomOutTool, &V::OnUpdateSelectToolShortcut)
            .OnCommandRange(kCmdShowAllChannels, kCmdShowLastChannel, &V::OnShowChannel)
            .OnUpdateRange(kCmdShowAllChannels, kCmdShowLastChannel, &V::OnUpdateShowChannel)
            .OnUpdate(ID_WINDOW_NEW, &V::OnUpdateNewWindow)
            .OnControl(1, kCmdViewNothing, &V::OnViewNothing)
            .OnCommand(kCmdViewActualSize, &V::OnViewActualSize)
            .OnCommand(kCmdViewFit, &V::OnFitInWindow)
            .OnCommandRange(kCmdScrollTopLeft, kCmdScrollCentre, &V::OnScrollCommand);
        // The preset ids come from a table and need not be consecutive, so they are registered one
        // by one. The range form with equal ends is used because its handler receives the id,
        // which OnZoomPreset needs to find the preset.
        for (UINT id : kCmdZoomPresets)
            b.OnCommandRange(id, id, &V::OnZoomPreset).OnUpdate(id, &V::OnUpdateZoomPreset);
        for (UINT id : {kCmdScrollAllTopLeft, kCmdScrollAllTopRight, kCmdScrollAllBottomLeft, kCmdScrollAllBottomRight,
                        kCmdScrollAllCentre})
            b.OnCommandRange(id, id, &V::OnScrollAllCommand);
        return b.Build();
    }();
    return &map;
}

void OvImageMFCView::OnToggleSelectionOutline() { core_->ToggleSelectionOutline(); }

void OvImageMFCView::OnToggleMaskOverlay() { core_->ToggleMaskOverlay(); }

void OvImageMFCView::OnUpdateToggleSelectionOutline(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateToggleSelectionOutline(&state);
    Apply(ui, state, Mark::Check);
}

void OvImageMFCView::OnUpdateToggleMaskOverlay(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateToggleMaskOverlay(&state);
    Apply(ui, state, Mark::Check);
}

void OvImageMFCView::OnOverlayColor(UINT id) { core_->SetOverlayColor(id); }

void OvImageMFCView::OnUpdateOverlayColor(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateOverlayColor(ui->m_nID, &state);
    Apply(ui, state, Mark::Check);
}

void OvImageMFCView::OnZoomIn() { core_->ZoomIn(); }

void OvImageMFCView::OnZoomOut() { core_->ZoomOut(); }

void OvImageMFCView::OnFitInWindow() { core_->FitInWindow(); }

void OvImageMFCView::OnActualPixels() { core_->ActualPixels(); }

void OvImageMFCView::OnZoomDialog() { core_->ZoomDialog(); }

void OvImageMFCView::OnUpdateZoomIn(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateZoomIn(&state);
    Apply(ui, state, Mark::None);
}

void OvImageMFCView::OnUpdateZoomOut(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateZoomOut(&state);
    Apply(ui, state, Mark::None);
}

void OvImageMFCView::OnUpdateFitInWindow(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateFitInWindow(&state);
    Apply(ui, state, Mark::Check);
}

void OvImageMFCView::OnUpdateActualPixels(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateActualPixels(&state);
    Apply(ui, state, Mark::None);
}

void OvImageMFCView::OnSelectToolShortcut(UINT id)
{
    // Two commands share this handler and are told apart by id. OnUpdateSelectToolShortcut must
    // use the same pair of tool numbers, or the radio mark would show on the wrong item.
    core_->SelectToolShortcut(id == kCmdSelectZoomTool ? 18 : 27);
}

void OvImageMFCView::OnUpdateSelectToolShortcut(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateSelectToolShortcut(ui->m_nID == kCmdSelectZoomTool ? 18 : 27, &state);
    Apply(ui, state, Mark::Radio);
}

void OvImageMFCView::OnShowChannel(UINT id) { core_->ShowChannel(id); }

void OvImageMFCView::OnUpdateShowChannel(CCmdUI* ui)
{
    CommandUiState state;
    core_->UpdateShowChannel(ui->m_nID, &state);
    Apply(ui, state, Mark::Check);
}

void OvImageMFCView::OnZoomPreset(UINT id)
{
    for (int i = 0; i < kZoomPresetCount; ++i)
        if (kCmdZoomPresets[i] == id) {
            // The core counts presets from 1, the table from 0, so the first id in the table
            // becomes preset 1. An id that is not in the table does nothing.
            core_->SetZoomPreset(i + 1);
            return;
        }
}

void OvImageMFCView::OnUpdateZoomPreset(CCmdUI* ui)
{
    for (int i = 0; i < kZoomPresetCount; ++i)
        if (kCmdZoomPresets[i] == ui->m_nID) {
            CommandUiState state;
            // Uses the same numbering from 1 as OnZoomPreset, so the check mark appears on the
            // preset the command would set.
            core_->UpdateZoomPreset(i + 1, &state);
            Apply(ui, state, Mark::Check);
            return;
        }
}

// Greyed as soon as the number of image windows reaches the limit, so that the command is not
// offered for a window that would exceed it.
void OvImageMFCView::OnUpdateNewWindow(CCmdUI* ui) { ui->Enable(CountImageWindows() < kNewWindowLimit); }

void OvImageMFCView::OnViewNothing() {}

// Preset numbers start at 1, so this is the same as choosing the command at index 6 of
// kCmdZoomPresets.
void OvImageMFCView::OnViewActualSize() { core_->SetZoomPreset(7); }

void OvImageMFCView::OnScrollCommand(UINT id) { ScrollToPlace(id); }

void OvImageMFCView::OnScrollAllCommand(UINT id)
{
    // Translates the command for all views into the matching one for a single view. The top left
    // has no case and comes from this starting value.
    UINT place = kCmdScrollTopLeft;
    switch (id) {
    case kCmdScrollAllTopRight: place = kCmdScrollTopRight; break;
    case kCmdScrollAllBottomLeft: place = kCmdScrollBottomLeft; break;
    case kCmdScrollAllBottomRight: place = kCmdScrollBottomRight; break;
    case kCmdScrollAllCentre: place = kCmdScrollCentre; break;
    default: break;
    }
    if (m_pDocument == nullptr)
        return;
    // Includes the view that received the command. Each view works out the place from its own
    // total and client size, so views at different ratios end at the same corner or centre but at
    // different positions. The copy of the list guards the loop against changes.
    for (CView* other : std::vector<CView*>(m_pDocument->Views()))
        if (auto* view = dynamic_cast<OvImageMFCView*>(other); view != nullptr && view->m_hWnd != nullptr)
            view->ScrollToPlace(place);
}

// ---- CVellunaMFCView --------------------------------------------------------------------------

CVellunaMFCView::CVellunaMFCView() : OvImageMFCView(std::make_unique<TitledImageViewCore>()) {}

// Replaces the ratio by the largest preset that does not exceed it: 5/1 becomes 4/1, 3/4 becomes
// 1/2, and 2/6 becomes 1/3. A ratio below the last preset, such as 1/40, goes to 1/32, and so does
// a zero denominator, which counts as ratio 0.
void CVellunaMFCView::SnapZoomToPreset(int16_t& numerator, int16_t& denominator)
{
    const double ratio = denominator != 0 ? static_cast<double>(numerator) / denominator : 0.0;
    for (const PresetRatio& preset : kSnapPresets)
        if (static_cast<double>(preset.numerator) / preset.denominator <= ratio) {
            numerator = preset.numerator;
            denominator = preset.denominator;
            return;
        }
    numerator = 1;
    denominator = 32;
}

void CVellunaMFCView::OnLButtonDown(UINT flags, CPoint point)
{
    // Taking the focus may first bring up a box: a tool page's number box
    // refuses its value as the focus leaves it. When the box took this
    // press's release the press starts nothing; a tool would otherwise track
    // a button no longer held and draw from here at the next release.
    const unsigned boxes = vl::platform::ModalLoopsEntered();
    SetFocus();
    if (vl::platform::ModalLoopsEntered() != boxes && (GetKeyState(VK_LBUTTON) & 0x8000) == 0)
        return;
    OvImageMFCView::OnLButtonDown(flags, point);
}

// Key presses end here: neither the scroll view's key handling nor the cursor refresh of
// OvImageMFCView runs for this view.
void CVellunaMFCView::OnKeyDown(UINT, UINT, UINT) {}

void CVellunaMFCView::OnKeyUp(UINT, UINT, UINT) {}

// ---- Engine window helpers ------------------------------------------------------------------

int ScrollImageWindow(ImageWindowRecord* window, int16_t dx, int16_t dy)
{
    if (window == nullptr)
        return 0;
    window->visible.left = static_cast<int16_t>(window->visible.left + dx);
    window->visible.right = static_cast<int16_t>(window->visible.right + dx);
    window->visible.top = static_cast<int16_t>(window->visible.top + dy);
    window->visible.bottom = static_cast<int16_t>(window->visible.bottom + dy);
    // A scrolling view keeps its own scroll position: it moves there, so
    // that its next paint does not put the origin back.
    auto* core = window->owner != nullptr ? dynamic_cast<ScrolledImageViewCore*>(static_cast<ViewCoreBase*>(window->owner))
                                          : nullptr;
    // For a scrolling view the origin computed above is a request: ScrollViewTo writes the visible
    // part anew from the position reached, which also corrects right and bottom. Other windows
    // have their bars and pixels moved directly.
    if (core != nullptr && core->GetView() != nullptr && core->GetView()->m_hWnd != nullptr) {
        core->GetView()->ScrollViewTo(POINT{window->visible.left, window->visible.top});
    } else if (window->window != nullptr) {
        SetScrollPos(window->window, SB_HORZ, window->visible.left, TRUE);
        SetScrollPos(window->window, SB_VERT, window->visible.top, TRUE);
        // The content moves against the origin: scrolling right by 10 shifts the pixels 10 to the
        // left, hence the minus signs.
        ScrollWindow(window->window, -dx, -dy, nullptr, nullptr);
    }
    // Paints the uncovered strip now instead of when the message queue is empty, so that repeated
    // calls during a drag do not show gaps.
    if (window->window != nullptr)
        UpdateWindow(window->window);
    return 1;
}

// Marks the whole client area for repainting with its background erased; the painting follows with
// the next WM_PAINT. A null record or one without a window is ignored. The window test matters
// because InvalidateRect with a null handle would repaint the windows of the whole desktop.
void InvalidateImageWindow(ImageWindowRecord* window)
{
    if (window != nullptr && window->window != nullptr)
        InvalidateRect(window->window, nullptr, TRUE);
}
