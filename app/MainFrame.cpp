/*
 * Runs the main MDI frame: its bars, palette, clipboard rendering, idle work and the layout saved
 * on closing. WindowProc answers the clipboard messages and notes activation, and the rest goes to
 * the framework's frame class and the handlers overridden here. Activation, palette queries and
 * palette changes all end in RealizeFramePalette, which uses applicationActive_ to choose between
 * foreground and background. The first painting clears notYetPainted_, and OnClose saves nothing
 * until that has happened. The status-bar mode is a file global, so a later frame finds the mode
 * the last one left.
 */
#include "app/MainFrame.h"

#include <new>

#include "app/ImagingAppBase.h"
#include "app/StatusTexts.h"
#include "imagedoc/EngineClipboard.h"
#include "imagedoc/ImageViewCore.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/DocumentTemplates.h"
#include "model/ImagingAppServices.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Registry.h"
#include "services/CursorShape.h"
#include "services/ProgressWindow.h"

// Ten entries: seven commands and three separators. The array takes its size from
// kToolBarButtonCount, so an entry removed without lowering the count leaves a 0 at the end, which
// reads as a separator.
const UINT kToolBarButtons[kToolBarButtonCount] = {
    kCommandOpenFolderAsSheet, ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR,
    ID_FILE_PRINT,             ID_SEPARATOR, kCommandColorPalette, ID_SEPARATOR, ID_HELP_INDEX,
};

namespace {

int16_t g_statusBarMode = 1;

// A hidden bar is listed in a dock bar as its id plus this.
constexpr UINT kHiddenBarFlag = 65536;

// Realises the engine palette in a window's drawing context and puts the
// old palette back; the number of system palette entries it changed.
UINT RealizeEnginePaletteIn(HWND window, bool foreground)
{
    HPALETTE palette = GetEnginePalette();
    if (palette == nullptr || window == nullptr)
        return 0;
    HDC dc = ::GetDC(window);
    if (dc == nullptr)
        return 0;
    // The last argument of SelectPalette asks for background use, hence the reversal: foreground
    // passes FALSE. A background palette is mapped to colours already in the system palette where
    // possible.
    HPALETTE old = ::SelectPalette(dc, palette, foreground ? FALSE : TRUE);
    UINT changed = ::RealizePalette(dc);
    ::SelectPalette(dc, old, TRUE);
    ::RealizePalette(dc);
    ::ReleaseDC(window, dc);
    // GDI_ERROR is a large nonzero value and would otherwise pass for a changed palette and set
    // off a redraw of the views.
    return changed == GDI_ERROR ? 0 : changed;
}

// A child without a document, or a program without a movie template, counts as no movie.
bool IsMovieFrame(CMDIChildWnd* child)
{
    CDocTemplate* movie = GetDocumentTemplates().movie;
    if (movie == nullptr)
        return false;
    CDocument* doc = child->GetActiveDocument();
    return doc != nullptr && doc->GetDocTemplate() == movie;
}

} // namespace

// ---- Bars -------------------------------------------------------------------

void CCustomToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    CToolBar::OnUpdateCmdUI(target, disableIfNoHandler);
}

void CCustomStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    CStatusBar::OnUpdateCmdUI(target, disableIfNoHandler);
}

void CCustomStatusBar::OnSize(UINT type, int cx, int cy)
{
    CStatusBar::OnSize(type, cx, cy);
    // The progress area follows the bar's client size, so it has to be set again at each resize.
    SetStatusProgressArea(m_hWnd, ShortRect(0, 0, static_cast<int16_t>(cx), static_cast<int16_t>(cy)));
}

int16_t GetStatusBarMode() { return g_statusBarMode; }
void SetStatusBarMode(int16_t mode) { g_statusBarMode = mode; }

// Works in two passes over the saved bars and changes only the lists, never the number of bars.
// The first blanks stale entries of hidden bars, the second removes repeats and rebuilds the end
// of each list. Blanking with 0 turns an entry into a row break, so the positions of the others
// stay as they were.
void CleanDockState(CDockState& state)
{
    auto& bars = state.m_arrBarInfo;
    // A hidden bar stays listed only in the dock bar it was last docked in.
    for (const CControlBarInfo& bar : bars) {
        for (CControlBarInfo& other : bars) {
            // The bar's own record and the dock bar it was last docked in keep their entries.
            if (&other == &bar || other.m_nBarID == bar.m_uMRUDockID || other.m_arrBarID.empty())
                continue;
            for (size_t i = 0; i + 1 < other.m_arrBarID.size(); ++i)
                if (other.m_arrBarID[i] == bar.m_nBarID + kHiddenBarFlag)
                    other.m_arrBarID[i] = 0;
        }
    }
    for (CControlBarInfo& bar : bars) {
        auto& list = bar.m_arrBarID;
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            // Zeros are row breaks and may repeat, so they are not treated as duplicates.
            if (list[i] == 0)
                continue;
            // The first listing wins. The list {0, 5, 7, 5, 0, 0} becomes {0, 5, 7, 0, 0, 0} here,
            // is cut to {0, 5, 7} below and ends as {0, 5, 7, 0}.
            for (size_t j = i + 1; j < list.size(); ++j)
                if (list[j] == list[i])
                    list[j] = 0;
        }
        while (!list.empty() && list.back() == 0)
            list.pop_back();
        // A list of nothing but zeros has become empty by now and stays so.
        if (!list.empty())
            list.push_back(0);
    }
}

// ---- CMainFrame ---------------------------------------------------------------

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame()
{
    delete toolBar_;
    toolBar_ = nullptr;
    delete statusBar_;
    statusBar_ = nullptr;
}

void CMainFrame::ShowModifierIndicator(int) {}
void CMainFrame::ShowStatusIcon(int) {}
void CMainFrame::ShowToolStatus(int) {}
void CMainFrame::ShowStatusText(LPCSTR) {}
HWND CMainFrame::GetSidePanelWindow() { return nullptr; }
int CMainFrame::FirstSpareBarHook() { return 1; }
int CMainFrame::SecondSpareBarHook() { return 1; }

// On a failure after the allocation the bar stays in toolBar_, and the destructor deletes it. The
// 0 makes OnCreate fail.
int CMainFrame::CreateToolBar()
{
    toolBar_ = new (std::nothrow) CCustomToolBar;
    if (toolBar_ == nullptr)
        return 0;
    if (!toolBar_->Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, AFX_IDW_TOOLBAR))
        return 0;
    if (!toolBar_->LoadBitmap(kToolBarBitmap))
        return 0;
    return toolBar_->SetButtons(kToolBarButtons, kToolBarButtonCount) ? 1 : 0;
}

int CMainFrame::CreateStatusBar()
{
    statusBar_ = new (std::nothrow) CCustomStatusBar;
    if (statusBar_ == nullptr)
        return 0;
    // The single pane is pane 0, the one ShowStatusString writes to.
    static const UINT panes[] = {ID_SEPARATOR};
    if (!statusBar_->Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, AFX_IDW_STATUS_BAR) ||
        !statusBar_->SetIndicators(panes, 1))
        return 0;
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    statusBar_->GetPaneInfo(0, id, style, width);
    // The pane keeps its id and style and gets twice its width: 100 becomes 200.
    statusBar_->SetPaneInfo(0, id, style, width * 2);
    // A mode of 0 means the bar was hidden and should show: the toggle
    // brings it back. Modes 1 and others run commands that do nothing.
    if (g_statusBarMode == 0)
        OnToggleStatusBar();
    else
        OnNothing();
    return 1;
}

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The calls run from left to right and stop at the first 0. The -1 then makes Windows give up
    // creating the frame.
    if (!CreateToolBar() || !CreateStatusBar() || !SecondSpareBarHook() || !FirstSpareBarHook())
        return -1;
    return 0;
}

void CMainFrame::ShowStatusMessage(UINT stringId)
{
    CString text;
    text.LoadString(stringId);
    ShowStatusString(StatusPartOfMessage(text.c_str()).c_str());
}

void CMainFrame::ShowStatusString(LPCSTR text)
{
    // Texts that arrive before the bar has a window, or after it has lost it, are dropped.
    if (statusBar_ == nullptr || statusBar_->m_hWnd == nullptr)
        return;
    statusBar_->SetPaneText(0, text);
    // Paints the text at once, so that it shows even when a long operation keeps the message loop
    // from running.
    statusBar_->UpdateWindow();
}

void CMainFrame::RestoreStatusText() { ShowStatusString(" "); }

int CMainFrame::RealizeFramePalette(HWND changedBy)
{
    CMDIChildWnd* child = MDIGetActive();
    if (child == nullptr || child->m_hWnd == nullptr)
        return 0;
    const bool movie = IsMovieFrame(child);
    // The active child caused this change itself; realising again in answer could go round in a
    // circle.
    if (changedBy != nullptr && changedBy == child->m_hWnd)
        return 0;
    // Movies keep the palette of their frames; they only take the engine
    // palette in the background.
    const bool foreground = applicationActive_ != 0 && !movie;
    EndPaletteAnimation();
    UINT changed = RealizeEnginePaletteIn(child->m_hWnd, foreground);
    if (foreground) {
        for (int slot = 0; slot < kPaletteWindowSlots; ++slot) {
            HWND window = GetPaletteWindowSlot(slot);
            if (window == nullptr || !::IsWindow(window))
                continue;
            // Only zero or nonzero matters from here on. A later window that changed nothing must
            // not wipe out an earlier count: 5 from the child and then 0 from a slot leaves 5.
            if (UINT n = RealizeEnginePaletteIn(window, true); n != 0)
                changed = n;
        }
    }
    // With the system palette as it was, the pixels on the screen are still right and no redraw is
    // needed.
    if (changed == 0)
        return 0;
    const DocumentTemplates& templates = GetDocumentTemplates();
    RefreshAllViews(templates.image);
    RefreshAllViews(templates.contactSheet);
    RefreshAllViews(templates.photoPage);
    RefreshAllViews(templates.fifth);
    // Unlike the realising above, this covers the palette windows in the background case too,
    // since their colours may have shifted as well.
    for (int slot = 0; slot < kPaletteWindowSlots; ++slot) {
        HWND window = GetPaletteWindowSlot(slot);
        if (window != nullptr && ::IsWindow(window))
            ::InvalidateRect(window, nullptr, TRUE);
    }
    return 1;
}

HANDLE CMainFrame::RenderClipboardImage(UINT format) { return RenderClipboardFormat(format); }

void CMainFrame::ReleaseClipboardImage() { ReleaseEngineClipboard(); }

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS: {
        // Asked for everything (the frame is going away), only the DIB is
        // worth leaving behind.
        const UINT format = msg == WM_RENDERFORMAT ? static_cast<UINT>(wParam) : CF_DIB;
        // Once SetClipboardData has taken the handle it belongs to the system and must not be
        // freed here. Without data the format is left unrendered.
        if (HANDLE data = RenderClipboardImage(format))
            ::SetClipboardData(format, data);
        return 0;
    }
    // Sent when the clipboard is emptied: nobody can ask for the engine's image any more, so it
    // can go.
    case WM_DESTROYCLIPBOARD:
        ReleaseClipboardImage();
        return 0;
    case WM_ACTIVATEAPP:
        // Set before the call below, which reads the flag to choose foreground or background. The
        // break then lets the base class see the message too.
        applicationActive_ = wParam != 0 ? 1 : 0;
        RealizeFramePalette(nullptr);
        break;
    default:
        break;
    }
    return CMDIFrameWnd::WindowProc(msg, wParam, lParam);
}

void CMainFrame::OnInitMenu(CMenu* menu)
{
    CMDIFrameWnd::OnInitMenu(menu);
    if (ImagingAppServices* services = GetAppServices())
        services->RemoveSplash(1);
}

BOOL CMainFrame::OnQueryNewPalette() { return RealizeFramePalette(nullptr); }

void CMainFrame::OnPaletteChanged(CWnd* changedBy)
{
    // Windows also sends this message to the window that caused the change, so the sender is
    // passed on for RealizeFramePalette to check.
    RealizeFramePalette(changedBy != nullptr ? changedBy->m_hWnd : nullptr);
}

void CMainFrame::OnClose()
{
    // A frame closed while the program starts has nothing worth keeping.
    CWinApp* app = AfxGetApp();
    if (notYetPainted_ == 0 && app != nullptr) {
        // The layout is a dozen values or more: one write of the settings.
        const vl::platform::DeferredRegistryWrites oneWrite;
        CDockState state;
        GetDockState(state);
        // Has to come between reading the state and saving it, so that the stale and repeated
        // entries never reach the settings.
        CleanDockState(state);
        state.SaveState(kSettingsSection);
        WINDOWPLACEMENT placement{};
        // GetWindowPlacement needs the structure's length filled in beforehand.
        placement.length = sizeof placement;
        if (GetPlacementToKeep(&placement))
            app->WriteProfileString(kSettingsSection, kWindowPosEntry, FormatWindowPlacement(placement).c_str());
    }
    // Comes last because the base class may destroy the window, and the layout and placement above
    // are read from the living frame.
    CMDIFrameWnd::OnClose();
}

BOOL CMainFrame::GetPlacementToKeep(WINDOWPLACEMENT* placement)
{
    if (!::GetWindowPlacement(m_hWnd, placement))
        return FALSE;
    // A frame closed as an icon starts again as it would be restored: a
    // start on an icon would show nothing but an empty desktop.
    const UINT show = placement->showCmd;
    // An icon made from a maximised window carries WPF_RESTORETOMAXIMIZED and is kept as
    // maximised, any other icon as normal. States that are not an icon pass through unchanged.
    if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE || show == SW_FORCEMINIMIZE)
        placement->showCmd = (placement->flags & WPF_RESTORETOMAXIMIZED) != 0 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    return TRUE;
}

void CMainFrame::OnEnterIdle(UINT why, CWnd* who)
{
    // Idle work (the splash's timeout, redrawing) goes on under menus and
    // dialog boxes.
    if (why == MSGF_DIALOGBOX || why == MSGF_MENU) {
        // Each idle message gives one first-level idle pass; the answer asking for more is not
        // used, as the next message brings another.
        if (CWinApp* app = AfxGetApp())
            app->OnIdle(0);
    }
    CMDIFrameWnd::OnEnterIdle(why, who);
}

// The selection outline's timer runs on this window; each tick steps the
// ants of the active image view.
void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id == kMarchingAntsTimer) {
        // Without an active image view the tick is used up and does nothing.
        if (ImageViewCore* core = GetCurrentViewCore())
            core->StepSelectionOutline();
        return;
    }
    CMDIFrameWnd::OnTimer(id);
}

void CMainFrame::OnPaint()
{
    // From here on Painted() answers true and OnClose saves the layout.
    notYetPainted_ = 0;
    CMDIFrameWnd::OnPaint();
}

// ---- Commands -----------------------------------------------------------------

void CMainFrame::OnToggleStatusBar()
{
    // Without a bar window the mode stays as it is, so it does not drift from what is on the
    // screen.
    if (statusBar_ == nullptr || statusBar_->m_hWnd == nullptr)
        return;
    if (g_statusBarMode == 0) {
        g_statusBarMode = 1;
        // Shows the bar without activating it, so the focus stays where it was.
        statusBar_->ShowWindow(SW_SHOWNA);
    } else {
        g_statusBarMode = 0;
        statusBar_->ShowWindow(SW_HIDE);
    }
    // Hands the strip the bar gave up to the document area, or takes it back from there.
    RecalcLayout();
}

void CMainFrame::OnUpdateToggleStatusBar(CCmdUI* cmdUI)
{
    // The check mark follows the window and not the mode, because SetStatusBarMode changes the
    // mode alone.
    cmdUI->SetCheck(statusBar_ != nullptr && statusBar_->IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnNothing() {}
void CMainFrame::OnUpdateNothing(CCmdUI*) {}

void CMainFrame::OnHelpCommand(UINT id)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    switch (id) {
    case ID_HELP_INDEX: app->OnHelpIndex(); break;
    case ID_HELP_USING: app->OnHelpUsing(); break;
    case ID_CONTEXT_HELP: app->OnContextHelp(); break;
    case ID_HELP: app->OnHelp(); break;
    default: app->OnHelpFinder(); break; // ID_HELP_FINDER, ID_DEFAULT_HELP
    }
}

const CommandMap* CMainFrame::GetCommandMap() const
{
    // Built once, at the first call, and kept for the program's life, because callers get a
    // pointer to it. It is chained to the base frame's map, so commands not listed here are still
    // found there.
    static const CommandMap map = CommandMapBuilder<CMainFrame>(CMDIFrameWnd::GetCommandMap())
                                      .OnCommandRange(ID_HELP_INDEX, ID_DEFAULT_HELP, &CMainFrame::OnHelpCommand)
                                      .OnCommand(kToggleStatusBarCommand, &CMainFrame::OnToggleStatusBar)
                                      .OnUpdate(kToggleStatusBarCommand, &CMainFrame::OnUpdateToggleStatusBar)
                                      .OnCommand(kStatusBarShownCommand, &CMainFrame::OnNothing)
                                      .OnUpdate(kStatusBarShownCommand, &CMainFrame::OnUpdateNothing)
                                      .OnCommand(kStatusBarOtherCommand, &CMainFrame::OnNothing)
                                      .OnUpdate(kStatusBarOtherCommand, &CMainFrame::OnUpdateNothing)
                                      .OnCommand(kIdleFrameCommand, &CMainFrame::OnNothing)
                                      .Build();
    return &map;
}
