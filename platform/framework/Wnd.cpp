/*
 * Binds window handles to CWnd objects and turns window messages into virtual handler calls. A
 * message enters at AfxWndProc, finds its object in the permanent map, and passes through
 * AfxCallWndProc and WindowProc to OnWndMsg; what stays unhandled goes on to the previous window
 * procedure or the system default. CreateEx parks the object in g_creating so that the first
 * message of the new window can bind it, while SubclassWindow takes over a window that exists
 * already. Handles without a permanent object get temporary wrappers, which last until
 * DeleteTempMap or until a real object is attached. The maps, g_creating and g_currentMsg are
 * shared by all windows and have no locking.
 */
#include "platform/framework/Wnd.h"

#include "platform/framework/Dc.h"
#include "platform/framework/Frame.h"
#include "platform/framework/MdiClient.h"
#include "platform/framework/Menu.h"
#include "platform/framework/Module.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

const char* const AFX_WND = "AfxWnd40s";
const char* const AFX_WNDFRAMEORVIEW = "AfxFrameOrView40s";
const char* const AFX_WNDMDIFRAME = "AfxMDIFrame40s";

namespace {

// The objects bound to windows, at most one for each handle. The map does not own them: Attach
// enters an object, and Detach, the destructor or WM_NCDESTROY takes it out.
std::unordered_map<HWND, CWnd*>& Permanent()
{
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// Objects standing for windows the framework did not make. They never own
// their window.
class TempWnd : public CWnd {
public:
    // The base destructor destroys the window of an object that still holds a handle. Clearing the
    // handle here, before the base destructor runs, lets the wrapper go while the window lives on.
    ~TempWnd() override { m_hWnd = nullptr; }
};

// The wrappers made by FromHandle, owned by this map. Erasing an entry deletes its wrapper, so
// pointers to it end there.
std::unordered_map<HWND, std::unique_ptr<TempWnd>>& Temporary()
{
    static std::unordered_map<HWND, std::unique_ptr<TempWnd>> map;
    return map;
}

// The object whose window is being made: the first message of the new
// window binds the two.
CWnd* g_creating = nullptr;

// The message being handled, for Default().
MSG g_currentMsg{};

// Class names already dealt with, so that each one is looked up and registered with the window
// system only once.
std::set<std::string>& RegisteredClasses()
{
    static std::set<std::string> names;
    return names;
}

// Registers a window class whose messages go to AfxWndProc, which is what lets CreateEx bind its
// object at the first message. A repeated name answers TRUE at once, and the other arguments are
// then ignored.
BOOL RegisterWithFrameworkProc(const char* name, UINT style, HCURSOR cursor, HBRUSH background, HICON icon)
{
    if (RegisteredClasses().count(name) != 0)
        return TRUE;
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    // A class the window system already knows under this name counts as success and is used as it
    // stands; RegisterClass is tried only when the lookup fails.
    WNDCLASS existing{};
    if (!::GetClassInfo(wc.hInstance, name, &existing) && ::RegisterClass(&wc) == 0)
        return FALSE;
    RegisteredClasses().insert(name);
    return TRUE;
}

} // namespace

// Registers one of the three framework classes when it is first needed. A name other than these
// answers FALSE and registers nothing.
BOOL AfxDeferRegisterClass(const char* className)
{
    std::string name = className != nullptr ? className : "";
    HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    if (name == AFX_WND)
        return RegisterWithFrameworkProc(AFX_WND, CS_DBLCLKS, arrow, nullptr, nullptr);
    // The redraw styles repaint the whole window when its size changes. A system colour is passed
    // as its index plus one in place of a brush handle, so that colour 0 is not taken for "no
    // brush".
    if (name == AFX_WNDFRAMEORVIEW)
        return RegisterWithFrameworkProc(AFX_WNDFRAMEORVIEW, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, arrow,
                                         reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1)), nullptr);
    if (name == AFX_WNDMDIFRAME)
        return RegisterWithFrameworkProc(AFX_WNDMDIFRAME, CS_DBLCLKS, arrow, nullptr, nullptr);
    return FALSE;
}

// Builds the class name from the arguments, so equal arguments share one class and different ones
// never collide: style 0xB gives a name that starts with "Afx:b:". Returns null when the
// registration fails.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    // Callers keep the returned pointer, so the text must outlive the call. Elements of a std::set
    // do not move when others are inserted, and nothing is erased from this one.
    static std::set<std::string> names;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    const std::string& name = *names.insert(buffer).first;
    if (!RegisterWithFrameworkProc(name.c_str(), classStyle, cursor, background, icon))
        return nullptr;
    return name.c_str();
}

// The window procedure of all framework classes and subclassed windows. A window with neither a
// bound object nor one waiting in g_creating gets the system's default handling.
LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd == nullptr && g_creating != nullptr) {
        wnd = g_creating;
        // Cleared before anything else is handled, so that a child window created from within this
        // window's first messages is not bound to the same object. CreateEx also reads the change
        // as the sign that the binding took place.
        g_creating = nullptr;
        wnd->Attach(hwnd);
    }
    if (wnd == nullptr)
        return ::DefWindowProc(hwnd, msg, wParam, lParam);
    return AfxCallWndProc(wnd, hwnd, msg, wParam, lParam);
}

// Hands one message to the object, keeps g_currentMsg right around the call, and does the
// unbinding after the window's last message. SendToDescendants calls it directly, without going
// through the window procedure.
LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
        // Activation comes before the click is handled and can run other handlers. If one of them
        // destroyed the window, the object may be gone too, so the message is dropped without
        // touching `wnd`.
        ActivateMdiChildAround(hwnd);
        if (!::IsWindow(hwnd))
            return 0;
    }
    // Handlers send further messages, which come through here again. Saving and restoring makes
    // the record behave like a stack: after a nested WM_SIZE returns, Default() in the outer
    // handler still passes on the outer message.
    MSG saved = g_currentMsg;
    g_currentMsg = MSG{hwnd, msg, wParam, lParam, 0, {0, 0}};
    LRESULT result = wnd->WindowProc(msg, wParam, lParam);
    g_currentMsg = saved;
    if (msg == WM_NCDESTROY) {
        // The window is gone: unbind the object and let it clean up after
        // itself (frames and views delete themselves).
        auto it = Permanent().find(hwnd);
        // The handler may have detached or deleted the object by now. `wnd` is only compared as a
        // pointer until the map confirms that it is still bound to this handle.
        if (it != Permanent().end() && it->second == wnd) {
            Permanent().erase(it);
            // The handle is cleared before PostNcDestroy, because an override may delete the
            // object and the destructor would otherwise try to destroy the window again. Nothing
            // may use `wnd` after that call.
            wnd->m_hWnd = nullptr;
            wnd->m_pfnSuper = nullptr;
            wnd->PostNcDestroy();
        }
    }
    return result;
}

CWnd::CWnd() = default;

// Destroys the window together with its object. The binding is removed first, so the window's last
// messages cannot reach handlers of an object whose derived part has already been destroyed.
CWnd::~CWnd()
{
    if (m_hWnd != nullptr) {
        HWND h = m_hWnd;
        auto it = Permanent().find(h);
        if (it != Permanent().end() && it->second == this)
            Permanent().erase(it);
        m_hWnd = nullptr;
        // A subclassed control gets its own procedure back first, so that
        // it still sees its last messages and frees what it holds.
        if (m_pfnSuper != nullptr && ::IsWindow(h))
            ::SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
        if (::IsWindow(h))
            ::DestroyWindow(h);
    }
}

// Answers the bound object if there is one, else a temporary wrapper, made once for each handle
// and reused. A wrapper is a plain CWnd whatever the window is, and its pointer must not be kept
// past DeleteTempMap. Null gives null.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (hwnd == nullptr)
        return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd))
        return wnd;
    auto& temp = Temporary();
    auto it = temp.find(hwnd);
    if (it != temp.end())
        return it->second.get();
    auto wrapper = std::make_unique<TempWnd>();
    wrapper->m_hWnd = hwnd;
    CWnd* result = wrapper.get();
    temp.emplace(hwnd, std::move(wrapper));
    return result;
}

// Looks only in the permanent map and creates nothing; null means that the window has no object of
// its own.
CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    auto it = Permanent().find(hwnd);
    return it != Permanent().end() ? it->second : nullptr;
}

// Deletes all wrappers but no windows, as TempWnd gives up its handle first. Pointers obtained
// from FromHandle for windows without an object are invalid afterwards.
void CWnd::DeleteTempMap()
{
    Temporary().clear();
}

BOOL CWnd::Attach(HWND hwnd)
{
    // Keeps the pairing one to one: an object that already has a window, or a window that already
    // has an object, is refused and nothing changes.
    if (hwnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hwnd) != nullptr)
        return FALSE;
    m_hWnd = hwnd;
    Permanent()[hwnd] = this;
    // From now on FromHandle answers the real object. A wrapper handed out earlier for this window
    // is deleted here.
    Temporary().erase(hwnd);
    return TRUE;
}

// Takes the object off its window without destroying the window, and returns the handle. The
// window procedure is left alone; UnsubclassWindow is the call that puts the old one back as well.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h != nullptr) {
        auto it = Permanent().find(h);
        if (it != Permanent().end() && it->second == this)
            Permanent().erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

// Takes over an existing window. Attaching comes first, so that the first message to arrive
// through AfxWndProc already finds its object.
BOOL CWnd::SubclassWindow(HWND hwnd)
{
    if (!Attach(hwnd))
        return FALSE;
    WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // A window of a framework class already has AfxWndProc. Storing that as the previous procedure
    // would make DefWindowProc call back into this object without end, so m_pfnSuper stays null
    // there.
    if (old != &AfxWndProc)
        m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND item = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return item != nullptr && SubclassWindow(item);
}

// The old procedure must go back while m_hWnd is still set, since Detach clears it. The window
// then goes on without the object.
HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper != nullptr)
        ::SetWindowLong(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// The last chance to change the creation parameters; CreateEx uses whatever is left in `cs`.
// Without a class name the window gets the plain framework class. FALSE stops the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.lpszClass == nullptr) {
        if (!AfxDeferRegisterClass(AFX_WND))
            return FALSE;
        cs.lpszClass = AFX_WND;
    }
    return TRUE;
}

// Grows a client rectangle to the window rectangle that encloses it, using the styles of the
// existing window and assuming no menu. With adjustOutside the scroll bars are added as well: if a
// vertical bar is 17 pixels wide, the right edge moves out by another 17.
void CWnd::CalcWindowRect(LPRECT rect, UINT adjustType)
{
    if (rect == nullptr)
        return;
    const DWORD style = GetStyle();
    ::AdjustWindowRectEx(rect, style, FALSE, GetExStyle());
    if (adjustType == adjustOutside) {
        if (style & WS_VSCROLL)
            rect->right += ::GetSystemMetrics(SM_CXVSCROLL);
        if (style & WS_HSCROLL)
            rect->bottom += ::GetSystemMetrics(SM_CYHSCROLL);
    }
}

// Creates the window and binds this object to it, either at the first message (framework classes)
// or by subclassing afterwards (other classes). On failure PostNcDestroy has run, so an object
// that deletes itself there must not be used after FALSE.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param)
{
    CREATESTRUCT cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // Creations can nest, so the object that was waiting before is put back after the call.
    CWnd* previous = g_creating;
    g_creating = this;
    HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                              cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // AfxWndProc clears g_creating when it binds the object. If it still holds this object, no
    // message of the new window came through AfxWndProc.
    bool hooked = g_creating != this;
    g_creating = previous;
    if (h == nullptr) {
        // A window that existed and was destroyed again has run
        // PostNcDestroy already (and the object may be gone); one that never
        // existed runs it now, so a failed creation always ends there.
        if (!hooked)
            PostNcDestroy();
        return FALSE;
    }
    // Such an object is bound only once creation is over, so its handlers do not see WM_CREATE or
    // the other messages sent until then.
    if (!hooked)
        SubclassWindow(h); // a class of the layer's own (controls): messages from now on
    return TRUE;
}

// Turns the rectangle into a position and a size, so 10, 20, 110, 70 becomes 100 by 50 at 10, 20.
// The child id travels in the menu argument, where the window system expects it for child windows.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param)
{
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

// Always makes a child window. The context becomes the creation parameter, which handlers of
// WM_CREATE find in the CREATESTRUCT.
BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

// For code that creates a window without CreateEx. The caller must put the returned object back
// afterwards, as CreateEx does itself.
CWnd* CWnd::SetCreatingWindow(CWnd* wnd)
{
    CWnd* previous = g_creating;
    g_creating = wnd;
    return previous;
}

// WM_NCDESTROY arrives during this call and ends in PostNcDestroy, so an object that deletes
// itself there is gone when the call returns.
BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// Called once the object has lost its window, and also when creation failed. The base does
// nothing, so objects on the stack or inside others are left to their owner; classes that delete
// themselves override it.
void CWnd::PostNcDestroy() {}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(msg, wParam, lParam, &result))
        result = DefWindowProc(msg, wParam, lParam);
    return result;
}

// A subclassed window falls back to its previous procedure, which holds the control's real
// behaviour; other windows go to the system default.
LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper != nullptr)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProc(m_hWnd, msg, wParam, lParam);
}

// Passes on the message as it arrived. Changing a handler's arguments has no effect here, but
// changes made through a pointer, such as to a MINMAXINFO, are seen.
LRESULT CWnd::Default()
{
    return DefWindowProc(g_currentMsg.message, g_currentMsg.wParam, g_currentMsg.lParam);
}

// Points to the shared record, which changes with each nested message, so copy what is needed
// later. Its time and point are always zero while a message is being handled.
const MSG* CWnd::GetCurrentMessage()
{
    return &g_currentMsg;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

namespace {

// Message parameters that carry a window handle, as objects. They may be temporary wrappers, and a
// zero parameter gives null.
CWnd* Wnd(WPARAM w) { return CWnd::FromHandle(reinterpret_cast<HWND>(w)); }
CWnd* Wnd(LPARAM l) { return CWnd::FromHandle(reinterpret_cast<HWND>(l)); }

} // namespace

// Unpacks each message and calls its handler. TRUE means that `result` is the answer; FALSE makes
// WindowProc call DefWindowProc. Most cases answer TRUE even when nobody overrides the handler,
// because the base handlers have already called Default() and a second pass would handle the
// message twice.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    switch (msg) {
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_NOTIFY: return OnNotify(wParam, lParam, result);
    case WM_CREATE: *result = OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam)); return TRUE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_NCDESTROY: OnNcDestroy(); return TRUE;
    case WM_CLOSE:
        // The main window closes only from the outermost message loop: a
        // close that reaches it while a modal loop runs or while it is
        // disabled (a quit signal, the display's close button) waits there.
        if (m_hWnd != nullptr && m_hWnd == vl::platform::GetMainWindow() && !vl::platform::MainWindowMayClose()) {
            vl::platform::HoldQuitRequest();
            return TRUE;
        }
        OnClose();
        return TRUE;
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;
    // Positions are signed, as a window can lie left of or above the origin: a low word of 0xFFF6
    // is -10, not 65526. The sizes in WM_SIZE need no such cast.
    case WM_MOVE: OnMove(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))); return TRUE;
    case WM_PAINT: OnPaint(); return TRUE;
    case WM_ERASEBKGND: *result = OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))); return TRUE;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), CPoint(lParam)); return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), CPoint(lParam)); return TRUE;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), CPoint(lParam)); return TRUE;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), CPoint(lParam)); return TRUE;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), CPoint(lParam)); return TRUE;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(static_cast<UINT>(wParam), CPoint(lParam)); return TRUE;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), CPoint(lParam)); return TRUE;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_CHAR: OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return TRUE;
    case WM_SETFOCUS: OnSetFocus(Wnd(wParam)); return TRUE;
    case WM_KILLFOCUS: OnKillFocus(Wnd(wParam)); return TRUE;
    case WM_SETCURSOR: *result = OnSetCursor(Wnd(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // A scroll bar control hands its scrolling to its own object first.
        CWnd* bar = lParam != 0 ? FromHandlePermanent(reinterpret_cast<HWND>(lParam)) : nullptr;
        // The window's own scroll bars send no handle, so `bar` is null for them and the window's
        // handler runs directly.
        if (bar != nullptr && bar->OnChildNotify(msg, wParam, lParam, result))
            return TRUE;
        if (msg == WM_HSCROLL)
            OnHScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), Wnd(lParam));
        else
            OnVScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), Wnd(lParam));
        return TRUE;
    }
    case WM_ACTIVATE: OnActivate(LOWORD(wParam), Wnd(lParam), HIWORD(wParam)); return TRUE;
    case WM_MOUSEACTIVATE: *result = OnMouseActivate(Wnd(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return TRUE;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return TRUE;
    case WM_WINDOWPOSCHANGING: OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); return TRUE;
    case WM_WINDOWPOSCHANGED: OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)); return TRUE;
    case WM_INITMENU: OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam))); return TRUE;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wParam), lParam); return TRUE;
    case WM_QUERYNEWPALETTE: *result = OnQueryNewPalette(); return TRUE;
    case WM_PALETTECHANGED: OnPaletteChanged(Wnd(wParam)); return TRUE;
    // The comparison with m_hWnd turns the pair of handles into a flag: TRUE in the child that
    // gains activation, FALSE in the one that loses it.
    case WM_MDIACTIVATE:
        // Sent to MDI children: wParam the child losing, lParam the one
        // gaining activation.
        OnMDIActivate(reinterpret_cast<HWND>(lParam) == m_hWnd, Wnd(lParam), Wnd(wParam));
        return TRUE;
    case WM_CONTEXTMENU: OnContextMenu(Wnd(wParam), CPoint(lParam)); return TRUE;
    case WM_ENTERIDLE: OnEnterIdle(static_cast<UINT>(wParam), Wnd(lParam)); return TRUE;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return TRUE;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM: {
        // Owner-drawn controls draw themselves when they have an object.
        if (wParam != 0) {
            CWnd* child = FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(wParam)));
            if (child != nullptr && child->OnChildNotify(msg, wParam, lParam, result))
                return TRUE;
        }
        return FALSE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR: {
        // The control's object chooses its own colours and returns the brush through `result`. If
        // it declines, the default colours apply.
        CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        return child != nullptr && child->OnChildNotify(msg, wParam, lParam, result);
    }
    default: return FALSE;
    }
}

// Routes a command to OnCmdMsg. Menu and accelerator commands are first checked for being enabled;
// those from controls are offered to the control's own object first and skip that check.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(wParam);
    if (control == nullptr) {
        // A menu item or an accelerator: make sure the command is enabled
        // now (an accelerator may fire while its item is greyed).
        struct TestCmdUI : CCmdUI {
            BOOL enabled = TRUE;
            // There is no menu item behind this query: only the enabled state is recorded, and
            // checks, radio marks and texts are ignored.
            void Enable(BOOL on) override { enabled = on; m_bEnableChanged = TRUE; }
            void SetCheck(int) override {}
            void SetRadio(BOOL) override {}
            void SetText(const char*) override {}
        } test;
        test.m_nID = id;
        // Runs the same update handler that greys the menu item. If no handler answers, `enabled`
        // stays TRUE and the command goes ahead.
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &test, nullptr);
        // A disabled command counts as handled, so nothing else acts on it.
        if (!test.enabled)
            return TRUE;
        // Menu items and accelerators arrive with different codes in the high word; both become
        // the same command code here.
        code = CN_COMMAND;
    } else {
        CWnd* child = FromHandlePermanent(control);
        LRESULT ignored = 0;
        if (child != nullptr && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored))
            return TRUE;
        // A button click becomes a plain command, so a button and a menu item with the same id
        // reach the same handler. Other control codes pass unchanged.
        if (code == BN_CLICKED)
            code = CN_COMMAND;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

// The control's own object may answer first. Otherwise the notification goes through OnCmdMsg
// under the control's id, with `result` passed along so that the handler can set the message's
// answer.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr)
        return FALSE;
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    if (child != nullptr && child->OnChildNotify(WM_NOTIFY, header->idFrom, lParam, result))
        return TRUE;
    AFX_NOTIFY notify{result, header};
    return OnCmdMsg(static_cast<UINT>(header->idFrom), MakeNotifyCode(static_cast<int>(header->code)), &notify,
                    nullptr);
}

// A control class overrides this to handle messages that went to its parent. TRUE keeps them from
// the parent's own handlers.
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

// Offers the message being handled to this object as a child notification. Without a `result` the
// answer is dropped, and only whether it was handled is returned.
BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result)
{
    LRESULT ignored = 0;
    return OnChildNotify(g_currentMsg.message, g_currentMsg.wParam, g_currentMsg.lParam,
                         result != nullptr ? result : &ignored);
}

// The base handlers hand the current message to Default(), so a class that overrides nothing keeps
// the system's behaviour. An override that leaves out the base call suppresses it.
int CWnd::OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
// An override that neither calls this nor begins a paint itself leaves the window's area invalid,
// and WM_PAINT keeps coming back.
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnInitMenu(CMenu*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnPaletteChanged(CWnd*) { Default(); }
void CWnd::OnMDIActivate(BOOL, CWnd*, CWnd*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnEnterIdle(UINT, CWnd*) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }

void CWnd::DragAcceptFiles(BOOL accept) { ::DragAcceptFiles(m_hWnd, accept); }

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

namespace {

// Sends a message down the window tree, each child before its own children. With `onlyPermanent`,
// windows without an object get nothing, but their children are still visited when `deep` is set.
void SendToDescendants(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent)
{
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr;) {
        // Read before sending, because the message may destroy the child and its place among its
        // siblings would be lost. The IsWindow check below is there for the same reason.
        HWND next = ::GetWindow(child, GW_HWNDNEXT);
        if (!onlyPermanent)
            ::SendMessage(child, msg, wParam, lParam);
        else if (CWnd* wnd = CWnd::FromHandlePermanent(child))
            AfxCallWndProc(wnd, child, msg, wParam, lParam);
        if (deep && ::IsWindow(child))
            SendToDescendants(child, msg, wParam, lParam, deep, onlyPermanent);
        child = next;
    }
}

} // namespace

void CWnd::SendMessageToDescendants(UINT msg, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent) const
{
    SendToDescendants(m_hWnd, msg, wParam, lParam, deep, onlyPermanent);
}

void CWnd::SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }

CString CWnd::GetWindowText() const
{
    // The length excludes the terminating null, hence the extra one: a text of 5 characters needs
    // a buffer of 6.
    int n = ::GetWindowTextLength(m_hWnd);
    CString text;
    ::GetWindowText(m_hWnd, text.GetBuffer(n + 1), n + 1);
    text.ReleaseBuffer();
    return text;
}

int CWnd::GetWindowText(LPSTR buffer, int size) const { return ::GetWindowText(m_hWnd, buffer, size); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, width, height, repaint); }
void CWnd::MoveWindow(LPCRECT r, BOOL repaint) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }

// A null `insertAfter` means the top of the window order, unless the flags say to leave the order
// alone.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return ::SetWindowPos(m_hWnd, insertAfter != nullptr ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
// Answers the window that had the focus before, possibly as a temporary wrapper; null when there
// was none.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

// Climbs from the parent, so a frame never answers itself. Only permanent objects are considered,
// as a temporary wrapper is never a CFrameWnd.
CFrameWnd* CWnd::GetParentFrame() const
{
    for (HWND h = ::GetParent(m_hWnd); h != nullptr; h = ::GetParent(h)) {
        CWnd* wnd = FromHandlePermanent(h);
        if (wnd != nullptr && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(wnd);
    }
    return nullptr;
}

// Starts from this window if it is a frame, else from the nearest frame around it, and climbs
// until no frame encloses the current one. Null when the window is not inside a frame.
CFrameWnd* CWnd::GetTopLevelFrame() const
{
    CFrameWnd* frame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this))
                                                          : GetParentFrame();
    while (frame != nullptr) {
        CFrameWnd* outer = frame->GetParentFrame();
        if (outer == nullptr)
            break;
        frame = outer;
    }
    return frame;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLong(m_hWnd, GWL_ID, id)); }
CWnd* CWnd::GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }

// Searches depth first: each child is tested before its descendants, and these before the next
// sibling. A match without a permanent object does not end the search when only permanent ones are
// wanted.
CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const
{
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id) {
            CWnd* wnd = onlyPermanent ? FromHandlePermanent(child) : FromHandle(child);
            if (wnd != nullptr)
                return wnd;
        }
        CWnd tmp;
        tmp.m_hWnd = child;
        CWnd* found = tmp.GetDescendantWindow(id, onlyPermanent);
        tmp.m_hWnd = nullptr;
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd != nullptr && ::IsChild(m_hWnd, wnd->m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }

// Removes bits, then adds bits, so a bit in both sets ends up set: style 5 with remove 1 and add 2
// becomes 6. FALSE means that nothing had to change, not that the call failed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    DWORD style = GetStyle();
    DWORD updated = (style & ~remove) | add;
    if (style == updated)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(updated));
    // The window system may keep using the old frame until it is told, so callers pass a flag such
    // as SWP_FRAMECHANGED. The fixed flags make the zero position and size ignored.
    if (swpFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    DWORD style = GetExStyle();
    DWORD updated = (style & ~remove) | add;
    if (style == updated)
        return FALSE;
    ::SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(updated));
    if (swpFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
// A RECT is laid out as two points, top-left and bottom-right, so both corners are mapped in one
// call. The null window stands for the screen.
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    return ::MessageBox(m_hWnd, text, caption, type);
}

// Centres over the given window, else the parent, else the owner, else the screen. The calculation
// is done in screen coordinates throughout.
void CWnd::CenterWindow(CWnd* alternateOwner)
{
    HWND around = alternateOwner != nullptr ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    if (around == nullptr)
        around = ::GetWindow(m_hWnd, GW_OWNER);
    RECT area{};
    if (around != nullptr)
        ::GetWindowRect(around, &area);
    else
        area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    RECT mine{};
    ::GetWindowRect(m_hWnd, &mine);
    int w = mine.right - mine.left;
    int h = mine.bottom - mine.top;
    // Half the sum of the edges less the own size: over an area from 100 to 500, a window 200 wide
    // starts at (100 + 500 - 200) / 2 = 200 and ends at 400.
    POINT p{(area.left + area.right - w) / 2, (area.top + area.bottom - h) / 2};
    // Centred over a small or far-off window, the window is kept within
    // the screen's work area (a child within its parent's client area), its
    // top-left corner first: its caption and its first controls stay in reach.
    RECT bounds{};
    if (GetStyle() & WS_CHILD) {
        ::GetClientRect(::GetParent(m_hWnd), &bounds);
        ::MapWindowPoints(::GetParent(m_hWnd), nullptr, reinterpret_cast<POINT*>(&bounds), 2);
    } else if (!::SystemParametersInfo(SPI_GETWORKAREA, 0, &bounds, 0)) {
        bounds = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    // The lower bound is applied last, so it wins when the window does not fit: with bounds from 0
    // to 800 and a width of 1000, the first step gives at most -200 and the second brings it back
    // to 0.
    p.x = std::max<LONG>(std::min<LONG>(p.x, bounds.right - w), bounds.left);
    p.y = std::max<LONG>(std::min<LONG>(p.y, bounds.bottom - h), bounds.top);
    // A child is positioned in its parent's client coordinates, so the screen position is
    // converted back.
    if (GetStyle() & WS_CHILD)
        ::ScreenToClient(::GetParent(m_hWnd), &p);
    ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each context obtained here must be given back with ReleaseDC on the same window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc)
{
    if (dc == nullptr)
        return 0;
    return ::ReleaseDC(m_hWnd, dc->m_hDC);
}

// Lays out control bars around a remaining area. The bars in the id range receive the same layout
// record in window order, each taking its strip off the rectangle; the child `idLeftOver` then
// fills the rest. In a client area of 400 by 300, a bar 28 high at the top leaves 400 by 272 at 0,
// 28.
void CWnd::RepositionBars(UINT first, UINT last, UINT idLeftOver, UINT flags, LPRECT rectParam,
                          LPCRECT rectClient, BOOL stretch)
{
    AFX_SIZEPARENTPARAMS layout{};
    if (rectClient != nullptr)
        layout.rect = *rectClient;
    else
        ::GetClientRect(m_hWnd, &layout.rect);
    layout.bStretch = stretch;
    layout.bQuery = (flags & reposQuery) != 0;
    HWND leftOver = nullptr;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
        // The remaining child is only noted here, as the rectangle is final only after the last
        // bar has answered. It is never treated as a bar, even if its id lies in the range.
        if (id == idLeftOver)
            leftOver = child;
        else if (id >= first && id <= last)
            ::SendMessage(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    // A query reports the remaining rectangle and moves nothing here; bQuery tells the bars that
    // this is only a question.
    if (flags & reposQuery) {
        if (rectParam != nullptr)
            *rectParam = layout.rect;
        return;
    }
    // Here rectParam holds margins, not a rectangle: with 2 on each side, 0, 28, 400, 300 shrinks
    // to 2, 30, 398, 298.
    if (flags & reposExtra && rectParam != nullptr) {
        layout.rect.left += rectParam->left;
        layout.rect.top += rectParam->top;
        layout.rect.right -= rectParam->right;
        layout.rect.bottom -= rectParam->bottom;
    }
    if (leftOver != nullptr)
        ::MoveWindow(leftOver, layout.rect.left, layout.rect.top, layout.rect.right - layout.rect.left,
                     layout.rect.bottom - layout.rect.top, TRUE);
}
