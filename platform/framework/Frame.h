// Frame windows: a window with a menu, accelerators, a title made from the
// active document, control bars around a client area and the active view,
// and the routing of commands from the frame to its view and the
// application.
#pragma once

#include "platform/framework/Wnd.h"

#include <vector>

class CView;
class CDocument;
class CControlBar;
class CDockState;

// Frame styles: the document's name goes into the title (after the
// application's name, or before it with FWS_PREFIXTITLE).
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00004000;
constexpr DWORD FWS_SNAPTOBARS = 0x00002000;

// Child ids of the framework's windows.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;

class CFrameWnd : public CWnd {
    VL_RUNTIME_CLASS(CFrameWnd, CWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // CW_USEDEFAULT position and size.
    static const CRect rectDefault;

    BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                CWnd* parent = nullptr, LPCSTR menuName = nullptr, DWORD exStyle = 0,
                CCreateContext* context = nullptr);
    // Makes the frame with the menu, accelerators and title (the first
    // '\n' part of string `id`) of resource `id`.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Makes the view the context asks for; FALSE when it cannot be made.
    virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);

    // Lays out the control bars and the client (the view or the MDI client).
    virtual void RecalcLayout(BOOL notify = TRUE);
    // Shows the frame and brings it to the front.
    virtual void ActivateFrame(int cmdShow = -1);
    // Sends the first update to the frame's views, picks the active view
    // and shows the frame.
    virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    // The frame whose view is active: this frame, or the MDI frame's active
    // child.
    virtual CFrameWnd* GetActiveFrame();
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();

    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void UpdateFrameTitleForDocument(LPCSTR documentName);
    virtual void OnUpdateFrameMenu(HMENU menuAlt);
    // The accelerators to translate with: the frame's own.
    virtual HACCEL GetDefaultAccelerator();
    BOOL LoadAccelTable(LPCSTR name);
    void SetTitle(LPCSTR title) { m_strTitle = title; }
    CString GetTitle() const { return m_strTitle; }
    // Control bars register here so that RecalcLayout can place them.
    void AddControlBar(CWnd* bar);
    void RemoveControlBar(CWnd* bar);
    const std::vector<CWnd*>& ControlBars() const { return m_listControlBars; }
    // The registered bar with that id; null when there is none.
    CControlBar* GetControlBar(UINT id) const;
    // Shows or hides a bar and lays the frame out again (at once, or in
    // idle time with `delay`).
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    // The bars' layout (which bars are shown), and keeping it in the
    // program's settings under `section`.
    void GetDockState(CDockState& state) const;
    void SetDockState(const CDockState& state);
    void SaveBarState(LPCSTR section) const;
    void LoadBarState(LPCSTR section);
    // The text of the status bar's first pane: the prompt of command `id`
    // (AFX_IDS_IDLEMESSAGE: the idle text), or a text of its own.
    void SetMessageText(UINT id);
    // The status-bar prompt of a command: the part of its string before the
    // first line break.
    virtual void GetMessageString(UINT id, CString& text) const;
    virtual void SetMessageText(LPCSTR text);
    // The status bar prompts go to (the child with the status-bar id).
    virtual CWnd* GetMessageBar();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Brings the menus up to date before a pop-up opens.
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) override;
    // Updates the command state of control bars and the title in idle time.
    virtual void OnIdleUpdateCmdUI();

    HMENU m_hMenuDefault = nullptr;
    HACCEL m_hAccelTable = nullptr;
    UINT m_nIDHelp = 0;
    CString m_strTitle;
    // Menu items without a handler anywhere are greyed.
    BOOL m_bAutoMenuEnable = TRUE;
    // The frame's number among its document's frames (-1: the only one).
    int m_nWindow = -1;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnClose() override;
    // Dropped files are opened as documents, in the order given.
    void OnDropFiles(HDROP drop) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void PostNcDestroy() override;

    // Menu selections show the prompt of the highlighted item.
    void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);

    CView* m_pViewActive = nullptr;
    std::vector<CWnd*> m_listControlBars;
    // The command whose prompt shows, and the last one shown.
    UINT m_nIDTracking = 0;
    UINT m_nIDLastMessage = 0;
    BOOL m_bDelayedLayout = FALSE;
    // The creation context handed from Create to OnCreate.
    CCreateContext* m_pCreateContext = nullptr;
};
