/*
 * Implements the frame window. Creation runs from LoadFrame through Create to OnCreate, which
 * makes the view from the creation context and then lays out the client area. The active view
 * pointer ties much of the rest together: command routing, the title and the focus start from it
 * or from its document. Pop-up menus are brought up to date item by item as they open, titles and
 * delayed layouts in idle time. A frame lives on the heap and deletes itself after its window is
 * gone, or when creation fails.
 */
#include "platform/framework/Frame.h"

#include "platform/framework/Dc.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/MdiClient.h"
#include "platform/framework/Menu.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Menu.h"

#include <algorithm>
#include <string>
#include <vector>

// The zero right and bottom are not a size: Create sees CW_USEDEFAULT on the left edge and leaves
// width and height to the system.
const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd::CFrameWnd() = default;

// Drops the application's pointer to this object, which would otherwise dangle. InitialUpdateFrame
// also relies on it being null when there is no main window.
CFrameWnd::~CFrameWnd()
{
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent,
                       LPCSTR menuName, DWORD exStyle, CCreateContext* context)
{
    m_strTitle = title != nullptr ? title : "";
    HMENU menu = nullptr;
    if (menuName != nullptr) {
        menu = ::LoadMenu(AfxGetResourceHandle(), menuName);
        if (menu == nullptr) {
            // No window exists yet whose end would delete the object, so it is done by hand. Both
            // failure paths therefore leave the caller with a dead pointer.
            PostNcDestroy();
            return FALSE;
        }
    }
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    // The edges become a size: left 100 and right 500 give a width of 400.
    if (rect.left != CW_USEDEFAULT) {
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
    // OnCreate runs inside CreateEx, so the context must be in place before the call. It is reset
    // only on success, because after a failure there is no object left to write to.
    m_pCreateContext = context;
    BOOL ok = CreateEx(exStyle, className, title, style, rect.left, rect.top, width, height,
                       parent != nullptr ? parent->m_hWnd : nullptr, menu, context);
    if (!ok) {
        // A frame whose creation failed has deleted itself: only the menu,
        // which is no window's now, is left to free.
        if (menu != nullptr)
            ::DestroyMenu(menu);
        return FALSE;
    }
    m_pCreateContext = nullptr;
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_nIDHelp = nIDResource;
    CString full;
    full.LoadString(nIDResource);
    // "Editor\nText" gives the title "Editor"; a string without a line break is used whole.
    int nl = full.Find('\n');
    CString title = nl >= 0 ? full.Left(nl) : full;
    // After a failure the object is already deleted, so this must return without touching a
    // member.
    if (!Create(nullptr, title, style, rectDefault, parent, MAKEINTRESOURCE(nIDResource), 0, context))
        return FALSE;
    // The menu Create attached becomes the default: OnUpdateFrameMenu falls back to it and
    // OnDestroy puts it back.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    LoadAccelTable(MAKEINTRESOURCE(nIDResource));
    // With a context, the first update is left to InitialUpdateFrame, which runs once the document
    // is ready.
    if (context == nullptr)
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.lpszClass == nullptr) {
        if (!AfxDeferRegisterClass(AFX_WNDFRAMEORVIEW))
            return FALSE;
        cs.lpszClass = AFX_WNDFRAMEORVIEW;
    }
    // The document name comes first in the title.
    if ((cs.style & FWS_ADDTOTITLE) != 0)
        cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CCreateContext* context = m_pCreateContext;
    // The member is empty when the window was not made through Create; the context then has to
    // come from the creation parameters.
    if (context == nullptr && cs != nullptr && cs->lpCreateParams != nullptr) {
        // A document window made by the MDI client gets the client's record,
        // which carries the context in its lParam.
        if (cs->dwExStyle & WS_EX_MDICHILD)
            context = reinterpret_cast<CCreateContext*>(static_cast<MDICREATESTRUCT*>(cs->lpCreateParams)->lParam);
        else
            context = static_cast<CCreateContext*>(cs->lpCreateParams);
    }
    // Returning -1 from WM_CREATE makes the system destroy the window, so a frame whose view
    // cannot be made fails as a whole.
    if (!OnCreateClient(cs, context))
        return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context)
{
    if (context != nullptr && context->m_pNewViewClass != nullptr)
        return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id)
{
    CObject* object = context->m_pNewViewClass->CreateObject();
    CWnd* view = DynamicDowncast<CWnd>(object);
    // Reached both when no object was made and when it is not a window. It has no window to
    // trigger its own deletion, so it is deleted here; deleting null does nothing.
    if (view == nullptr) {
        delete object;
        return nullptr;
    }
    // The view starts with no size, since RecalcLayout places it right after OnCreateClient.
    RECT none{0, 0, 0, 0};
    if (!view->Create(nullptr, nullptr, WS_VISIBLE | WS_CHILD, none, this, id, context))
        return nullptr; // a view that failed deletes itself
    return view;
}

void CFrameWnd::RecalcLayout(BOOL)
{
    // Control bars take their share of the client area; the pane (the view
    // or the MDI client) gets the rest. Bars may have any id (dialog bars
    // often use their template's), so every child is asked.
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST);
}

void CFrameWnd::ActivateFrame(int cmdShow)
{
    // -1 means choose by state: a hidden frame is shown normally and a minimized one restored. A
    // frame already visible stays at -1, so it is neither shown again nor raised.
    if (cmdShow == -1) {
        if (!IsWindowVisible())
            cmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            cmdShow = SW_RESTORE;
    }
    if (cmdShow != -1) {
        ShowWindow(cmdShow);
        BringWindowToTop();
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    CView* view = GetActiveView();
    if (view == nullptr) {
        // The first view is made active without notice, because it has not had its first update
        // yet. OnActivateView is called further down, after the update and once the frame is
        // shown.
        CWnd* pane = GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE);
        view = DynamicDowncast<CView>(pane);
        if (view != nullptr)
            SetActiveView(view, FALSE);
    }
    // Every view of the frame gets its first update.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (makeVisible) {
        // The program's start-up show command applies only while there is no main window yet;
        // later frames pass -1 and let ActivateFrame choose.
        int cmdShow = -1;
        CWinApp* app = AfxGetApp();
        if (app != nullptr && app->m_pMainWnd == nullptr)
            cmdShow = app->m_nCmdShow;
        ActivateFrame(cmdShow);
        if (view != nullptr)
            view->OnActivateView(TRUE, view, view);
    }
    // The counts come before the title, because the title includes the frame's number.
    if (doc != nullptr)
        doc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

CFrameWnd* CFrameWnd::GetActiveFrame()
{
    return this;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* old = m_pViewActive;
    if (view == old)
        return;
    // The pointer changes before either view is told, so a handler that calls GetActiveView
    // already sees the new view. The old view hears first, then the new one, and a view without a
    // window is skipped.
    m_pViewActive = view;
    if (notify && old != nullptr && old->m_hWnd != nullptr)
        old->OnActivateView(FALSE, view, old);
    if (notify && view != nullptr && view->m_hWnd != nullptr) {
        view->OnActivateView(TRUE, view, old);
    }
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* view = GetActiveView();
    return view != nullptr ? view->GetDocument() : nullptr;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CDocument* doc = GetActiveDocument();
    if (addToTitle && doc != nullptr)
        UpdateFrameTitleForDocument(doc->GetTitle());
    else
        UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCSTR documentName)
{
    CString text;
    CString name = documentName != nullptr ? documentName : "";
    // With name "Report", number 2 and title "Editor" the text is "Report:2 - Editor" under
    // FWS_PREFIXTITLE and "Editor - Report:2" without it. A number of -1 adds nothing.
    if (!name.IsEmpty() && m_nWindow > 0) {
        CString number;
        number.Format(":%d", m_nWindow);
        name += number;
    }
    if (name.IsEmpty())
        text = m_strTitle;
    else if (m_strTitle.IsEmpty())
        text = name;
    else if (GetStyle() & FWS_PREFIXTITLE)
        text = name + " - " + m_strTitle;
    else
        text = m_strTitle + " - " + name;
    // The title is rebuilt on idle passes too, so the caption is set only when the text differs,
    // which avoids needless repainting.
    if (GetWindowText() != text)
        SetWindowText(text);
}

void CFrameWnd::OnUpdateFrameMenu(HMENU menuAlt)
{
    // Null asks for the default menu. A menu already in place is not set again, which would redraw
    // the menu bar.
    HMENU menu = menuAlt != nullptr ? menuAlt : m_hMenuDefault;
    if (menu != nullptr && ::GetMenu(m_hWnd) != menu)
        ::SetMenu(m_hWnd, menu);
}

HACCEL CFrameWnd::GetDefaultAccelerator()
{
    return m_hAccelTable;
}

BOOL CFrameWnd::LoadAccelTable(LPCSTR name)
{
    // A second table is refused while one is loaded, so the first handle is not lost.
    if (m_hAccelTable != nullptr)
        return FALSE;
    m_hAccelTable = ::LoadAccelerators(AfxGetResourceHandle(), name);
    return m_hAccelTable != nullptr;
}

void CFrameWnd::AddControlBar(CWnd* bar)
{
    // A bar registered twice is still listed once, so a single RemoveControlBar is enough.
    if (std::find(m_listControlBars.begin(), m_listControlBars.end(), bar) == m_listControlBars.end())
        m_listControlBars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CWnd* bar)
{
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), bar),
                            m_listControlBars.end());
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active view first (and through it the document) ...
    CView* view = GetActiveView();
    if (view != nullptr && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // ... then the frame itself ...
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // ... and last the application, from the outermost frame only (child
    // frames pass commands on to their parent frame instead).
    if (!(GetStyle() & WS_CHILD)) {
        CWinApp* app = AfxGetApp();
        if (app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return FALSE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        HACCEL accel = GetDefaultAccelerator();
        // A matching key becomes a WM_COMMAND sent to this frame, so shortcuts take the same route
        // as menu items.
        if (accel != nullptr && ::TranslateAccelerator(m_hWnd, accel, msg))
            return TRUE;
    }
    return FALSE;
}

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_IDLEUPDATECMDUI) {
        OnIdleUpdateCmdUI();
        return 0;
    }
    if (msg == WM_SETMESSAGESTRING)
        return OnSetMessageString(wParam, lParam);
    // Unlike the two messages above, this one also goes on to the base class.
    if (msg == WM_MENUSELECT)
        OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu)
{
    if (sysMenu || popup == nullptr)
        return;
    HMENU menu = popup->m_hMenu;
    CCmdUI state;
    state.m_pMenu = menu;
    // GetMenuItemCount gives -1 on failure; clamping it to 0 keeps the unsigned bound from
    // becoming huge.
    state.m_nIndexMax = static_cast<UINT>(std::max(::GetMenuItemCount(menu), 0));
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        state.m_nID = ::GetMenuItemID(menu, static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue; // separator
        if (state.m_nID == 0xFFFFFFFFu) {
            // A pop-up item: it takes the state of its first command.
            HMENU sub = ::GetSubMenu(menu, static_cast<int>(state.m_nIndex));
            if (sub == nullptr)
                continue;
            UINT first = ::GetMenuItemID(sub, 0);
            if (first == 0 || first == 0xFFFFFFFFu)
                continue;
            state.m_nID = first;
            // The sub-menu is set for this one call and cleared after it, so that the next item is
            // not taken for a pop-up. Automatic greying is off here.
            state.m_pSubMenu = sub;
            state.DoUpdate(this, FALSE);
            state.m_pSubMenu = nullptr;
        } else {
            state.m_pSubMenu = nullptr;
            // Items the framework numbers itself (the MDI window list) are
            // left alone.
            if (state.m_nID >= AFX_IDM_FIRST_MDICHILD)
                continue;
            state.DoUpdate(this, m_bAutoMenuEnable);
        }
        // An update may have removed items or put several in place of one
        // (the recent-file list): go on after what it left.
        UINT count = static_cast<UINT>(std::max(::GetMenuItemCount(menu), 0));
        // If the item at index 2 of 5 is removed, the count is 4 and the index steps back to 1, so
        // the loop goes on at 2, where the next item now sits. At index 0 the unsigned index wraps
        // and the loop's increment brings it back to 0. The inner loop passes over items that
        // still carry the same id.
        if (count < state.m_nIndexMax) {
            state.m_nIndex -= state.m_nIndexMax - count;
            while (state.m_nIndex < count && ::GetMenuItemID(menu, static_cast<int>(state.m_nIndex)) == state.m_nID)
                state.m_nIndex++;
        }
        state.m_nIndexMax = count;
    }
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    if (m_bDelayedLayout) {
        // The flag is cleared before the layout, so a request made during RecalcLayout is kept for
        // the next idle pass.
        m_bDelayedLayout = FALSE;
        RecalcLayout();
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnDestroy()
{
    CWinApp* app = AfxGetApp();
    // Destroying the main window ends the program.
    if (app != nullptr && app->m_pMainWnd == this) {
        ::PostQuitMessage(0);
    }
    // The frame's own menu is its own; shared menus belong to templates
    // and must survive the window.
    if (!(GetStyle() & WS_CHILD)) {
        // Windows destroys the menu attached to a window together with it. Putting the default
        // menu back detaches a shared one and lets the default go with the frame.
        HMENU current = ::GetMenu(m_hWnd);
        if (current != nullptr && current != m_hMenuDefault)
            ::SetMenu(m_hWnd, m_hMenuDefault);
    }
    if (m_hAccelTable != nullptr) {
        ::DestroyAcceleratorTable(m_hAccelTable);
        m_hAccelTable = nullptr;
    }
    CWnd::OnDestroy();
}

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) {
        // Closing the main window closes every document, once each
        // modified one has been saved or let go.
        if (!app->SaveAllModified())
            return;
        app->CloseAllDocuments(FALSE);
        // This ends in PostNcDestroy deleting the object, so nothing may follow but the return.
        DestroyWindow();
        return;
    }
    CDocument* doc = GetActiveDocument();
    if (doc != nullptr && !doc->CanCloseFrame(this))
        return;
    if (doc != nullptr && doc->Views().size() > 0) {
        // The last frame of a document closes the document.
        int frames = 0;
        // Counts views that sit in other frames. With two views here and one elsewhere the count
        // is 1, and only this window is destroyed.
        for (CView* v : doc->Views())
            if (v->GetParentFrame() != this)
                frames++;
        if (frames == 0) {
            doc->PreCloseFrame(this);
            doc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::OnDropFiles(HDROP drop)
{
    // The frame comes to the front first, so that the documents open where
    // the person dropped them.
    SetActiveWindow();
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = ::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::string> files;
    for (UINT i = 0; i < count; ++i) {
        // The length comes without the terminator: a path of 12 characters gets a string of 12 and
        // a buffer size of 13, the last place being the string's own null.
        std::string name(::DragQueryFile(drop, i, nullptr, 0), '\0');
        ::DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        files.push_back(std::move(name));
    }
    ::DragFinish(drop);
    CWinApp* app = AfxGetApp();
    // Opening waits until the names are copied and the drop handle is freed, so a document that
    // opens slowly does not hold on to it.
    for (const std::string& f : files)
        if (app != nullptr)
            app->OpenDocumentFile(f.c_str());
}

void CFrameWnd::OnSize(UINT type, int, int)
{
    // A minimized frame has no client area to share out, so the bars and pane keep their last
    // layout.
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* oldWnd)
{
    // The frame hands the keyboard on to its active view, so typing reaches the document when the
    // frame gets the focus.
    if (m_pViewActive != nullptr && m_pViewActive->m_hWnd != nullptr)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(oldWnd);
}

void CFrameWnd::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CWnd::OnActivate(state, other, minimized);
    // GetActiveFrame is virtual, so the view told may belong to another frame than this one.
    CFrameWnd* active = GetActiveFrame();
    CView* view = active != nullptr ? active->GetActiveView() : nullptr;
    if (view != nullptr)
        view->OnActivateFrame(state, active);
}

// The last call for the window. Frames must therefore be made with new, and a pointer to one must
// not be used after DestroyWindow.
void CFrameWnd::PostNcDestroy()
{
    delete this;
}
