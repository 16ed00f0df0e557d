/*
 * Runs the application's main MDI window: it makes the client area, side panel and status bar,
 * paints the backdrop and answers frame-level commands. GetCommandMap joins each command to a
 * handler and to an update method that sets its check mark or enabled state. The side panel is
 * announced to the application object when made, and DeleteSidePanel withdraws it again, from
 * OnDestroy or from the destructor. Full-screen state is split between frame members and two
 * file-level variables, which OnFullScreen and GetPlacementToKeep must read together. Two helpers
 * for MDI child windows close the file.
 */
#include "app/VellunaFrame.h"

#include "app/SplashWindow.h"

#include <new>

#include "app/ProductApp.h"
#include "app/VellunaStatusBar.h"
#include "model/ImagingAppServices.h"
#include "operations/filters/PaperTextureDialog.h"
#include "panel/EnhancePageController.h"
#include "panel/ToolOptionPage.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/MdiClient.h"
#include "platform/framework/Menu.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "services/ResourceBitmapSize.h"
#include "services/SystemEnvironment.h"
#include "imaging/image/ImageWindows.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayer.h"
#include "tools/ToolTypeOptions.h"

namespace {

// Full screen: how the window was placed before, to go back to it.
int32_t g_wasMaximized = 0;
// Meaningful only while fullScreen_ is nonzero. Its showCmd is overwritten on the way into full
// screen, so g_wasMaximized, not this record, tells whether the window was maximized.
WINDOWPLACEMENT g_savedPlacement{};

// Null when the application object is missing or of another class, so callers test the result.
CProductApp* ProductApp() { return dynamic_cast<CProductApp*>(AfxGetApp()); }

int SidePanelBitmapHeight()
{
    // Starts at zero, so the height is 0 if the look-up writes nothing.
    SIZE size{0, 0};
    ResourceBitmapSize(kSidePanelBitmap, &size);
    return size.cy;
}

} // namespace

CVellunaFrame::CVellunaFrame() = default;

// The backdrop handle is compared with the one backdropObject_ holds, because deleting a bitmap
// that the object also owns would release it twice.
CVellunaFrame::~CVellunaFrame()
{
    // A backdrop loaded as it is belongs to its object; one made through the
    // palette is the frame's own.
    if (backdropBitmap_ != nullptr && backdropBitmap_ != backdropObject_.GetSafeHandle())
        ::DeleteObject(backdropBitmap_);
    backdropBitmap_ = nullptr;
    // Does nothing if OnDestroy has already removed the panel.
    DeleteSidePanel();
}

BOOL CVellunaFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // A class name chosen by the caller is kept. Otherwise the framework's frame class must be
    // registered before the window is made, and a failed registration stops the creation.
    if (cs.lpszClass == nullptr) {
        if (!AfxDeferRegisterClass(AFX_WNDFRAMEORVIEW))
            return FALSE;
        cs.lpszClass = AFX_WNDFRAMEORVIEW;
    }
    // The document's name goes first in the title.
    if (UseNewShellLook() && (cs.style & FWS_ADDTOTITLE) != 0)
        cs.style |= FWS_PREFIXTITLE;
    return CMainFrame::PreCreateWindow(cs);
}

BOOL CVellunaFrame::CreateClient(CREATESTRUCT*, CMenu* windowMenu)
{
    RegisterMdiClientClass();
    // The scroll bars are the client's business, not the frame's.
    const DWORD scrollStyles = GetStyle() & (WS_HSCROLL | WS_VSCROLL);
    // The scroll styles were read before this call clears them, so they can still be passed to the
    // client window below.
    if (scrollStyles != 0)
        ModifyStyle(scrollStyles, 0, SWP_FRAMECHANGED);
    // The system lists the open documents in this menu and numbers the child windows upwards from
    // kFirstMdiChildId. The structure is read only during creation, so a local is enough.
    CLIENTCREATESTRUCT ccs{windowMenu != nullptr ? windowMenu->m_hMenu : nullptr, kFirstMdiChildId};
    // MDIS_ALLCHILDSTYLES lets child windows be made with any combination of window styles instead
    // of the restricted MDI default.
    m_hWndMDIClient = ::CreateWindowEx(
        0, "mdiclient", nullptr,
        scrollStyles | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | MDIS_ALLCHILDSTYLES, 0, 0, 0, 0,
        m_hWnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kMdiClientId)), AfxGetInstanceHandle(), &ccs);
    if (m_hWndMDIClient == nullptr)
        return FALSE;
    ::SetWindowPos(m_hWndMDIClient, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

// Null when there is no status bar or it is of another class. The four forwarding methods below
// then drop their request silently.
CVellunaStatusBar* CVellunaFrame::GetVellunaStatusBar() const { return DynamicDowncast<CVellunaStatusBar>(statusBar_); }

void CVellunaFrame::ShowModifierIndicator(int flags)
{
    if (CVellunaStatusBar* bar = GetVellunaStatusBar())
        bar->ShowModifierIndicator(flags);
}

void CVellunaFrame::ShowStatusIcon(int index)
{
    if (CVellunaStatusBar* bar = GetVellunaStatusBar())
        bar->ShowStatusIcon(index);
}

void CVellunaFrame::ShowToolStatus(int number)
{
    if (CVellunaStatusBar* bar = GetVellunaStatusBar())
        bar->ShowToolStatus(number);
}

void CVellunaFrame::ShowStatusText(LPCSTR text)
{
    if (CVellunaStatusBar* bar = GetVellunaStatusBar())
        bar->ShowStatusText(text);
}

// Null once DeleteSidePanel has run.
HWND CVellunaFrame::GetSidePanelWindow() { return sidePanelWindow_; }

// Returns 1 on every path, so the result does not tell whether a panel exists. The panel members
// are set only after the window has been made.
int CVellunaFrame::CreateToolBar()
{
    auto* panel = new (std::nothrow) CVellunaRemoteControl;
    if (panel == nullptr)
        return 1;
    BOOL made = FALSE;
    {
        // Lives only to the closing brace, so the suspension covers the panel's creation and has
        // ended before the result is tested.
        Ctl3dSuspendScope plainControls;
        // Shown as it is made.
        made = panel->Create(this, kSidePanelTemplate,
                             WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS, kSidePanelId);
    }
    if (!made) {
        // The application has not been told of the panel yet, so deleting it leaves no pointer
        // behind.
        delete panel;
        return 1;
    }
    // From here on the application holds the same pointer as sidePanel_. DeleteSidePanel clears
    // both.
    if (CProductApp* app = ProductApp())
        app->SetControlPanel(panel);
    sidePanelId_ = static_cast<int32_t>(kSidePanelId);
    sidePanel_ = panel;
    sidePanelWindow_ = panel->m_hWnd;
    return 1;
}

int CVellunaFrame::CreateStatusBar()
{
    auto* bar = new (std::nothrow) CVellunaStatusBar;
    if (bar == nullptr)
        return 0;
    // The bar is handed over before its window exists. The failure return below does not delete it
    // for that reason.
    SetStatusBar(bar);
    // Separator panes have no string resource behind them; their contents are set at run time.
    static const UINT panes[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    if (!bar->Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, AFX_IDW_STATUS_BAR) ||
        !bar->SetIndicators(panes, 3))
        return 0;
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    // Identifier and style are read first and written back unchanged, because SetPaneInfo sets all
    // three values and only the width should differ.
    bar->GetPaneInfo(1, id, style, width);
    bar->SetPaneInfo(1, id, style, kToolPaneWidth);
    bar->GetPaneInfo(2, id, style, width);
    bar->SetPaneInfo(2, id, style, kIndicatorPaneWidth);
    // The bar starts hidden, and the mode says so: the first status-bar
    // command (its menu item unchecked) brings it out.
    bar->ShowWindow(SW_HIDE);
    bar->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER);
    SetStatusBarMode(0);
    return 1;
}

void CVellunaFrame::SpareFrameHook() {}

// Sets or clears one bit of frameFlags_, which also records the client subclassing, so the other
// bits must survive. OnSetCursor reads the bit.
void CVellunaFrame::SetKeepCursor(bool keep)
{
    if (keep)
        frameFlags_ |= kKeepCursor;
    else
        frameFlags_ &= static_cast<uint16_t>(~kKeepCursor);
}

// May be called repeatedly: the null pointer left by the first call makes later ones return at
// once.
void CVellunaFrame::DeleteSidePanel()
{
    if (sidePanel_ == nullptr)
        return;
    // The application must not keep a panel that is gone.
    CProductApp* app = ProductApp();
    // A different panel registered in the meantime is left alone.
    if (app != nullptr && app->GetControlPanel() == sidePanel_)
        app->SetControlPanel(nullptr);
    delete sidePanel_;
    sidePanel_ = nullptr;
    sidePanelWindow_ = nullptr;
}

// ---- Messages -------------------------------------------------------------------

LRESULT CVellunaFrame::BackdropClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The procedure is static, so it finds its frame through the client's parent. The permanent
    // look-up returns only existing window objects and never makes a temporary one.
    auto* frame = DynamicDowncast<CVellunaFrame>(CWnd::FromHandlePermanent(::GetParent(hwnd)));
    WNDPROC old = frame != nullptr ? frame->clientProc_ : nullptr;
    // The backdrop replaces the client's own background, so this message is not passed on. All
    // others go to the procedure saved by OnPaint, or to the default one if none was saved.
    if (msg == WM_ERASEBKGND) {
        PaintFrameBackdrop(hwnd, reinterpret_cast<HDC>(wParam), nullptr);
        return 0;
    }
    return old != nullptr ? ::CallWindowProc(old, hwnd, msg, wParam, lParam) : ::DefWindowProc(hwnd, msg, wParam, lParam);
}

void CVellunaFrame::OnPaint()
{
    // The backdrop goes behind the document windows from the first paint on.
    if (!(frameFlags_ & kClientSubclassed) && m_hWndMDIClient != nullptr) {
        // The call returns the procedure being replaced, which BackdropClientProc needs for
        // passing messages on. The flag below keeps this to one time; a second pass would save
        // BackdropClientProc as its own predecessor and it would call itself without end.
        clientProc_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtr(m_hWndMDIClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BackdropClientProc)));
        frameFlags_ |= kClientSubclassed;
    }
    CMainFrame::OnPaint();
}

// Reports the background as erased without drawing, which avoids a flash of plain colour before
// painting.
BOOL CVellunaFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CVellunaFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // Small enough for the side panel's picture to stay whole.
    if (!IsZoomed()) {
        info->ptMinTrackSize.x = kLeastFrameClientWidth + 2 * ::GetSystemMetrics(SM_CXFRAME);
        // The height adds up what surrounds the picture. With a 400-pixel bitmap, 4-pixel borders,
        // a 19-pixel caption and an 18-pixel menu it is 400 + 8 + 19 + 18 + 2 = 447.
        info->ptMinTrackSize.y = SidePanelBitmapHeight() + 2 * ::GetSystemMetrics(SM_CYFRAME) +
                                 ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYMENUSIZE) + 2;
    }
    CMainFrame::OnGetMinMaxInfo(info);
}

void CVellunaFrame::OnPaletteChanged(CWnd* changedBy)
{
    CMainFrame::OnPaletteChanged(changedBy);
    // Pixels already drawn refer to the old system palette, so the frame, and below it the panel
    // and splash window, are drawn again.
    Invalidate(TRUE);
    if (sidePanelWindow_ != nullptr)
        ::InvalidateRect(sidePanelWindow_, nullptr, TRUE);
    CProductApp* app = ProductApp();
    if (app != nullptr && app->IsSplashUp()) {
        SplashWindow* splash = app->GetSplashWindow();
        // The splash object can outlast its window, so the handle is checked too. UpdateWindow
        // then paints at once instead of waiting for the message queue.
        if (splash != nullptr && splash->m_hWnd != nullptr && ::IsWindow(splash->m_hWnd)) {
            ::InvalidateRect(splash->m_hWnd, nullptr, TRUE);
            ::UpdateWindow(splash->m_hWnd);
        }
    }
}

void CVellunaFrame::OnDestroy()
{
    // Removes the panel while the frame's window still exists, before the base class does its own
    // clean-up.
    DeleteSidePanel();
    CMainFrame::OnDestroy();
}

BOOL CVellunaFrame::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // TRUE ends the handling of the message, so the cursor set elsewhere stays; the base class
    // would choose one by the hit position.
    if (frameFlags_ & kKeepCursor)
        return TRUE;
    return CMainFrame::OnSetCursor(wnd, hitTest, message);
}

// ---- Commands ---------------------------------------------------------------------

void CVellunaFrame::OnFullScreen()
{
    // A toggle: the first call saves the placement and enlarges the window, the next one restores
    // it. The flag is set only if the window could be resized.
    if (fullScreen_ == 0) {
        g_savedPlacement = WINDOWPLACEMENT{};
        // Windows requires the length to be filled in before the call.
        g_savedPlacement.length = sizeof g_savedPlacement;
        ::GetWindowPlacement(m_hWnd, &g_savedPlacement);
        if (g_savedPlacement.showCmd == SW_SHOWMAXIMIZED) {
            g_wasMaximized = 1;
            // A maximized window is brought back to normal before it is resized. In this case
            // savedWindowRect_ is not filled, and the way back uses the placement instead.
            g_savedPlacement.showCmd = SW_SHOWNORMAL;
            ::SetWindowPlacement(m_hWnd, &g_savedPlacement);
        } else {
            g_wasMaximized = 0;
            GetWindowRect(&savedWindowRect_);
        }
        // Borders, caption and menu lie outside the screen.
        const int frameX = ::GetSystemMetrics(SM_CXFRAME);
        const int frameY = ::GetSystemMetrics(SM_CYFRAME);
        const int caption = ::GetSystemMetrics(SM_CYCAPTION);
        const int menu = ::GetSystemMetrics(SM_CYMENU);
        // Moves the window up and left so that its client area starts at the screen's corner. With
        // 4-pixel borders, a 19-pixel caption and a 19-pixel menu on an 800 x 600 screen, it goes
        // to (-4, -42) and measures 808 x 650.
        if (SetWindowPos(nullptr, -frameX, -(caption + frameY + menu), ::GetSystemMetrics(SM_CXSCREEN) + 2 * frameX,
                         ::GetSystemMetrics(SM_CYSCREEN) + 3 * frameY + caption + menu, SWP_NOZORDER))
            fullScreen_ = 1;
        return;
    }
    if (g_wasMaximized != 0) {
        // Entering changed this field to normal, so the maximized state is put back before the
        // placement is applied.
        g_savedPlacement.showCmd = SW_SHOWMAXIMIZED;
        ::SetWindowPlacement(m_hWnd, &g_savedPlacement);
    } else {
        MoveWindow(&savedWindowRect_);
    }
    fullScreen_ = 0;
}

// In full screen it reports the placement from before, so the oversized rectangle is not the one
// kept. The show command is rebuilt from g_wasMaximized.
BOOL CVellunaFrame::GetPlacementToKeep(WINDOWPLACEMENT* placement)
{
    if (fullScreen_ == 0)
        return CMainFrame::GetPlacementToKeep(placement);
    *placement = g_savedPlacement;
    placement->showCmd = g_wasMaximized != 0 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    return TRUE;
}

void CVellunaFrame::OnUpdateFullScreen(CCmdUI* cmdUI) { cmdUI->SetCheck(fullScreen_ != 0 ? 1 : 0); }

// Empty because the command has no action; its update method keeps the item grey and unchecked.
void CVellunaFrame::OnDisabledCommand() {}

void CVellunaFrame::OnUpdateDisabledCommand(CCmdUI* cmdUI)
{
    cmdUI->SetCheck(0);
    cmdUI->Enable(FALSE);
}

void CVellunaFrame::OnToggleBar4321()
{
    // A bar that does not exist makes the command do nothing, and the update method then shows the
    // item unchecked.
    CControlBar* bar = GetControlBar(kToggledBarId);
    if (bar != nullptr)
        ShowControlBar(bar, bar->IsWindowVisible() ? FALSE : TRUE, FALSE);
}

void CVellunaFrame::OnUpdateToggleBar4321(CCmdUI* cmdUI)
{
    CControlBar* bar = GetControlBar(kToggledBarId);
    cmdUI->SetCheck(bar != nullptr && bar->IsWindowVisible() ? 1 : 0);
}

void CVellunaFrame::OnProductValueA()
{
    // Any nonzero value goes to 0, and 0 goes to 1.
    if (ImagingAppServices* services = GetAppServices())
        services->SetProductValueA(services->GetProductValueA() == 0 ? 1 : 0);
}

void CVellunaFrame::OnUpdateProductValueA(CCmdUI* cmdUI)
{
    ImagingAppServices* services = GetAppServices();
    cmdUI->SetCheck(services != nullptr && services->GetProductValueA() != 0 ? 1 : 0);
}

// The B commands share one value, so they exclude each other. With value 2, this command sets 1
// and the check moves here from the B2 item; choosing it again sets 0 and neither is checked.
void CVellunaFrame::OnProductValueB1()
{
    if (ImagingAppServices* services = GetAppServices())
        services->SetProductValueB(services->GetProductValueB() == 1 ? 0 : 1);
}

void CVellunaFrame::OnUpdateProductValueB1(CCmdUI* cmdUI)
{
    ImagingAppServices* services = GetAppServices();
    cmdUI->SetCheck(services != nullptr && services->GetProductValueB() == 1 ? 1 : 0);
}

void CVellunaFrame::OnProductValueB2()
{
    // Mirror of OnProductValueB1: 2 goes to 0, and 0 or 1 goes to 2.
    if (ImagingAppServices* services = GetAppServices())
        services->SetProductValueB(services->GetProductValueB() == 2 ? 0 : 2);
}

void CVellunaFrame::OnUpdateProductValueB2(CCmdUI* cmdUI)
{
    ImagingAppServices* services = GetAppServices();
    cmdUI->SetCheck(services != nullptr && services->GetProductValueB() == 2 ? 1 : 0);
}

void CVellunaFrame::OnPaperTexture() { RunPaperTextureDialog(); }

void CVellunaFrame::OnUpdatePaperTexture(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CVellunaFrame::OnWandTolerance()
{
    RunToolTypeOptionsDialog(kToolTypeWand);
    // The side panel's tolerance slider shows the values just set.
    auto* page = sidePanel_ != nullptr ? dynamic_cast<EnhancePageController*>(sidePanel_->CurrentPage()) : nullptr;
    // The panel, a page of this class, its host or the option page may each be absent. A null is
    // carried down the chain and the refresh is skipped. The dialog's result is not looked at, so
    // a refresh happens however it was closed.
    ToolHostView* host = page != nullptr ? page->Host() : nullptr;
    if (ToolOptionPage* options = host != nullptr ? host->OptionPage() : nullptr)
        options->FirstSlider().RefreshFromOwner();
}

void CVellunaFrame::OnUpdateWandTolerance(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CVellunaFrame::OnTextFont()
{
    ImageWindowRecord* window = GetActiveImageWindow();
    // The same conditions as in OnUpdateTextFont, tested again so that a command arriving without
    // an update beforehand has no effect.
    if (window == nullptr || window->image == nullptr || textlayer::IsTextEditOpen(window) != 0)
        return;
    textlayer::ChooseTextFont(window, 1);
}

// Not while text is being typed in place: the box has the font of its own.
void CVellunaFrame::OnUpdateTextFont(CCmdUI* cmdUI)
{
    ImageWindowRecord* window = GetActiveImageWindow();
    cmdUI->Enable(window != nullptr && window->image != nullptr && textlayer::IsTextEditOpen(window) == 0 ? TRUE
                                                                                                          : FALSE);
}

void CVellunaFrame::GetMessageString(UINT id, CString& text) const
{
    // Commands whose own string is data: the Photo CD sizes (the sound
    // folder and two sound names), Edit... (a sound name), Edit Turn and
    // Flip... (the album extension) and Edit Special Effects... (the
    // template extension).
    struct PromptElsewhere {
        UINT command;
        UINT prompt;
    };
    // A table rather than a fixed offset, because the last two are crossed: the first four pairs
    // differ by 12894, but 32878 goes to 19985 and 32879 to 19984.
    static constexpr PromptElsewhere kMoved[] = {
        {32874, 19980}, {32875, 19981}, {32876, 19982}, {32877, 19983}, {32878, 19985}, {32879, 19984},
    };
    for (const PromptElsewhere& moved : kMoved)
        if (moved.command == id) {
            // The base class still does the loading, only with the other string's number.
            CMainFrame::GetMessageString(moved.prompt, text);
            return;
        }
    CMainFrame::GetMessageString(id, text);
}

// The map is built on the first call, on top of the base class's map, and kept, so the returned
// address stays valid. Commands with an Alt twin share the same handlers, so both items behave and
// look alike.
const CommandMap* CVellunaFrame::GetCommandMap() const
{
    static const CommandMap map =
        CommandMapBuilder<CVellunaFrame>(CMainFrame::GetCommandMap())
            .OnCommand(kFullScreenCommand, &CVellunaFrame::OnFullScreen)
            .OnUpdate(kFullScreenCommand, &CVellunaFrame::OnUpdateFullScreen)
            .OnCommand(kDisabledFrameCommand, &CVellunaFrame::OnDisabledCommand)
            .OnUpdate(kDisabledFrameCommand, &CVellunaFrame::OnUpdateDisabledCommand)
            .OnCommand(kToggleBar4321Command, &CVellunaFrame::OnToggleBar4321)
            .OnUpdate(kToggleBar4321Command, &CVellunaFrame::OnUpdateToggleBar4321)
            .OnCommand(kProductValueACommand, &CVellunaFrame::OnProductValueA)
            .OnUpdate(kProductValueACommand, &CVellunaFrame::OnUpdateProductValueA)
            .OnCommand(kProductValueAAltCommand, &CVellunaFrame::OnProductValueA)
            .OnUpdate(kProductValueAAltCommand, &CVellunaFrame::OnUpdateProductValueA)
            .OnCommand(kProductValueB1Command, &CVellunaFrame::OnProductValueB1)
            .OnUpdate(kProductValueB1Command, &CVellunaFrame::OnUpdateProductValueB1)
            .OnCommand(kProductValueB1AltCommand, &CVellunaFrame::OnProductValueB1)
            .OnUpdate(kProductValueB1AltCommand, &CVellunaFrame::OnUpdateProductValueB1)
            .OnCommand(kProductValueB2Command, &CVellunaFrame::OnProductValueB2)
            .OnUpdate(kProductValueB2Command, &CVellunaFrame::OnUpdateProductValueB2)
            .OnCommand(kProductValueB2AltCommand, &CVellunaFrame::OnProductValueB2)
            .OnUpdate(kProductValueB2AltCommand, &CVellunaFrame::OnUpdateProductValueB2)
            .OnCommand(kCommandPaperTexture, &CVellunaFrame::OnPaperTexture)
            .OnUpdate(kCommandPaperTexture, &CVellunaFrame::OnUpdatePaperTexture)
            .OnCommand(kCommandPaperTextureAlt, &CVellunaFrame::OnPaperTexture)
            .OnUpdate(kCommandPaperTextureAlt, &CVellunaFrame::OnUpdatePaperTexture)
            .OnCommand(kCommandWandTolerance, &CVellunaFrame::OnWandTolerance)
            .OnUpdate(kCommandWandTolerance, &CVellunaFrame::OnUpdateWandTolerance)
            .OnCommand(kCommandTextFont, &CVellunaFrame::OnTextFont)
            .OnUpdate(kCommandTextFont, &CVellunaFrame::OnUpdateTextFont)
            .Build();
    return &map;
}

// ---- MdiClientEdgeScope ---------------------------------------------------------------

void KeepMovingFrameInsideClient(CMDIChildWnd* child, RECT* moving)
{
    // The moving rectangle is adjusted in place, and left untouched if the child has no MDI frame
    // or client window.
    CMDIFrameWnd* main = child != nullptr ? child->GetMDIFrame() : nullptr;
    if (moving == nullptr || main == nullptr || main->m_hWndMDIClient == nullptr)
        return;
    RECT client{};
    ::GetClientRect(main->m_hWndMDIClient, &client);
    ::MapWindowPoints(main->m_hWndMDIClient, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // Both rectangles are now in screen coordinates. With the client's right edge at 1000, a frame
    // from 700 to 1040 has an excess of 40 and becomes 660 to 1000, its width unchanged. The other
    // three edges are not limited.
    if (moving->right > client.right) {
        const LONG excess = moving->right - client.right;
        moving->left -= excess;
        moving->right -= excess;
    }
}

// Gives the MDI client a sunken edge for the life of the object. client_ stays null when nothing
// was changed, which tells the destructor to do nothing.
MdiClientEdgeScope::MdiClientEdgeScope(CMDIChildWnd* child)
{
    if (!UseNewShellLook() || child == nullptr)
        return;
    CMDIFrameWnd* frame = child->GetMDIFrame();
    if (frame == nullptr || frame->m_hWndMDIClient == nullptr)
        return;
    client_ = frame->m_hWndMDIClient;
    // The whole style word is kept, so the destructor can put it back exactly, including an edge
    // that was there before.
    savedExStyle_ = ::GetWindowLong(client_, GWL_EXSTYLE);
    ::SetWindowLong(client_, GWL_EXSTYLE, savedExStyle_ | WS_EX_CLIENTEDGE);
}

MdiClientEdgeScope::~MdiClientEdgeScope()
{
    if (client_ == nullptr)
        return;
    // The client window may have been destroyed while the scope was open.
    if (::IsWindow(client_))
        ::SetWindowLong(client_, GWL_EXSTYLE, savedExStyle_);
    auto* main = DynamicDowncast<CMDIFrameWnd>(AfxGetMainWnd());
    if (main == nullptr || main->m_hWndMDIClient == nullptr)
        return;
    HWND mainClient = main->m_hWndMDIClient;
    // Read only after the restoring above, since the main window's client may be the same window.
    // An edge still present is then removed, even if the saved style had it.
    const LONG exStyle = ::GetWindowLong(mainClient, GWL_EXSTYLE);
    // Without an edge there is nothing to redraw. Otherwise SWP_FRAMECHANGED is needed below,
    // because Windows does not apply a changed border style until the frame is recalculated.
    if ((exStyle & WS_EX_CLIENTEDGE) == 0)
        return;
    ::SetWindowLong(mainClient, GWL_EXSTYLE, exStyle & ~static_cast<LONG>(WS_EX_CLIENTEDGE));
    ::RedrawWindow(main->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    ::SetWindowPos(mainClient, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                       SWP_NOCOPYBITS);
}
