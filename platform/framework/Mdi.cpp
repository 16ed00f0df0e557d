/*
 * Connects the main frame and its document frames to the MDI client window, which holds the list
 * of children and decides which one is active. Both classes keep no copy of that state: they ask
 * the client by message, and the main frame looks up the active child anew for each command, key,
 * menu or title update. Commands and keys go to the active child first and then to the main frame.
 * Activation runs the other way: the client notifies the child frames, which swap the main frame's
 * menu and refresh its title. The client must exist before a child can be created.
 */
#include "platform/framework/Mdi.h"

#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Menu.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Menu.h"

// ---- CMDIFrameWnd -------------------------------------------------------------

BOOL CMDIFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // A class name set by the caller is kept; the default one must be registered before a window
    // can be created with it.
    if (cs.lpszClass == nullptr) {
        if (!AfxDeferRegisterClass(AFX_WNDMDIFRAME))
            return FALSE;
        cs.lpszClass = AFX_WNDMDIFRAME;
    }
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context)
{
    if (!CFrameWnd::LoadFrame(nIDResource, style, parent, context))
        return FALSE;
    // Remembered because MDISetMenu later replaces the bar with the children's menus; this handle
    // is what comes back when no child is active.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    return TRUE;
}

// Looks only at the direct items of each top-level pop-up, from the right, for an id from
// ID_WINDOW_NEW to ID_WINDOW_TILE_VERT. A nested pop-up has no command id of its own and so does
// not match.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU menu)
{
    if (menu == nullptr)
        return nullptr;
    int count = ::GetMenuItemCount(menu);
    // The pop-up with the window commands, else the one before the last.
    for (int i = count - 1; i >= 0; --i) {
        HMENU popup = ::GetSubMenu(menu, i);
        if (popup == nullptr)
            continue;
        int n = ::GetMenuItemCount(popup);
        for (int j = 0; j < n; ++j) {
            UINT id = ::GetMenuItemID(popup, j);
            if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT)
                return popup;
        }
    }
    // Without any window command, a bar of four entries yields index 2, the third. A bar with
    // fewer than two yields null.
    return count >= 2 ? ::GetSubMenu(menu, count - 2) : nullptr;
}

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT* cs, CCreateContext*)
{
    // Reads the menu from the window itself, so it has to be attached before the client is made.
    HMENU menu = ::GetMenu(m_hWnd);
    return CreateClient(cs, CMenu::FromHandle(GetWindowMenuPopup(menu)));
}

BOOL CMDIFrameWnd::CreateClient(CREATESTRUCT*, CMenu* windowMenu)
{
    RegisterMdiClientClass();
    // Children are numbered from AFX_IDM_FIRST_MDICHILD in creation order, and OnCommand tests
    // against the same constant. The struct can be a local because the client copies its values
    // during WM_CREATE.
    CLIENTCREATESTRUCT ccs{windowMenu != nullptr ? windowMenu->m_hMenu : nullptr, AFX_IDM_FIRST_MDICHILD};
    m_hWndMDIClient = ::CreateWindowEx(WS_EX_CLIENTEDGE, kMdiClientClass, nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                       m_hWnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(AFX_IDW_PANE_FIRST)),
                                       AfxGetInstanceHandle(), &ccs);
    return m_hWndMDIClient != nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    // Callers such as OnCmdMsg and PreTranslateMessage may run before the client exists; they then
    // get null, and the flag is set rather than left undefined.
    if (m_hWndMDIClient == nullptr) {
        if (maximized != nullptr)
            *maximized = FALSE;
        return nullptr;
    }
    HWND h = reinterpret_cast<HWND>(
        ::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    return DynamicDowncast<CMDIChildWnd>(CWnd::FromHandlePermanent(h));
}

void CMDIFrameWnd::MDIActivate(CWnd* child)
{
    if (child != nullptr)
        ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}

// The child must not be null here or in MDIRestore; only MDIActivate checks for it.
void CMDIFrameWnd::MDIMaximize(CWnd* child)
{
    ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}

void CMDIFrameWnd::MDIRestore(CWnd* child)
{
    ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}

// A zero wParam starts from the active child and a zero lParam goes forward in creation order,
// wrapping round: from the last of three children to the first.
void CMDIFrameWnd::MDINext() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
void CMDIFrameWnd::MDICascade() { ::SendMessage(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
void CMDIFrameWnd::MDITile(int how) { ::SendMessage(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(how), 0); }
void CMDIFrameWnd::MDIIconArrange() { ::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }

// A null `windowMenu` leaves the window list where it is, and a null `frameMenu` leaves the bar
// unchanged. Otherwise the client takes the list out of the old pop-up before writing it into the
// new one.
HMENU CMDIFrameWnd::MDISetMenu(HMENU frameMenu, HMENU windowMenu)
{
    return reinterpret_cast<HMENU>(::SendMessage(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(frameMenu),
                                                 reinterpret_cast<LPARAM>(windowMenu)));
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child != nullptr ? static_cast<CFrameWnd*>(child) : this;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child != nullptr ? child->GetActiveDocument() : nullptr;
    // The document's title wins; a child without a document, or a call with `addToTitle` off,
    // falls back to the child's own caption, and null is passed when there is neither.
    if (addToTitle && doc != nullptr)
        UpdateFrameTitleForDocument(doc->GetTitle());
    else if (child != nullptr && !child->GetTitle().IsEmpty())
        UpdateFrameTitleForDocument(child->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

void CMDIFrameWnd::OnUpdateFrameMenu(HMENU menuAlt)
{
    CMDIChildWnd* child = MDIGetActive();
    if (child != nullptr) {
        // The child decides: with a null `menuAlt` it puts up its template's shared menu, not the
        // frame's default.
        child->OnUpdateFrameMenu(TRUE, child, menuAlt);
        return;
    }
    HMENU menu = menuAlt != nullptr ? menuAlt : m_hMenuDefault;
    if (menu != nullptr)
        MDISetMenu(menu, GetWindowMenuPopup(menu));
}

HACCEL CMDIFrameWnd::GetDefaultAccelerator()
{
    // The active document's accelerators come before the frame's own.
    CMDIChildWnd* child = MDIGetActive();
    // Only one table is answered, never a merge: while the active child has its own, keys found
    // only in the frame's table do nothing.
    HACCEL accel = child != nullptr ? child->GetDefaultAccelerator() : nullptr;
    return accel != nullptr ? accel : m_hAccelTable;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active child (its view, document and the child frame) first,
    // then this frame and the application.
    CMDIChildWnd* child = MDIGetActive();
    // Routing stops at the first handler that answers TRUE, so a child can override a command the
    // main frame also handles.
    if (child != nullptr && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The window list of the Window menu belongs to the MDI client.
    if (lParam == 0 && LOWORD(wParam) >= AFX_IDM_FIRST_MDICHILD) {
        // Reaches DefFrameProc, which turns the id back into a child: the first constant plus 2
        // means the third window made. Every menu or accelerator id from that constant up ends
        // here, so ordinary commands must stay below it.
        DefWindowProc(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg)
{
    CMDIChildWnd* child = MDIGetActive();
    if (child != nullptr && child->PreTranslateMessage(msg))
        return TRUE;
    // The document windows' own keys: Ctrl+F4 closes the active one,
    // Ctrl+F6 and Ctrl+Tab go to the next (with Shift, the previous).
    if (child != nullptr && msg->message == WM_KEYDOWN && ::GetKeyState(VK_CONTROL) < 0 &&
        ::GetKeyState(VK_MENU) >= 0) {
        // Zero marks a key that is none of these; the message then goes on to the accelerators.
        UINT command = 0;
        if (msg->wParam == VK_F4)
            command = SC_CLOSE;
        else if (msg->wParam == VK_F6 || msg->wParam == VK_TAB)
            command = ::GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
        if (command != 0) {
            // DefMDIChildProc turns these into WM_CLOSE or WM_MDINEXT. Closing may destroy the
            // child, so it is not touched after this call.
            child->SendMessage(WM_SYSCOMMAND, command, 0);
            return TRUE;
        }
    }
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        // Even a child's table is translated against the main frame's window, so the resulting
        // command arrives there and is routed from the top.
        HACCEL accel = GetDefaultAccelerator();
        if (accel != nullptr && ::TranslateAccelerator(m_hWnd, accel, msg))
            return TRUE;
    }
    return FALSE;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The client handle is null until CreateClient has run; DefFrameProc accepts that and skips
    // its work for the children.
    return ::DefFrameProc(m_hWnd, m_hWndMDIClient, msg, wParam, lParam);
}

void CMDIFrameWnd::RecalcLayout(BOOL notify)
{
    CFrameWnd::RecalcLayout(notify);
}

void CMDIFrameWnd::OnIdleUpdateCmdUI()
{
    CFrameWnd::OnIdleUpdateCmdUI();
}

void CMDIFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CFrameWnd::OnSize(type, cx, cy);
}

const CommandMap* CMDIFrameWnd::GetCommandMap() const
{
    // Built once, on the first call, and shared by all instances; it is chained to the base
    // class's map, so the inherited commands remain.
    static const CommandMap map = CommandMapBuilder<CMDIFrameWnd>(CFrameWnd::GetCommandMap())
                                      .OnCommand(ID_WINDOW_NEW, &CMDIFrameWnd::OnWindowNew)
                                      .OnCommandRange(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT,
                                                      &CMDIFrameWnd::OnWindowCommand)
                                      .Build();
    return &map;
}

void CMDIFrameWnd::OnWindowNew()
{
    // Opens a second frame on the active child's document. Nothing happens unless there is an
    // active child with a document that came from a template.
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child != nullptr ? child->GetActiveDocument() : nullptr;
    CDocTemplate* docTemplate = doc != nullptr ? doc->GetDocTemplate() : nullptr;
    if (docTemplate == nullptr)
        return;
    CFrameWnd* frame = docTemplate->CreateNewFrame(doc, child);
    if (frame != nullptr)
        docTemplate->InitialUpdateFrame(frame, doc);
}

void CMDIFrameWnd::OnWindowCommand(UINT id)
{
    switch (id) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); break;
    case ID_WINDOW_CASCADE: MDICascade(); break;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); break;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); break;
    default: break;
    }
}

// ---- CMDIChildWnd --------------------------------------------------------------

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= WS_CHILD;
    if (cs.lpszClass == nullptr) {
        if (!AfxDeferRegisterClass(AFX_WNDFRAMEORVIEW))
            return FALSE;
        cs.lpszClass = AFX_WNDFRAMEORVIEW;
    }
    return TRUE;
}

// Makes the child by sending WM_MDICREATE to the parent's client. After FALSE the caller must
// treat the object as gone: where no window was ever bound, PostNcDestroy is called here, and
// otherwise the window's own destruction has already done it.
BOOL CMDIChildWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
                          CCreateContext* context)
{
    if (parent == nullptr)
        parent = DynamicDowncast<CMDIFrameWnd>(AfxGetMainWnd());
    if (parent == nullptr || parent->m_hWndMDIClient == nullptr) {
        PostNcDestroy();
        return FALSE;
    }
    CREATESTRUCT cs{};
    cs.lpszClass = className;
    cs.lpszName = title;
    cs.style = static_cast<LONG>(style);
    cs.x = rect.left;
    cs.y = rect.top;
    // The left edge alone signals a default rectangle, for width and height both; the client then
    // picks a cascade position and three quarters of its area. Otherwise edges 10 and 210 give a
    // width of 200.
    cs.cx = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
    cs.cy = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
    cs.hwndParent = parent->m_hWndMDIClient;
    cs.lpCreateParams = context;
    // An override may change `cs`, so the MDICREATESTRUCT is filled from it only afterwards.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    m_strTitle = title != nullptr ? title : "";
    MDICREATESTRUCT mcs{cs.lpszClass, cs.lpszName, AfxGetInstanceHandle(), cs.x, cs.y, cs.cx, cs.cy,
                        static_cast<DWORD>(cs.style), reinterpret_cast<LPARAM>(context)};
    m_pCreateContext = context;
    // Announces this object as the one the next new window belongs to. The earlier value is put
    // back afterwards, so one creation can run inside another.
    CWnd* previous = CWnd::SetCreatingWindow(this);
    HWND h = reinterpret_cast<HWND>(
        ::SendMessage(parent->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    // Still waiting to be bound: the MDI client made no window at all.
    const bool neverMade = CWnd::SetCreatingWindow(previous) == this;
    if (h == nullptr) {
        // A window destroyed during its creation has deleted its object.
        if (neverMade)
            PostNcDestroy();
        // No member is reset on this path, since the object may no longer exist.
        return FALSE;
    }
    m_pCreateContext = nullptr;
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_nIDHelp = nIDResource;
    CString full;
    full.LoadString(nIDResource);
    int nl = full.Find('\n');
    // Only the part before the first newline is the caption: "Draw\nDrawing" gives "Draw".
    CString title = nl >= 0 ? full.Left(nl) : full;
    // A template's frames share its menu and accelerators.
    if (context != nullptr) {
        // The handles are borrowed, not copied. Any other kind of template leaves both members as
        // they were.
        if (auto* docTemplate = DynamicDowncast<CMultiDocTemplate>(context->m_pNewDocTemplate)) {
            m_hMenuShared = docTemplate->m_hMenuShared;
            m_hAccelTable = docTemplate->m_hAccelTable;
        }
    }
    // A parent that is null or no MDI frame becomes null here, and Create then falls back to the
    // application's main window.
    return Create(nullptr, title, style, rectDefault, DynamicDowncast<CMDIFrameWnd>(parent), context);
}

BOOL CMDIChildWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    // Goes through the client, not straight to the window, so that the next child is activated and
    // the window list rewritten before this one disappears.
    MDIDestroy();
    return TRUE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    // The direct parent is the MDI client; the main frame is one level further up.
    HWND client = ::GetParent(m_hWnd);
    HWND frame = client != nullptr ? ::GetParent(client) : nullptr;
    return DynamicDowncast<CMDIFrameWnd>(CWnd::FromHandlePermanent(frame));
}

void CMDIChildWnd::MDIActivate()
{
    ::SendMessage(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIMaximize()
{
    ::SendMessage(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIRestore()
{
    ::SendMessage(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIDestroy()
{
    ::SendMessage(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::ActivateFrame(int cmdShow)
{
    if (cmdShow == -1 || cmdShow == SW_SHOWNORMAL || cmdShow == SW_SHOW) {
        // A frame already in sight is not shown again; any other show command, such as minimise,
        // is always carried out.
        if (!IsWindowVisible())
            ShowWindow(SW_SHOW);
    } else {
        ShowWindow(cmdShow);
    }
    MDIActivate();
    CMDIFrameWnd* frame = GetMDIFrame();
    if (frame != nullptr)
        frame->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CDocument* doc = GetActiveDocument();
    if (addToTitle && (GetStyle() & FWS_ADDTOTITLE) && doc != nullptr) {
        CString text = doc->GetTitle();
        // Further windows on one document are told apart by number: "Report" in window 2 becomes
        // "Report:2", while zero adds nothing.
        if (m_nWindow > 0) {
            CString number;
            number.Format(":%d", m_nWindow);
            text += number;
        }
        // Setting the text makes the client rewrite its whole window list, so an unchanged caption
        // is left alone.
        if (GetWindowText() != text)
            SetWindowText(text);
    }
    CMDIFrameWnd* frame = GetMDIFrame();
    // A child in the background must not overwrite the main frame's title.
    if (frame != nullptr && frame->MDIGetActive() == this)
        frame->OnUpdateFrameTitle(TRUE);
}

// When activated, puts up `menuAlt` or else the shared menu. When deactivated with no successor,
// restores the main frame's default. When another child takes over, the menu is left for that
// child to set, which avoids a flash of the default one.
void CMDIChildWnd::OnUpdateFrameMenu(BOOL activate, CWnd* activateWnd, HMENU menuAlt)
{
    CMDIFrameWnd* frame = GetMDIFrame();
    if (frame == nullptr)
        return;
    if (menuAlt == nullptr && activate)
        menuAlt = m_hMenuShared;
    if (menuAlt != nullptr && activate)
        frame->MDISetMenu(menuAlt, frame->GetWindowMenuPopup(menuAlt));
    else if (!activate && activateWnd == nullptr && frame->m_hMenuDefault != nullptr)
        frame->MDISetMenu(frame->m_hMenuDefault, frame->GetWindowMenuPopup(frame->m_hMenuDefault));
    frame->DrawMenuBar();
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CMDIChildWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::DefMDIChildProc(m_hWnd, msg, wParam, lParam);
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd)
{
    CView* view = GetActiveView();
    // On a switch from A to B the client notifies A first, so A's view is deactivated before B's
    // menu and view come up.
    if (!activate && view != nullptr)
        view->OnActivateView(FALSE, view, view);
    // The frame that becomes active puts up its menu; the last one to go
    // gives the main frame its own menu back.
    if (activate || activateWnd == nullptr)
        OnUpdateFrameMenu(activate, activateWnd, nullptr);
    if (activate && view != nullptr)
        view->OnActivateView(TRUE, view, view);
    (void)deactivateWnd;
    // The client records the new active child before it sends these notices, so even the losing
    // child makes the title show its successor, or none after the last one closes.
    CMDIFrameWnd* frame = GetMDIFrame();
    if (frame != nullptr)
        frame->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnSize(UINT type, int cx, int cy)
{
    CFrameWnd::OnSize(type, cx, cy);
    // The MDI client learns of the size too: a window made an icon passes
    // the activation on.
    DefWindowProc(WM_SIZE, type, MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
}

void CMDIChildWnd::OnDestroy()
{
    // The accelerators are the template's; they outlive the frame.
    m_hAccelTable = nullptr;
    CFrameWnd::OnDestroy();
}

int CMDIChildWnd::OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message)
{
    return CFrameWnd::OnMouseActivate(topParent, hitTest, message);
}
