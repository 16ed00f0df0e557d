// The product's side panel: a dialog bar on template 550 that the main frame
// docks at its right edge. It is as wide as its art (bitmap 551) whatever
// the frame does, paints that art at its top over the frame's backdrop, and
// lays out four page tabs and the title plate on its first paint. Each tab
// shows one page; a page is made the first time its tab is chosen and kept
// until the panel goes. The main frame makes the panel, keeps it and deletes
// it.
//
//   auto* panel = new CVellunaRemoteControl;
//   if (!panel->Create(frame, kSidePanelTemplate,
//                      CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS, kSidePanelId))
//       delete panel;
#pragma once

#include <cstdint>

#include "panel/PanelButtons.h"
#include "platform/framework/DialogBar.h"

class RemotePanelPage;

// The panel's dialog template and its control-bar id.
constexpr UINT kSidePanelTemplate = 550;
constexpr UINT kSidePanelId = 550;
// The panel's art: 551 for palette screens (its size is the panel's), 581
// for screens of 16 bits and more.
constexpr UINT kPanelArtBitmap = 551;
constexpr UINT kPanelDeepArtBitmap = 581;
// The page tabs (dialog items of the template) and their places in the bar.
constexpr int kAcquireTab = 1651;
constexpr int kEnhanceTab = 1636;
constexpr int kShareTab = 1637;
constexpr int kWebLinksTab = 1638;
constexpr int kPanelTabIds[4] = {kAcquireTab, kEnhanceTab, kShareTab, kWebLinksTab};
constexpr POINT kPanelTabPlaces[4] = {{15, 35}, {49, 19}, {85, 10}, {123, 7}};
// The list box the pages share and the title plate, dialog items of the template.
constexpr UINT kSharedListItem = 1652;
constexpr UINT kTitlePlateItem = 1653;
constexpr RECT kTitlePlateRect = {48, 49, 48 + 103, 49 + 27};
// The width of the pages' controls: the panel's width when its art is missing.
constexpr int16_t kPanelPagesWidth = 162;

class CVellunaRemoteControl : public CDialogBar, public PanelTabOwner {
    VL_RUNTIME_CLASS(CVellunaRemoteControl, CDialogBar)
public:
    // Reads the panel's width from bitmap 551 of the resource library.
    CVellunaRemoteControl();
    // Deletes the pages (acquire, enhance, share, web links), then the
    // plate and the tabs go with the object.
    ~CVellunaRemoteControl() override;

    // Shows the page of a tab: hides the current one, makes the new one on
    // its first choice and activates it. The id of the page shown does
    // nothing; an unknown id leaves no page shown.
    void SelectPage(int tabId) override;
    // Hides the current page and activates it again with the tab states
    // redrawn (a tab released outside itself).
    void ReselectCurrentPage() override;
    // The title of the tab under the pointer on the plate.
    void ShowTabTitle(CRemoteStateButton* tab) override;
    // The title of the page shown back on the plate.
    void RestoreTabTitle() override;

    // The size of bitmap 551; 0 (and `size` unchanged) when it cannot be loaded.
    static BOOL GetPanelBitmapSize(SIZE* size);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    // Only the panel's items that have an update handler are touched: the
    // four tabs follow the application, the pages' buttons keep the states
    // their pages give them.
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int16_t PanelWidth() const { return panelWidth_; }
    int32_t CurrentPageId() const { return currentPageId_; }
    RemotePanelPage* CurrentPage() const { return currentPage_; }
    // The page of a tab id, or null before its first choice.
    RemotePanelPage* PageOf(int tabId) const;
    bool FirstPaintPending() const { return (flags_ & kFirstPaintPending) != 0; }
    CRemoteStateButton& Tab(int index) { return tabs_[index]; }
    CControlStateText& TitlePlate() { return titlePlate_; }

protected:
    // Makes the page of a tab id with this bar as its owner: the fix tab
    // gets the enhance and tools page; a tab whose page is not built yet
    // gets an empty page.
    virtual RemotePanelPage* CreatePage(int tabId);
    // The art (581, or 551 through the engine palette on palette screens)
    // over the client area; on the first paint the tabs and the plate are
    // laid out before and the acquire page shown after.
    virtual void DoPaint(CDC* dc);
    void OnPaint() override;
    // The art at the top once painted, the frame's backdrop below it (the
    // whole area before the first paint).
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    void LayOutPanelControls();
    void ExcludeOpaqueControls(HDC dc);
    void SetTabStates(int tabId);
    RemotePanelPage** PageSlot(int tabId);

    static constexpr uint16_t kFirstPaintPending = 0x0001;

    CRemoteStateButton tabs_[4];
    CControlStateText titlePlate_;
    RemotePanelPage* currentPage_ = nullptr;
    RemotePanelPage* acquirePage_ = nullptr;
    RemotePanelPage* enhancePage_ = nullptr;
    RemotePanelPage* sharePage_ = nullptr;
    RemotePanelPage* webLinksPage_ = nullptr;
    int32_t currentPageId_ = 0;
    uint16_t flags_ = kFirstPaintPending;
    int16_t panelWidth_ = kPanelPagesWidth;
    bool hasArt_ = false;
};

// Copies bitmap `id` of the resource library into `dc` at (x, y) in its own
// size; nothing when it cannot be loaded or selected.
void DrawBitmapResource(HDC dc, UINT id, int x, int y);

// Brackets the creation of the panel's controls (and every page switch of
// the panel): on systems before version 4 the framework's three-dimensional
// control support would subclass those controls and is kept out of the way
// meanwhile. The window system here answers version 4 and its controls draw
// their own edges, so the scope has nothing to suspend.
class Ctl3dSuspendScope {
public:
    Ctl3dSuspendScope();
    ~Ctl3dSuspendScope();
    Ctl3dSuspendScope(const Ctl3dSuspendScope&) = delete;
    Ctl3dSuspendScope& operator=(const Ctl3dSuspendScope&) = delete;
};
