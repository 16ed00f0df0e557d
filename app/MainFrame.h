// The imaging layer's main window: the MDI frame around the document windows
// with a tool bar and a status bar. It shows the status texts the engine asks
// for, realises the engine palette in the active document window when the
// application gains the focus or the system palette changes, hands the
// engine's clipboard image to the system clipboard on demand, keeps idle
// processing going while menus and dialog boxes are open, and saves its
// placement and its bars' layout when it closes. The product's frame derives
// from it and replaces the bars and the status operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/ControlBar.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/StatusBar.h"
#include "platform/framework/ToolBar.h"
#include "resources/CommandIds.h"

// The tool bar's buttons (the bitmap's images in order; 0 a separator).
constexpr UINT kToolBarBitmap = 2;
constexpr int kToolBarButtonCount = 10;
extern const UINT kToolBarButtons[kToolBarButtonCount];

// Where the placement goes when the frame closes.
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kWindowPosEntry = "WindowPos";

class CCustomToolBar : public CToolBar {
    VL_RUNTIME_CLASS(CCustomToolBar, CToolBar)
public:
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

    int32_t spare = 0;
};

// The main status bar; where it is, the progress of long operations draws
// (in its first pane).
class CCustomStatusBar : public CStatusBar {
    VL_RUNTIME_CLASS(CCustomStatusBar, CStatusBar)
public:
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

    int32_t spare = 0;

protected:
    void OnSize(UINT type, int cx, int cy) override;
};

// The status-bar mode: 1 (at start) while the status bar is meant to show,
// 0 while it is hidden. It outlives the frame.
int16_t GetStatusBarMode();
void SetStatusBarMode(int16_t mode);

// Tidies a saved bar layout: a hidden bar is no longer listed in the dock
// bars it did not last dock in, a bar is listed once per dock bar, trailing
// row breaks go and each non-empty list ends with one row break (0).
void CleanDockState(CDockState& state);

class CMainFrame : public CMDIFrameWnd {
    VL_RUNTIME_CLASS(CMainFrame, CMDIFrameWnd)
public:
    CMainFrame();
    // Deletes the bars.
    ~CMainFrame() override;

    // ---- Status operations: the base frame shows none of these ----------
    virtual void ShowModifierIndicator(int flags);
    virtual void ShowStatusIcon(int index);
    virtual void ShowToolStatus(int number);
    virtual void ShowStatusText(LPCSTR text);
    // The side panel's window; none here.
    virtual HWND GetSidePanelWindow();
    // Made in WM_CREATE; 0 fails the frame's creation.
    virtual int CreateToolBar();
    virtual int CreateStatusBar();
    // Two further bar hooks of the creation; they answer 1.
    virtual int FirstSpareBarHook();
    virtual int SecondSpareBarHook();

    // Status-bar pane 0: the status part of a resource string (the text after
    // its first line break, when it has one), a text, or a single blank.
    void ShowStatusMessage(UINT stringId);
    void ShowStatusString(LPCSTR text);
    void RestoreStatusText();

    // Realises the engine palette in the active document window (and, with
    // the application in front, in the palette windows); when that changed
    // the system palette the views and the palette windows are redrawn.
    // A change that window itself caused (`changedBy`) is left alone.
    // Answers 1 when the palette changed anything.
    int RealizeFramePalette(HWND changedBy);

    CCustomStatusBar* GetStatusBar() const { return statusBar_; }
    CCustomToolBar* GetToolBar() const { return toolBar_; }
    bool ApplicationActive() const { return applicationActive_ != 0; }
    bool Painted() const { return notYetPainted_ == 0; }
    bool FullScreen() const { return fullScreen_ != 0; }

    const CommandMap* GetCommandMap() const override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnInitMenu(CMenu* menu) override;
    BOOL OnQueryNewPalette() override;
    void OnPaletteChanged(CWnd* changedBy) override;
    void OnClose() override;
    void OnEnterIdle(UINT why, CWnd* who) override;
    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;

    // The placement that closing the frame keeps for the next start: where
    // the window stands now, or, for an icon, the state it restores to. The
    // product's frame answers, while it fills the screen, the place it goes
    // back to.
    virtual BOOL GetPlacementToKeep(WINDOWPLACEMENT* placement);

    // The engine's clipboard image in a format, and letting it go; the
    // image-document layer does both.
    virtual HANDLE RenderClipboardImage(UINT format);
    virtual void ReleaseClipboardImage();

    void OnToggleStatusBar();
    void OnUpdateToggleStatusBar(CCmdUI* cmdUI);
    void OnNothing();
    void OnUpdateNothing(CCmdUI* cmdUI);
    // The framework's help commands 57666 to 57671: the index, the finder
    // (for 57667 and 57671), help on help, context help and help.
    void OnHelpCommand(UINT id);

    void SetStatusBar(CCustomStatusBar* bar) { statusBar_ = bar; }

    CCustomStatusBar* statusBar_ = nullptr;
    CCustomToolBar* toolBar_ = nullptr;
    int32_t applicationActive_ = 1;
    // Full screen, for the product's frame: the window rectangle to go back to.
    int32_t fullScreen_ = 0;
    RECT savedWindowRect_{};
    int32_t notYetPainted_ = 1;
};
