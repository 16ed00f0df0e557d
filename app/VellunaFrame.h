// The product's main window. Instead of a tool bar the side panel docks at
// its right edge; its status bar has three panes and starts hidden; the
// document windows sit on a tiled backdrop in an MDI client without the
// sunken edge; it keeps the side panel whole (a least size), fills the
// screen on request and switches three product values of the services.
//
// The painting operations the document frames share live here too: the
// backdrop tiles and the dark fill.
#pragma once

#include <cstdint>
#include <vector>

#include "app/MainFrame.h"
#include "platform/framework/Dc.h"
#include "resources/CommandIds.h"

class CVellunaRemoteControl;
class CVellunaStatusBar;

// The control bar that command 33106 shows and hides.
constexpr UINT kToggledBarId = 4321;

// The MDI client's id and the id of the first document window in it.
constexpr UINT kMdiClientId = 0xE900;
constexpr UINT kFirstMdiChildId = 0xFF00;

// Resources of the frame.
constexpr UINT kBackdropTileBitmap = 582;        // 16 bits per pixel and more
constexpr UINT kBackdropPaletteTileBitmap = 558; // palette screens, through the engine palette
constexpr UINT kSidePanelBitmap = 551;           // its height sets the least window height
constexpr int kLeastFrameClientWidth = 640;

class CVellunaFrame : public CMainFrame {
    VL_RUNTIME_CLASS(CVellunaFrame, CMainFrame)
public:
    CVellunaFrame();
    // Deletes a backdrop made through the palette, and the side panel when
    // it is still there.
    ~CVellunaFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL CreateClient(CREATESTRUCT* cs, CMenu* windowMenu) override;

    // The status texts go to the three-pane status bar.
    void ShowModifierIndicator(int flags) override;
    void ShowStatusIcon(int index) override;
    void ShowToolStatus(int number) override;
    void ShowStatusText(LPCSTR text) override;
    HWND GetSidePanelWindow() override;
    // A few commands share their number with strings the program reads for
    // other things (sound names, a template extension); their prompts are
    // kept under other numbers.
    void GetMessageString(UINT id, CString& text) const override;
    // Makes the side panel in place of a tool bar; a panel that cannot be
    // made leaves the frame without one. Always 1.
    int CreateToolBar() override;
    // The three-pane bar, hidden at 0 x 0.
    int CreateStatusBar() override;
    virtual void SpareFrameHook();

    CVellunaStatusBar* GetVellunaStatusBar() const;
    CVellunaRemoteControl* GetSidePanel() const { return sidePanel_; }
    // While set (the side panel shows a cursor of its own) the frame leaves
    // the cursor alone.
    void SetKeepCursor(bool keep);
    bool MdiClientSubclassed() const { return (frameFlags_ & kClientSubclassed) != 0; }
    SIZE BackdropSize() const { return SIZE{backdropWidth_, backdropHeight_}; }

    const CommandMap* GetCommandMap() const override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnPaletteChanged(CWnd* changedBy) override;
    void OnDestroy() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

    // While the frame fills the screen, the placement it had before, so
    // that the next start does not open with the caption and the menu
    // above the screen's top.
    BOOL GetPlacementToKeep(WINDOWPLACEMENT* placement) override;

    void OnFullScreen();
    void OnUpdateFullScreen(CCmdUI* cmdUI);
    void OnDisabledCommand();
    void OnUpdateDisabledCommand(CCmdUI* cmdUI);
    void OnToggleBar4321();
    void OnUpdateToggleBar4321(CCmdUI* cmdUI);
    void OnProductValueA();
    // The paper texture dialog (33123 and the side panel's 1187).
    void OnPaperTexture();
    void OnUpdatePaperTexture(CCmdUI* cmdUI);
    void OnWandTolerance();
    void OnUpdateWandTolerance(CCmdUI* cmdUI);
    void OnTextFont();
    void OnUpdateTextFont(CCmdUI* cmdUI);
    void OnUpdateProductValueA(CCmdUI* cmdUI);
    void OnProductValueB1();
    void OnUpdateProductValueB1(CCmdUI* cmdUI);
    void OnProductValueB2();
    void OnUpdateProductValueB2(CCmdUI* cmdUI);

private:
    friend HBITMAP GetFrameBackdropBitmap(CVellunaFrame* frame, HDC dc);
    static LRESULT BackdropClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void DeleteSidePanel();

    static constexpr uint16_t kClientSubclassed = 0x0001;
    static constexpr uint16_t kKeepCursor = 0x0002;

    int32_t sidePanelId_ = 0;
    CVellunaRemoteControl* sidePanel_ = nullptr;
    HWND sidePanelWindow_ = nullptr;
    HBITMAP backdropBitmap_ = nullptr;
    // Holds the backdrop when it was loaded as it is (16 bits and more).
    CBitmap backdropObject_;
    LONG backdropWidth_ = 0;
    LONG backdropHeight_ = 0;
    uint16_t frameFlags_ = 0;
    WNDPROC clientProc_ = nullptr;
};

// ---- Painting the document frames share -------------------------------------

// The main frame's backdrop tile, made on first use: on screens below 16
// bits bitmap 558 through the engine palette (made again when realising the
// palette changed entries), else bitmap 582. `dc` may be null (the screen's
// is used). Null when it cannot be had.
HBITMAP GetFrameBackdropBitmap(CVellunaFrame* frame, HDC dc);

// Where the tiles of a `tile`-sized backdrop go in a client area `client`
// wide and high, aligned to its right edge, as far as they meet `clip`:
// each rectangle is the copy of a tile (cut on the right at the clip).
std::vector<RECT> BackdropTileRects(SIZE client, SIZE tile, const RECT& clip);

// Tiles the main frame's backdrop over the window's client area on `dc`,
// within `clip` (the whole client area when null). Always 1.
int PaintFrameBackdrop(HWND window, HDC dc, const RECT* clip);

// Fills the rectangle with the dark backdrop colour RGB(34, 42, 55), through
// a one-entry palette so that palette screens show it exactly.
void FillDarkBackground(HDC dc, const RECT& rect);
constexpr COLORREF kDarkBackgroundColor = RGB(34, 42, 55);

// WM_MOVING of the product's document frames: the dragged rectangle never
// passes the right edge of the main window's MDI client.
void KeepMovingFrameInsideClient(CMDIChildWnd* child, RECT* moving);

// Around the default handling of WM_WINDOWPOSCHANGING and WM_MDIACTIVATE in
// the product's document frames: the MDI client has the sunken edge while
// the framework places the child, and loses it again afterwards, so that
// maximised document windows line up with the edge the framework expects.
class MdiClientEdgeScope {
public:
    explicit MdiClientEdgeScope(CMDIChildWnd* child);
    ~MdiClientEdgeScope();
    MdiClientEdgeScope(const MdiClientEdgeScope&) = delete;
    MdiClientEdgeScope& operator=(const MdiClientEdgeScope&) = delete;

private:
    HWND client_ = nullptr;
    LONG savedExStyle_ = 0;
};
