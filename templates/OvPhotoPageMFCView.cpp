/*
 * Connects a framework window to the page's view core and to the content's screen views.
 * OnInitialUpdate fetches the content and gives each screen view this window, core and size;
 * OnSize keeps the sizes current, and the destructor takes window and core away again. Mouse
 * points are noted in screen coordinates and then passed to the core as 16-bit client points, and
 * commands try the core before the framework. Drops only fill in the application's internal drag
 * record, and no picture is placed here.
 */
#include "templates/OvPhotoPageMFCView.h"

#include <algorithm>

#include "imaging/image/ImageWindows.h"
#include "model/CommandUiState.h"
#include "model/ImagingAppServices.h"
#include "model/InternalDragHolder.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Document.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Menu.h"
#include "platform/win/CommonControls.h"
#include "platform/win/MainWindow.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateScreenView.h"
#include "tools/TextEditBox.h"

namespace {

// The core and the drag record take 16-bit coordinates. Values within -32768 to 32767 pass
// unchanged, sign included.
int16_t Narrow(LONG value) { return static_cast<int16_t>(value); }

ShortPoint ClientPoint(CPoint point) { return ShortPoint(Narrow(point.x), Narrow(point.y)); }

// A drag object that exists but is not active counts as none, so the drag handlers below need only
// one null test.
InternalDrag* ActiveInternalDrag()
{
    InternalDrag* drag = GetApplicationInternalDrag();
    return drag != nullptr && drag->IsActive() ? drag : nullptr;
}

// The core does not know its window, so it is cast back to the view. A core that is not such a
// view, a view without a window and a frame without the interface all drop the notification.
void NotifyFrameOfCore(PhotoPageViewCore* core, int which, int32_t value)
{
    auto* view = dynamic_cast<OvPhotoPageMFCView*>(core);
    if (view == nullptr || view->GetSafeHwnd() == nullptr)
        return;
    if (auto* frame = dynamic_cast<PhotoPageFrameNotifications*>(view->GetParentFrame()))
        frame->OnScreenViewNotification(which, value);
}

} // namespace

OvPhotoPageMFCView::OvPhotoPageMFCView() = default;

OvPhotoPageMFCView::~OvPhotoPageMFCView()
{
    // The screen views outlive the view in their content: they must not
    // keep its window or core.
    if (content_ == nullptr)
        return;
    for (int16_t i = 0; i < content_->GetPanelCount(); ++i)
        if (auto* screen = dynamic_cast<PhotoPageScreenView*>(content_->GetPanelView(i))) {
            // Only screen views that still point at this core are cleared; one that has since been
            // given to another view keeps that view's window.
            if (screen->GetViewCore() == this) {
                screen->SetViewCore(nullptr);
                screen->SetWindow(nullptr);
            }
        }
}

// The step gets the panel's view, which may be null, so each step has to test for it. The current
// panel really changes during the walk and is put back at the end, so a step must not leave early
// by an exception.
template <typename Step>
void OvPhotoPageMFCView::ForEachPanel(Step step)
{
    if (content_ == nullptr)
        return;
    const int16_t saved = content_->GetCurrentPanel();
    for (int16_t i = 0; i < content_->GetPanelCount(); ++i) {
        content_->SetCurrentPanel(i);
        step(content_->GetCurrentPanelView());
    }
    content_->SetCurrentPanel(saved);
}

int OvPhotoPageMFCView::OnCreate(CREATESTRUCT* cs)
{
    if (CView::OnCreate(cs) == -1)
        return -1;
    // Registering needs the window handle, so it waits until the base class has created the
    // window.
    dropTarget_.Register(this);
    return 0;
}

void OvPhotoPageMFCView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    auto* document = dynamic_cast<PhotoPageDocument*>(GetDocument());
    // Stays null for a document that is not a photo page, and ForEachPanel then does nothing.
    content_ = document != nullptr ? document->GetTemplateContent() : nullptr;
    ForEachPanel([this](ITmplRenderView* view) {
        if (auto* screen = dynamic_cast<PhotoPageScreenView*>(view)) {
            screen->SetWindow(m_hWnd);
            screen->SetViewCore(this);
            // A size that arrived before the content was known reached no panel, so the stored
            // client size is handed over here.
            screen->SetWindowSize(client_.right, client_.bottom);
        }
    });
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
}

void OvPhotoPageMFCView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    RECT client{};
    GetClientRect(&client);
    // The stored size is set first because the steps below read client_.
    SetClientSize(Narrow(client.right), Narrow(client.bottom));
    ForEachPanel([this](ITmplRenderView* view) {
        if (view == nullptr)
            return;
        if (ImageWindowRecord* window = view->GetWorkWindow()) {
            // The visible part keeps its top left corner, takes the new client size and is then
            // cut at the zoomed image's edges. With left 100 and a client width of 800, right
            // becomes 900, or 640 if the zoomed image is only 640 wide.
            window->visible.right = window->visible.left + client_.right;
            window->visible.bottom = window->visible.top + client_.bottom;
            if (window->image != nullptr) {
                window->visible.right = std::min<LONG>(window->visible.right, window->zoomedWidth);
                window->visible.bottom = std::min<LONG>(window->visible.bottom, window->zoomedHeight);
            }
        }
        view->SetWindowSize(client_.right, client_.bottom);
    });
}

void OvPhotoPageMFCView::OnDraw(CDC*)
{
    PhotoPageScreenView* screen = GetCurrentScreenView();
    if (screen == nullptr)
        return;
    // The window is set again before each paint, so the screen view draws into this one even if
    // another view had taken it. The null test above covers a view without content or panel.
    screen->SetWindow(m_hWnd);
    screen->Update(&client_);
}

BOOL OvPhotoPageMFCView::OnEraseBkgnd(CDC* dc)
{
    // What the page does not cover (the zoomed page may be a few pixels
    // smaller than the view) shows the window's grey.
    if (dc != nullptr && dc->GetSafeHdc() != nullptr) {
        RECT client{};
        GetClientRect(&client);
        // The brush is made for each erase and has to be deleted after the fill, or every repaint
        // would use up a GDI object.
        HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
        ::FillRect(dc->GetSafeHdc(), &client, grey);
        ::DeleteObject(grey);
    }
    return TRUE;
}

// TRUE tells Windows that the cursor is settled, so the default handling does not put the class
// cursor over the one the page shows.
BOOL OvPhotoPageMFCView::OnSetCursor(CWnd*, UINT, UINT) { return TRUE; }

// The core's rectangle is ignored. TRUE also asks for an erase, so OnEraseBkgnd repaints the grey
// around the page.
void OvPhotoPageMFCView::Invalidate(const ShortRect*) { CWnd::Invalidate(TRUE); }

void OvPhotoPageMFCView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    CView::OnKeyDown(key, repeat, flags);
    if (key == VK_CONTROL || key == VK_SHIFT) {
        // Putting the pointer back where it is makes the page show the
        // cursor of the modifier.
        POINT where{};
        ::GetCursorPos(&where);
        ::SetCursorPos(where.x, where.y);
    }
}

// The mouse handlers call this before the core's, so the core already has the screen position when
// it handles the event.
void OvPhotoPageMFCView::NoteScreenPoint(CPoint point)
{
    POINT screen{point.x, point.y};
    ::ClientToScreen(m_hWnd, &screen);
    SetLastScreenPoint(ShortPoint(Narrow(screen.x), Narrow(screen.y)));
}

void OvPhotoPageMFCView::OnMouseMove(UINT, CPoint point)
{
    NoteScreenPoint(point);
    PhotoPageViewCore::OnMouseMove(ClientPoint(point));
}

void OvPhotoPageMFCView::OnLButtonDown(UINT, CPoint point)
{
    NoteScreenPoint(point);
    ImageWindowRecord* window = GetCurrentImageWindow();
    // The capture keeps moves and the button release coming here when the pointer leaves the
    // window. It is not taken while a text box is open for editing.
    if (window == nullptr || textlayer::IsTextEditOpen(window) == 0)
        ::SetCapture(m_hWnd);
    PhotoPageViewCore::OnLButtonDown(ClientPoint(point));
}

void OvPhotoPageMFCView::OnLButtonUp(UINT, CPoint point)
{
    NoteScreenPoint(point);
    ::ReleaseCapture();
    PhotoPageViewCore::OnLButtonUp(ClientPoint(point));
}

void OvPhotoPageMFCView::OnLButtonDblClk(UINT, CPoint point)
{
    NoteScreenPoint(point);
    PhotoPageViewCore::OnLButtonDblClk(ClientPoint(point));
}

// The core gets commands and menu updates first, and what it declines goes to the base class. A
// query with handler info skips the core, since RunCommand would carry the command out instead of
// answering.
BOOL OvPhotoPageMFCView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (pHandlerInfo == nullptr && nCode == CN_COMMAND && RunCommand(nID))
        return TRUE;
    if (pHandlerInfo == nullptr && nCode == CN_UPDATE_COMMAND_UI) {
        CommandUiState state;
        state.commandUi = static_cast<CCmdUI*>(pExtra);
        if (UpdateCommand(nID, &state))
            return TRUE;
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void OvPhotoPageMFCView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    CView::OnActivateView(activate, activateView, deactiveView);
    ImagingAppServices* services = GetAppServices();
    if (activate) {
        ActivateWorkWindow();
        if (services != nullptr)
            services->SetActiveViewKind(5);
        HWND main = vl::platform::GetMainWindow();
        RebuildPanelMenu(main != nullptr ? ::GetMenu(main) : nullptr);
    } else {
        // Only a view that was active resets the kind, so a second deactivation does not wipe out
        // what another view has set.
        if (active_ != 0 && services != nullptr)
            services->SetActiveViewKind(0);
        if (ImageWindowRecord* window = GetCurrentImageWindow())
            if (textlayer::IsTextEditOpen(window))
                textlayer::CommitTextEdit(window);
    }
    // Set last, because the branch above needs the old value.
    active_ = activate ? 1 : 0;
    EnableToolTips(activate);
}

// -1 means no tip at this point. Over an item, the item's rectangle becomes the tool's area, and
// the callback text makes the tip control ask for its words through OnNotify.
INT_PTR OvPhotoPageMFCView::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    TemplateDatabase* page = GetCurrentDatabase();
    RECT rect{};
    if (page == nullptr || page->GetItemWindowRect(POINT{point.x, point.y}, &rect) == 0)
        return -1;
    if (info != nullptr) {
        info->hwnd = m_hWnd;
        info->uId = kPageItemToolTip;
        info->rect = rect;
        info->lpszText = LPSTR_TEXTCALLBACK;
        info->uFlags = TTF_SUBCLASS;
    }
    return kPageItemToolTip;
}

BOOL OvPhotoPageMFCView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXT && header->idFrom == kPageItemToolTip) {
        auto* text = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        text->hinst = AfxGetResourceHandle();
        // The text is given as a string id together with the module that holds it, so the tip
        // control loads the string itself and no buffer has to stay alive.
        text->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(kPageItemToolTip));
        if (result != nullptr)
            *result = 0;
        return TRUE;
    }
    return CView::OnNotify(wParam, lParam, result);
}

// Only the application's own drags are accepted; the OLE data object is not looked at.
DROPEFFECT OvPhotoPageMFCView::OnDragEnter(COleDataObject*, DWORD, CPoint)
{
    return ActiveInternalDrag() != nullptr ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT OvPhotoPageMFCView::OnDragOver(COleDataObject*, DWORD, CPoint point)
{
    InternalDrag* drag = ActiveInternalDrag();
    TemplateDatabase* page = GetCurrentDatabase();
    if (drag == nullptr || page == nullptr)
        return DROPEFFECT_NONE;
    // The position is recorded at every move, even where the drop is then refused.
    drag->Info()->dropX = Narrow(point.x);
    drag->Info()->dropY = Narrow(point.y);
    // Only a frame under the point takes a picture.
    const POINT at{point.x, point.y};
    return page->HasItemAtPoint(at) != 0 && page->CanDropPictureAt(at) != 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

BOOL OvPhotoPageMFCView::OnDrop(COleDataObject*, DROPEFFECT, CPoint point)
{
    InternalDrag* drag = ActiveInternalDrag();
    if (drag == nullptr)
        return FALSE;
    DragRecord* record = drag->Info();
    record->dropX = Narrow(point.x);
    record->dropY = Narrow(point.y);
    record->dropKind = kDropOnPhotoPage;
    // The record gets the address of the core part of this object. With several base classes it
    // can differ from the address of the view, so the cast has to stay.
    record->target = static_cast<PhotoPageViewCore*>(this);
    return TRUE;
}

BOOL OvPhotoPageMFCView::OnPreparePrinting(CPrintInfo* info) { return CView::OnPreparePrinting(info); }

void InstallPhotoPageViews() { SetScreenViewNotifier(NotifyFrameOfCore); }
