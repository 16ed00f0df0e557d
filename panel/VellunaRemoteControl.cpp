/*
 * Runs a fixed-width side bar that shows one of four pages at a time. The constructor measures the
 * art, and that width is then forced on every layout, client-area and position request. The first
 * paint attaches and places the tabs and plate, draws the art and selects the acquire page; later
 * paints only draw. Page switches go through SelectPage, which fills one slot per tab on demand.
 * The slots own the pages, while currentPage_ merely points at one of them.
 */
#include "panel/VellunaRemoteControl.h"

#include <algorithm>

#include "imaging/display/ScreenPalettes.h"
#include "panel/AcquirePage.h"
#include "panel/EnhancePageController.h"
#include "panel/WebLinksPage.h"
#include "panel/PanelShellCalls.h"
#include "panel/RemotePanelPage.h"
#include "panel/SharePage.h"
#include "platform/framework/BitmapButton.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"

namespace {

// A null handle and a failed GetObject both give 0 by 0, which CopyArt takes as having nothing to
// draw.
SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

bool DeepScreen(HDC dc) { return GetDeviceCaps(dc, BITSPIXEL) > 15; }

// The panel's art for this screen as a device bitmap: 581 as it is on deep
// screens, 551 through the engine palette on palette screens. The caller
// deletes it.
HBITMAP LoadPanelArt(HDC dc)
{
    if (DeepScreen(dc))
        return AfxLoadResourceBitmap(MAKEINTRESOURCE(kPanelDeepArtBitmap));
    return CreateBitmapFromResource(dc, MAKEINTRESOURCE(kPanelArtBitmap));
}

// Copies the art from its origin into `area`, no further than the art
// reaches; answers the art's height (0 without art).
int CopyArt(HDC dc, HBITMAP art, const RECT& area)
{
    const SIZE size = BitmapSize(art);
    if (size.cx <= 0 || size.cy <= 0)
        return 0;
    // With an area 162 by 600 and art 162 by 400, the copy ends at 400; art taller than the area
    // is cut at its bottom edge.
    RECT covered = area;
    covered.right = std::min<LONG>(covered.right, covered.left + size.cx);
    covered.bottom = std::min<LONG>(covered.bottom, covered.top + size.cy);
    CopyPanelBitmap(dc, art, covered);
    // This is the art's full height even when the copy was cut, so OnEraseBkgnd has to clamp it.
    return size.cy;
}

} // namespace

void CVellunaRemoteControl::ExcludeOpaqueControls(HDC dc)
{
    // The tabs and the title plate cover their places with art of their
    // own: the panel's art never goes over them, whichever of the windows
    // is painted first.
    auto exclude = [&](CWnd& control) {
        // A tab or plate without a window, as before the first layout, or a hidden one, keeps its
        // place open to the art.
        if (control.m_hWnd == nullptr || !control.IsWindowVisible())
            return;
        RECT placed{};
        control.GetWindowRect(&placed);
        // GetWindowRect answers in screen coordinates, while the clip region needs the bar's
        // client coordinates.
        ScreenToClient(&placed);
        ExcludeClipRect(dc, placed.left, placed.top, placed.right, placed.bottom);
    };
    for (CRemoteStateButton& tab : tabs_)
        exclude(tab);
    exclude(titlePlate_);
}

CVellunaRemoteControl::CVellunaRemoteControl()
{
    for (CRemoteStateButton& tab : tabs_)
        tab.SetOwner(this);
    SIZE size{0, 0};
    // Without its art the panel is as wide as its pages and shows the
    // frame's backdrop only.
    if (GetPanelBitmapSize(&size) && size.cx > 0 && size.cx <= 0x7FFF) {
        // The width is kept in 16 bits, hence the upper bound of 0x7FFF above; wider art leaves
        // the default width and hasArt_ false.
        panelWidth_ = static_cast<int16_t>(size.cx);
        hasArt_ = true;
    }
    m_sizeDefault.cx = panelWidth_;
}

CVellunaRemoteControl::~CVellunaRemoteControl()
{
    // Cleared first because it points at one of the pages deleted below. Each slot is nulled after
    // its delete, so PageOf never returns a page already gone.
    currentPage_ = nullptr;
    for (RemotePanelPage** page : {&acquirePage_, &enhancePage_, &sharePage_, &webLinksPage_}) {
        delete *page;
        *page = nullptr;
    }
}

BOOL CVellunaRemoteControl::GetPanelBitmapSize(SIZE* size)
{
    HBITMAP art = AfxLoadResourceBitmap(MAKEINTRESOURCE(kPanelArtBitmap));
    if (art == nullptr)
        return FALSE;
    // Only the size is wanted, so the bitmap is released before returning.
    const SIZE measured = BitmapSize(art);
    DeleteObject(art);
    if (size != nullptr)
        *size = measured;
    return TRUE;
}

CSize CVellunaRemoteControl::CalcFixedLayout(BOOL stretch, BOOL horz)
{
    CSize size(panelWidth_, m_sizeDefault.cy);
    // A bar stretched vertically asks for the largest 16-bit height and leaves the frame to limit
    // it to the space there is.
    if (stretch && !horz)
        size.cy = 32767;
    return size;
}

void CVellunaRemoteControl::OnUpdateCmdUI(CFrameWnd* target, BOOL)
{
    // The frame's own flag is dropped: passing it on could disable buttons that have no command
    // handler.
    CDialogBar::OnUpdateCmdUI(target, FALSE);
}

LRESULT CVellunaRemoteControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCALCSIZE:
        // The client area is the panel's width at the window's right edge;
        // no frame is taken off.
        m_sizeDefault.cx = panelWidth_;
        // A nonzero wParam means lParam holds three rectangles, otherwise just one. With a right
        // edge of 800 and a width of 162, the left becomes 638.
        if (wParam != 0) {
            auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
            for (RECT& rect : params->rgrc)
                rect.left = rect.right - panelWidth_;
        } else if (auto* rect = reinterpret_cast<RECT*>(lParam)) {
            rect->left = rect->right - panelWidth_;
        }
        return 0;
    case WM_WINDOWPOSCHANGING:
        // Overwritten before the base class sees it, so a resize asked for by the frame can change
        // the height but not the width.
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(lParam))
            pos->cx = panelWidth_;
        break;
    default: break;
    }
    return CDialogBar::WindowProc(msg, wParam, lParam);
}

RemotePanelPage* CVellunaRemoteControl::CreatePage(int tabId)
{
    if (tabId == kEnhanceTab)
        return new EnhancePageController(this);
    if (tabId == kWebLinksTab)
        return new WebLinksPage(this);
    if (tabId == kAcquireTab)
        return new AcquirePage(this);
    if (tabId == kShareTab)
        return new SharePage(this);
    return new RemotePanelPage(this);
}

// Returns the slot's address rather than the page, so that SelectPage can store a new page in it;
// null marks an id that has no page.
RemotePanelPage** CVellunaRemoteControl::PageSlot(int tabId)
{
    switch (tabId) {
    case kAcquireTab: return &acquirePage_;
    case kEnhanceTab: return &enhancePage_;
    case kShareTab: return &sharePage_;
    case kWebLinksTab: return &webLinksPage_;
    default: return nullptr;
    }
}

RemotePanelPage* CVellunaRemoteControl::PageOf(int tabId) const
{
    switch (tabId) {
    case kAcquireTab: return acquirePage_;
    case kEnhanceTab: return enhancePage_;
    case kShareTab: return sharePage_;
    case kWebLinksTab: return webLinksPage_;
    default: return nullptr;
    }
}

void CVellunaRemoteControl::SetTabStates(int tabId)
{
    // An id that is no tab's leaves all four up.
    for (int i = 0; i < 4; ++i)
        if (tabs_[i].m_hWnd != nullptr)
            tabs_[i].SetState(kPanelTabIds[i] == tabId ? ButtonState::Selected : ButtonState::Up);
}

void CVellunaRemoteControl::SelectPage(int tabId)
{
    if (tabId == currentPageId_)
        return;
    Ctl3dSuspendScope plainControls;
    SetTabStates(tabId);
    if (titlePlate_.m_hWnd != nullptr)
        titlePlate_.SetPageTitle(tabId, 0);
    if (currentPage_ != nullptr) {
        currentPage_->Show(0);
        currentPage_ = nullptr;
    }
    // Recorded before the page is made and activated, so a nested call for the same id returns at
    // once. An unknown id is recorded too, with currentPage_ left null.
    currentPageId_ = tabId;
    if (RemotePanelPage** slot = PageSlot(tabId)) {
        if (*slot == nullptr)
            *slot = CreatePage(tabId);
        currentPage_ = *slot;
    }
    if (currentPage_ != nullptr)
        currentPage_->Activate();
}

void CVellunaRemoteControl::ReselectCurrentPage()
{
    const int32_t id = currentPageId_;
    // SelectPage ignores the id already shown; -1 is no tab's id, so the call below runs in full.
    currentPageId_ = -1;
    SelectPage(id);
}

void CVellunaRemoteControl::ShowTabTitle(CRemoteStateButton* tab)
{
    if (tab != nullptr && titlePlate_.m_hWnd != nullptr)
        titlePlate_.SetPageTitle(tab->GetDlgCtrlID(), 1);
}

void CVellunaRemoteControl::RestoreTabTitle()
{
    if (titlePlate_.m_hWnd != nullptr)
        titlePlate_.SetPageTitle(currentPageId_, 0);
}

void CVellunaRemoteControl::LayOutPanelControls()
{
    for (int i = 0; i < 4; ++i) {
        CRemoteStateButton& tab = tabs_[i];
        // Tabs that already have a window are not loaded again, only put back in place.
        if (tab.m_hWnd == nullptr)
            tab.AutoLoad(static_cast<UINT>(kPanelTabIds[i]), this);
        if (tab.m_hWnd != nullptr)
            tab.SetWindowPos(nullptr, kPanelTabPlaces[i].x, kPanelTabPlaces[i].y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (titlePlate_.m_hWnd == nullptr && titlePlate_.SubclassDlgItem(kTitlePlateItem, this))
        titlePlate_.SetWindowPos(nullptr, kTitlePlateRect.left, kTitlePlateRect.top,
                                 kTitlePlateRect.right - kTitlePlateRect.left,
                                 kTitlePlateRect.bottom - kTitlePlateRect.top,
                                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // As wide as the art, the right edge where it was.
    CWnd* parent = GetParent();
    if (parent == nullptr)
        return;
    CRect placed;
    GetWindowRect(&placed);
    // A right edge at 1000 and a width of 162 put the left at 838. The rectangle is then converted
    // because MoveWindow takes a child's place in its parent's client coordinates.
    placed.left = placed.right - panelWidth_;
    parent->ScreenToClient(&placed);
    MoveWindow(&placed, TRUE);
}

void CVellunaRemoteControl::OnPaint()
{
    CPaintDC dc(this);
    DoPaint(&dc);
}

void CVellunaRemoteControl::DoPaint(CDC* dc)
{
    // The flag stays set through the layout and drawing below, so an erase arriving meanwhile
    // paints the backdrop alone.
    const bool first = FirstPaintPending();
    if (first)
        LayOutPanelControls();
    HDC target = dc->GetSafeHdc();
    if (hasArt_ && target != nullptr) {
        ExcludeOpaqueControls(target);
        RECT client{};
        GetClientRect(&client);
        if (DeepScreen(target)) {
            HBITMAP art = AfxLoadResourceBitmap(MAKEINTRESOURCE(kPanelDeepArtBitmap));
            CopyArt(target, art, client);
            if (art != nullptr)
                DeleteObject(art);
        } else {
            // Through the engine palette, in the art's own size.
            SelectEnginePalette(target);
            HBITMAP art = CreateBitmapFromResource(target, MAKEINTRESOURCE(kPanelArtBitmap));
            HDC memory = art != nullptr ? CreateCompatibleDC(target) : nullptr;
            if (memory != nullptr) {
                // Both contexts use the same palette, so the copy keeps the art's colour indexes
                // meaningful.
                SelectEnginePalette(memory);
                const SIZE size = BitmapSize(art);
                HGDIOBJ old = SelectObject(memory, art);
                if (old != nullptr) {
                    BitBlt(target, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
                    // A bitmap still selected into a context cannot be deleted, so the old one
                    // goes back first.
                    SelectObject(memory, old);
                }
                DeleteDC(memory);
            }
            if (art != nullptr)
                DeleteObject(art);
        }
    }
    if (first) {
        // The pending flag is cleared before the page is selected, so a paint caused by the page
        // does not lay out again. The -1 makes SelectPage run whatever id was held.
        currentPageId_ = -1;
        flags_ &= static_cast<uint16_t>(~kFirstPaintPending);
        SelectPage(kAcquireTab);
    }
}

BOOL CVellunaRemoteControl::OnEraseBkgnd(CDC* dc)
{
    HDC target = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    if (target == nullptr)
        return FALSE;
    RECT area{};
    GetClientRect(&area);
    ExcludeOpaqueControls(target);
    if (!FirstPaintPending() && hasArt_) {
        HBITMAP art = LoadPanelArt(target);
        const int height = CopyArt(target, art, area);
        if (art != nullptr)
            DeleteObject(art);
        // For a client 600 high, art of 400 leaves the backdrop 400 to 600; art of 700 is clamped
        // to 600, leaving nothing more to paint.
        area.top = std::min<LONG>(area.bottom, area.top + height);
    }
    if (area.top >= area.bottom)
        return TRUE;
    return PaintPanelBackdrop(m_hWnd, target, &area) != 0;
}

void DrawBitmapResource(HDC dc, UINT id, int x, int y)
{
    HBITMAP bitmap = AfxLoadResourceBitmap(MAKEINTRESOURCE(id));
    if (bitmap == nullptr)
        return;
    const SIZE size = BitmapSize(bitmap);
    CopyPanelBitmap(dc, bitmap, RECT{x, y, x + size.cx, y + size.cy});
    DeleteObject(bitmap);
}

// The window system answers version 4, where the scope has nothing to do.
Ctl3dSuspendScope::Ctl3dSuspendScope() = default;
Ctl3dSuspendScope::~Ctl3dSuspendScope() = default;
