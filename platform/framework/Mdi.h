// Multiple-document frames: the main frame around the MDI client, and the
// document frames inside it, which share their template's menu and
// accelerators.
#pragma once

#include "platform/framework/Frame.h"
#include "platform/framework/MdiClient.h"

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    VL_RUNTIME_CLASS(CMDIFrameWnd, CFrameWnd)
public:
    CMDIFrameWnd() = default;

    // Makes the MDI client, with the pop-up of the frame's menu that holds
    // the window list (the one before the last, when there are two or more).
    virtual BOOL CreateClient(CREATESTRUCT* cs, CMenu* windowMenu);
    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
    BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    void MDINext();
    void MDICascade();
    void MDITile(int how = MDITILE_HORIZONTAL);
    void MDIIconArrange();
    // Puts a menu on the frame and the window list into `windowMenu`;
    // answers the menu that was there.
    HMENU MDISetMenu(HMENU frameMenu, HMENU windowMenu);
    // The pop-up of `menu` that holds the window list.
    virtual HMENU GetWindowMenuPopup(HMENU menu);

    CFrameWnd* GetActiveFrame() override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    void OnUpdateFrameMenu(HMENU menuAlt) override;
    HACCEL GetDefaultAccelerator() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void RecalcLayout(BOOL notify = TRUE) override;
    void OnIdleUpdateCmdUI() override;
    const CommandMap* GetCommandMap() const override;

    HWND m_hWndMDIClient = nullptr;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnWindowNew();
    void OnWindowCommand(UINT id);
};

class CMDIChildWnd : public CFrameWnd {
    VL_RUNTIME_CLASS(CMDIChildWnd, CFrameWnd)
public:
    CMDIChildWnd() = default;

    BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CMDIFrameWnd* parent = nullptr, CCreateContext* context = nullptr);
    // Made inside the main frame's MDI client; takes the template's shared
    // menu and accelerators when a template makes it.
    BOOL LoadFrame(UINT nIDResource, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL DestroyWindow() override;

    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void MDIDestroy();

    void ActivateFrame(int cmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    void OnUpdateFrameMenu(BOOL activate, CWnd* activateWnd, HMENU menuAlt);
    HACCEL GetDefaultAccelerator() override { return m_hAccelTable; }
    // Child frames translate no accelerators: the main frame does it for
    // the active child.
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The shared menu shown while this frame is active.
    HMENU m_hMenuShared = nullptr;

protected:
    void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message) override;
};
