// Window objects of the framework: a C++ object bound to a window handle,
// messages dispatched to virtual handlers, commands and notifications to the
// command tables, and the map from handles back to objects.
#pragma once

#include "platform/framework/CmdTarget.h"
#include "platform/framework/Geometry.h"
#include "platform/framework/String.h"
#include "platform/win/DropFiles.h"
#include "platform/win/User.h"

class CDC;
class CMenu;
class CFrameWnd;
class CDocument;
class CView;
class CDocTemplate;
class CDataExchange;

// What a frame being made by a document template needs to make its view.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// Messages private to the framework.
constexpr UINT WM_SIZEPARENT = 0x0361;       // lParam: AFX_SIZEPARENTPARAMS*
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;  // wParam: disable items without handlers
constexpr UINT WM_INITIALUPDATE = 0x0364;    // sent to views after their frame is made
constexpr UINT WM_SETMESSAGESTRING = 0x0362; // wParam: string id, lParam: text

// What a control bar is told when its frame lays out: the rectangle still
// free (a bar takes its share from it) and the total size asked for.
struct AFX_SIZEPARENTPARAMS {
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch;
    // Only asking: bars take their share of `rect` but do not move.
    BOOL bQuery;
};

// The window classes the framework registers.
extern const char* const AFX_WND;           // "AfxWnd40s"
extern const char* const AFX_WNDFRAMEORVIEW; // "AfxFrameOrView40s"
extern const char* const AFX_WNDMDIFRAME;    // "AfxMDIFrame40s"

// Registers (once) the standard class of that name; FALSE when it fails.
BOOL AfxDeferRegisterClass(const char* className);
// A class with the framework's window procedure and these attributes; the
// name is made from the attributes, so equal requests share one class.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

class CWnd : public CCmdTarget {
    VL_RUNTIME_CLASS(CWnd, CCmdTarget)
public:
    CWnd();
    // A window still alive goes with its object.
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // ---- Handle map ------------------------------------------------------
    // The object of a window: its own object, or a temporary one for windows
    // the framework did not make (deleted in idle time).
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    static void DeleteTempMap();
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Routes the messages of an existing window through this object.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // ---- Creation --------------------------------------------------------
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // The window rectangle whose client area is `rect` (in place): the
    // window's borders around it, and with `adjustOutside` the scroll bars
    // too; `adjustBorder` leaves the bars inside the client area.
    enum AdjustType { adjustBorder = 0, adjustOutside = 1 };
    virtual void CalcWindowRect(LPRECT rect, UINT adjustType = adjustBorder);
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    // A child window (WS_CHILD is added).
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        CCreateContext* context = nullptr);
    virtual BOOL DestroyWindow();
    // Binds the next window the framework's procedure sees to `wnd` (for
    // windows made by other means than CreateEx, such as MDI children);
    // answers the object that was waiting before.
    static CWnd* SetCreatingWindow(CWnd* wnd);
    // Called after the last message of the window; objects that own
    // themselves (frames, views) delete themselves here.
    virtual void PostNcDestroy();

    // ---- Messages --------------------------------------------------------
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Dispatches to the handlers below and the command tables; FALSE when
    // nothing handled the message.
    virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being handled.
    LRESULT Default();
    static const MSG* GetCurrentMessage();
    // Sees messages before they are dispatched; TRUE when it handled one.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Messages a parent hands back to the control they concern (owner
    // drawing, colours, scrolling); TRUE when the control handled it.
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL SendChildNotifyLastMsg(LRESULT* result = nullptr);

    // ---- Common message handlers (the default runs the default handling) --
    virtual int OnCreate(CREATESTRUCT* cs);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnClose();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDblClk(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    virtual int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual void OnWindowPosChanging(WINDOWPOS* pos);
    virtual void OnWindowPosChanged(WINDOWPOS* pos);
    virtual void OnInitMenu(CMenu* menu);
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    virtual void OnSysCommand(UINT id, LPARAM lParam);
    virtual BOOL OnQueryNewPalette();
    virtual void OnPaletteChanged(CWnd* focusWnd);
    virtual void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
    virtual void OnContextMenu(CWnd* wnd, CPoint point);
    // A modal loop (dialog box or menu) of this window's is idle.
    virtual void OnEnterIdle(UINT why, CWnd* who);
    // Files were dropped on the window (it accepts them, DragAcceptFiles).
    virtual void OnDropFiles(HDROP drop);

    // ---- Data exchange (DataExchange.cpp) ---------------------------------
    // Moves values between the object's members and its child controls
    // (DDX_ and DDV_ calls); the default does nothing.
    virtual void DoDataExchange(CDataExchange* dx);
    // From the controls into the members with `saveAndValidate` (FALSE when
    // a check refused a value), else the other way round.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // ---- Tool tips (ToolTips.cpp) -----------------------------------------
    // With tool tips enabled, the mouse messages of the window and its
    // children are watched as they leave the queue: OnToolHitTest names the
    // tool under the pointer and one shared tool-tip control shows its text.
    BOOL EnableToolTips(BOOL enable = TRUE);
    // The tool at a client point: its id, -1 for none. With a record it is
    // filled (window, id, flags, rectangle, text). The default makes each
    // child window with an id a tool (TTF_IDISHWND, text asked for later).
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const;
    // Takes away a tip that is showing.
    static void CancelToolTips(BOOL keys = FALSE);

    // ---- Window calls ----------------------------------------------------
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Sends to every descendant (or only the children).
    void SendMessageToDescendants(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                  BOOL onlyPermanent = FALSE) const;
    void SetWindowText(LPCSTR text);
    CString GetWindowText() const;
    int GetWindowText(LPSTR buffer, int size) const;
    void GetWindowText(CString& text) const { text = GetWindowText(); }
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL ShowWindow(int cmd);
    void UpdateWindow();
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    CWnd* SetFocus();
    static CWnd* GetFocus();
    static CWnd* GetActiveWindow();
    CWnd* SetActiveWindow();
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    CWnd* GetTopLevelParent() const;
    // The nearest frame window above this one, and the outermost one.
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetDescendantWindow(int id, BOOL onlyPermanent = FALSE) const;
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    BOOL IsChild(const CWnd* wnd) const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    CWnd* SetCapture();
    static CWnd* GetCapture();
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void BringWindowToTop();
    CMenu* GetMenu() const;
    BOOL SetMenu(CMenu* menu);
    void DrawMenuBar();
    CMenu* GetSystemMenu(BOOL revert) const;
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = 0);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    // Marks the window as taking files dropped on it (WM_DROPFILES).
    void DragAcceptFiles(BOOL accept = TRUE);
    CDC* GetDC();
    int ReleaseDC(CDC* dc);

    // Lays out the children with ids first..last (control bars answer
    // WM_SIZEPARENT by taking their share of the rectangle); the child
    // `idLeftOver` gets what is left. With `reposQuery` nothing moves and
    // `rectParam` receives what would be left.
    enum RepositionFlags { reposDefault = 0, reposQuery = 1, reposExtra = 2 };
    void RepositionBars(UINT first, UINT last, UINT idLeftOver, UINT flags = reposDefault,
                        LPRECT rectParam = nullptr, LPCRECT rectClient = nullptr, BOOL stretch = TRUE);

protected:
    // The window procedure a subclassed window had before.
    WNDPROC m_pfnSuper = nullptr;

    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
};

// Runs one message through a window object, keeping the current message for
// Default() and cleaning up after the last one.
LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
