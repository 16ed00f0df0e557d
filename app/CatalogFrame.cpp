/*
 * Runs the catalog window: a strip with buttons, a label and a sort list at the top, and the
 * contact-sheet view below it. OnCreate builds the controls, RecalcLayout places them from left to
 * right, and GetLayoutRect leaves the strip's height out of the area for the view. Clicks reach
 * OnCommand and go through RunButton to the core of the view, which does the work; the sort list
 * calls the core itself, and a window message brings the list in line when the order changes. The
 * core belongs to the view, so it is looked up at each use and may be null.
 */
#include "app/CatalogFrame.h"

#include <algorithm>
#include <string>

#include "app/VellunaFrame.h"
#include "catalog/ContactSheetContent.h"
#include "catalog/ContactSheetFrame.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Mdi.h"
#include "platform/win/Controls.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/DibResources.h"
#include "services/ResourceBitmapSize.h"
#include "services/SystemEnvironment.h"

namespace {

// Below zero means not measured yet. All catalog frames share the value.
int g_stripHeight = -1;

// One control of the strip: its command id, the name of its art and the string id of its tool tip.
// Each id needs a case in VLCatalogFrame::Button, as the loops over these tables use the result
// without a null check.
struct StripButton {
    UINT id;
    const char* art;
    UINT tip;
};
// In the order of the strip.
constexpr StripButton kStripButtons[] = {
    {kCatalogAddButton, "catadd", 21019},     {kCatalogRemoveButton, "catdel", 21020},
    {kCatalogInfoButton, "catinf", 21021},    {kCollectionInfoButton, "colinf", 21022},
    {kCatalogPrintButton, "catprn", 21023},   {kCatalogShowButton, "catshw", 21024},
    {kCatalogFindButton, "catfnd", 21025},
};
constexpr StripButton kFormatButtons[] = {
    {kCatalogBigButton, "catbig", 21026},
    {kCatalogSmallButton, "catsml", 21027},
    {kCatalogListButton, "catlst", 21028},
};
constexpr UINT kSortListTip = 21029;
constexpr int kSortListWidth = 105;

} // namespace

// Turns an order code into its position in the sort list, or -1 when no item has that code.
int CatalogSortItemOfOrder(int32_t order)
{
    for (size_t i = 0; i < kCatalogSortItems.size(); ++i)
        if (kCatalogSortItems[i].order == order)
            return static_cast<int>(i);
    return -1;
}

// Measures the strip's background picture on the first call and keeps the height for the rest of
// the run. The caption height used in its place is kept as well, so a later change of the system
// metrics has no effect.
int CatalogStripHeight()
{
    if (g_stripHeight < 0) {
        SIZE size{};
        HBITMAP strip = LoadBitmapFromLibrary(kCatalogStripBitmap);
        BITMAP info{};
        if (strip != nullptr && ::GetObject(strip, sizeof info, &info) != 0)
            size.cy = info.bmHeight;
        // The bitmap was needed for its size alone; OnEraseBkgnd loads its own copy to draw.
        if (strip != nullptr)
            ::DeleteObject(strip);
        // Without the picture the strip is a caption high.
        g_stripHeight = size.cy > 0 ? static_cast<int>(size.cy) : ::GetSystemMetrics(SM_CYCAPTION);
    }
    return g_stripHeight;
}

// ---- Sort list ---------------------------------------------------------------------------

void VLSortDropDownList::SelectItem(int16_t index)
{
    // Choosing the item already shown does not sort again, and an index outside the table is
    // ignored.
    if (index == SelectedItem() || index < 0 || index >= static_cast<int16_t>(kCatalogSortItems.size()))
        return;
    // Without a view core nothing is sorted, but the list still takes the new item below.
    if (ContactSheetViewCore* core = frame_ != nullptr ? frame_->GetViewCore() : nullptr) {
        // The case goes by the item's order code and not by its position, so the table can be
        // rearranged without touching this switch.
        switch (kCatalogSortItems[index].order) {
        case 1: core->SortByCatalogText(); break;
        case 2: core->SortByName(); break;
        case 3: core->SortByType(); break;
        case 4: core->SortByDate(); break;
        case 5: core->SortBySize(); break;
        default: break;
        }
    }
    CRemoteControlDropDownList::SelectItem(index);
}

// ---- Frame -------------------------------------------------------------------------------

VLCatalogFrame::VLCatalogFrame()
    : sortList_(this), big_("catbig", &formats_), small_("catsml", &formats_), list_("catlst", &formats_)
{
}

VLCatalogFrame::~VLCatalogFrame() = default;

ContactSheetViewCore* VLCatalogFrame::GetViewCore() const
{
    // The cast also turns a missing view or one of another class into null, which leads to the
    // search below.
    auto* view = dynamic_cast<OvContactSheetMFCView*>(GetActiveView());
    // The frame may have no active view, so the first pane is looked for by its id among the
    // descendants.
    if (view == nullptr)
        view = dynamic_cast<OvContactSheetMFCView*>(GetDescendantWindow(static_cast<int>(AFX_IDW_PANE_FIRST), TRUE));
    return view != nullptr ? view->GetCore() : nullptr;
}

// Maps a control id to its member, or null for an id that is not on the strip. OnCommand relies on
// the null to tell strip buttons from other commands.
CFiveStateButton* VLCatalogFrame::Button(UINT id)
{
    switch (id) {
    case kCatalogRemoveButton: return &remove_;
    case kCatalogAddButton: return &add_;
    case kCatalogInfoButton: return &catalogInfo_;
    case kCollectionInfoButton: return &collectionInfo_;
    case kCatalogPrintButton: return &print_;
    case kCatalogShowButton: return &show_;
    case kCatalogFindButton: return &find_;
    case kCatalogBigButton: return &big_;
    case kCatalogSmallButton: return &small_;
    case kCatalogListButton: return &list_;
    case kCatalogSortListId: return &sortList_;
    default: return nullptr;
    }
}

void VLCatalogFrame::FrameIdle(LONG) { IdleContactSheetCore(GetViewCore()); }

void VLCatalogFrame::AdjustViewRect(RECT* rect)
{
    ContactSheetViewCore* core = GetViewCore();
    if (rect == nullptr)
        return;
    // The view fills the area inside the edge.
    const bool newShell = UseNewShellLook() != 0;
    ::InflateRect(rect, -::GetSystemMetrics(newShell ? SM_CXEDGE : SM_CXBORDER),
                  -::GetSystemMetrics(newShell ? SM_CYEDGE : SM_CYBORDER));
    // The rectangle has been shrunk by now, so the caller gets the inner area even when there is
    // no core to lay out.
    if (core == nullptr)
        return;
    // Room for the vertical scroll bar is taken off before the grid is laid out: an inner width of
    // 400 with a 17-pixel bar leaves 383.
    int16_t width = static_cast<int16_t>(rect->right - rect->left - ::GetSystemMetrics(SM_CXVSCROLL));
    int16_t height = static_cast<int16_t>(rect->bottom - rect->top);
    // LayoutGrid gets the addresses of local copies, so anything it writes there does not change
    // the rectangle.
    core->LayoutGrid(&width, &height, 0);
}

void VLCatalogFrame::GetContentBounds(RECT* out)
{
    *out = RECT{0, 0, kCatalogLeastClientWidth, kCatalogLeastClientHeight};
}

void VLCatalogFrame::GetLayoutRect(RECT* out)
{
    GetClientRect(out);
    // The limit keeps the rectangle from turning over in a very low window: a strip of 30 in a
    // client area 20 high gives a top of 20 and an empty area.
    out->top = std::min<LONG>(out->top + CatalogStripHeight(), out->bottom);
}

void VLCatalogFrame::RecalcLayout(BOOL notify)
{
    OvToolbarFrameWnd::RecalcLayout(notify);
    // The layout can be asked for while the frame is still being created, before the controls have
    // windows to move.
    if (!built_)
        return;
    const int strip = CatalogStripHeight();
    int x = 2;
    for (const StripButton& b : kStripButtons) {
        Button(b.id)->MoveWindow(x, 2, kCatalogButtonWidth, strip, TRUE);
        x += kCatalogButtonWidth + 1;
    }
    // The loop has already left 1 pixel after the last button, so 6 more make a gap of 7 between
    // the groups.
    x += 7 - 1;
    for (const StripButton& b : kFormatButtons) {
        Button(b.id)->MoveWindow(x, 2, kCatalogButtonWidth, strip, TRUE);
        x += kCatalogButtonWidth + 1;
    }
    x += 7 - 1;
    RECT label{};
    label_.GetWindowRect(&label);
    // Window rectangles are in screen coordinates, so only their differences are used; the label
    // and the list keep their size and just move.
    const int labelWidth = label.right - label.left;
    // One pixel less than the strip keeps the label off the white line of OnPaint: with a strip of
    // 30 the label covers rows 0 to 28 and the line is in row 29.
    label_.MoveWindow(x, 0, labelWidth, strip - 1, TRUE);
    x += labelWidth;
    RECT sort{};
    sortList_.GetWindowRect(&sort);
    sortList_.MoveWindow(x, 5, sort.right - sort.left, sort.bottom - sort.top, TRUE);
}

void VLCatalogFrame::CheckFormatButton(int32_t format)
{
    // Any format other than small or list checks the big button, so one button of the group is
    // always chosen.
    CCustomCheckButton* chosen = format == kGridFormatSmall ? &small_ : format == kGridFormatList ? &list_ : &big_;
    chosen->SetState(ButtonState::Selected);
    formats_.ReleaseOthers(chosen);
}

// Creates the controls at provisional places along the left edge; RecalcLayout then moves them to
// their real ones. The sort list gets the strip's height less 7 but at least 12, so a strip of 30
// gives 23 and one of 15 gives 12.
void VLCatalogFrame::BuildStrip()
{
    const int strip = CatalogStripHeight();
    // The standard control classes are registered on first need; no dialog
    // may have come up yet.
    vl::platform::RegisterControlClasses();
    // The sort list and its items; the first is chosen.
    sortList_.Create("srtdrp", kCatalogControlStyle, RECT{0, 5, kSortListWidth, 5 + std::max(strip - 7, 12)}, this,
                     kCatalogSortListId);
    // The items keep the order of kCatalogSortItems, because SelectItem and CatalogSortItemOfOrder
    // use list positions as indexes into that table.
    std::vector<std::string> items;
    for (const CatalogSortItem& item : kCatalogSortItems) {
        CString text;
        text.LoadString(item.stringId);
        items.push_back(text.c_str());
    }
    sortList_.SetItems(items);
    sortList_.ShowItem(0);
    for (const StripButton& b : kStripButtons)
        Button(b.id)->Create(b.art, kCatalogControlStyle, RECT{0, 2, kCatalogButtonWidth, 2 + strip}, this, b.id);
    for (const StripButton& b : kFormatButtons) {
        // The cast holds because the ids in kFormatButtons lead to big_, small_ and list_, which
        // are check buttons.
        auto* button = static_cast<CCustomCheckButton*>(Button(b.id));
        // These buttons were given their art names in the constructor; the picture is loaded as a
        // separate step after Create.
        button->Create("", kCatalogControlStyle, RECT{0, 2, kCatalogButtonWidth, 2 + strip}, this, b.id);
        button->LoadIconBitmap();
    }
    CheckFormatButton(ReadGridViewFormat());
    CString text;
    text.LoadString(kCatalogLabelString);
    label_.Create(text.c_str(), kCatalogControlStyle, RECT{0, 0, 60, strip - 1}, this, kCatalogLabelId);
    label_.InitializeText();
    label_.SetTextColor(RGB(255, 255, 255));
    label_.SetBackgroundColor(kDarkBackgroundColor);
    // This has to be set before the call below, which would otherwise return without placing
    // anything.
    built_ = true;
    RecalcLayout();
    for (const StripButton& b : kStripButtons)
        Button(b.id)->SetToolTipId(b.tip);
    for (const StripButton& b : kFormatButtons)
        Button(b.id)->SetToolTipId(b.tip);
    sortList_.SetToolTipId(kSortListTip);
}

int VLCatalogFrame::OnCreate(CREATESTRUCT* cs)
{
    // A result of -1 makes Windows give up creating the window, so no controls are built in that
    // case.
    if (OvToolbarFrameWnd::OnCreate(cs) == -1)
        return -1;
    CatalogStripHeight();
    BuildStrip();
    return 0;
}

void VLCatalogFrame::OnPaint()
{
    CPaintDC paint(this);
    RECT client{};
    GetClientRect(&client);
    // The line takes the last pixel row of the strip.
    const int y = CatalogStripHeight() - 1;
    HPEN white = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    // The old pen is put back before the new one is deleted, since GDI does not delete a pen that
    // is still selected.
    HGDIOBJ old = ::SelectObject(paint.GetSafeHdc(), white);
    ::MoveToEx(paint.GetSafeHdc(), client.left, y, nullptr);
    ::LineTo(paint.GetSafeHdc(), client.right, y);
    ::SelectObject(paint.GetSafeHdc(), old);
    ::DeleteObject(white);
}

BOOL VLCatalogFrame::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    const int strip = CatalogStripHeight();
    HDC target = dc->GetSafeHdc();
    // The dark fill comes first and shows to the right of a picture narrower than the window, or
    // across the whole strip when the picture cannot be loaded.
    FillDarkBackground(target, RECT{client.left, client.top, client.right, client.top + strip});
    if (HBITMAP picture = LoadBitmapFromLibrary(kCatalogStripBitmap)) {
        HDC memory = ::CreateCompatibleDC(target);
        HGDIOBJ old = ::SelectObject(memory, picture);
        BITMAP info{};
        ::GetObject(picture, sizeof info, &info);
        ::BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
        ::DeleteObject(picture);
    }
    RECT rest{client.left, client.top + strip, client.right, client.bottom};
    HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    ::FillRect(target, &rest, grey);
    ::DeleteObject(grey);
    // TRUE tells Windows that the background is done, so it does not erase again over the picture.
    return TRUE;
}

void VLCatalogFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CMDIChildWnd::OnGetMinMaxInfo(info);
    // The least size is for a window the user can drag, so a maximised one keeps the values of the
    // base class.
    if (IsZoomed())
        return;
    // The tracking size is that of the whole window, so both frame sides and the scroll bar are
    // added: with a frame of 4 and a bar of 16, the least client width plus 24.
    info->ptMinTrackSize.x = kCatalogLeastClientWidth + 2 * ::GetSystemMetrics(SM_CXFRAME) +
                             ::GetSystemMetrics(SM_CXVSCROLL);
    info->ptMinTrackSize.y = kCatalogLeastClientHeight + 2 * ::GetSystemMetrics(SM_CYFRAME) +
                             ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYHSCROLL);
}

void VLCatalogFrame::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd)
{
    // The scope is a named object so that it lasts until the base handler has returned; a
    // temporary would end before the call.
    MdiClientEdgeScope scope(this);
    OvToolbarFrameWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
}

void VLCatalogFrame::OnWindowPosChanging(WINDOWPOS* pos)
{
    MdiClientEdgeScope scope(this);
    OvToolbarFrameWnd::OnWindowPosChanging(pos);
}

void VLCatalogFrame::RunButton(UINT id)
{
    ContactSheetViewCore* core = GetViewCore();
    if (core == nullptr)
        return;
    // The content may be null, and the buttons that use it test for that; removing and showing
    // information need a selection instead.
    ContactSheetContent* content = core->GetContent();
    switch (id) {
    case kCatalogRemoveButton:
        if (core->GetSelectedCount() > 0)
            core->DeleteSelectedEntries();
        break;
    case kCatalogAddButton:
        if (content != nullptr)
            content->AddItemsFromDialog();
        break;
    case kCatalogInfoButton:
        if (core->GetSelectedCount() > 0) {
            core->ShowInfo();
            core->InvalidateView();
        }
        break;
    case kCollectionInfoButton:
        if (content != nullptr)
            content->ShowContentInfo();
        break;
    case kCatalogPrintButton: core->PrintContactSheet(); break;
    case kCatalogShowButton: core->ShowSelectionAsSlideShow(); break;
    case kCatalogFindButton: core->RunFindDialog(); break;
    case kCatalogBigButton: core->SetBigFormat(); break;
    case kCatalogSmallButton: core->SetSmallFormat(); break;
    case kCatalogListButton: core->SetListFormat(); break;
    default: return;
    }
    // The test needs the three format ids to be consecutive, with the small one in the middle. The
    // format is read back from the core, so the pressed button shows what the view really uses.
    if (id >= kCatalogBigButton && id <= kCatalogListButton)
        CheckFormatButton(core->GetViewFormat());
}

BOOL VLCatalogFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // The sort list is left out because it acts through its own SelectItem. Other notifications
    // and ids go on to the base class.
    if (Button(id) != nullptr && id != kCatalogSortListId && HIWORD(wParam) == BN_CLICKED) {
        RunButton(id);
        // The frame takes the activation back from the button.
        if (CMDIFrameWnd* main = GetMDIFrame(); main != nullptr && main->m_hWndMDIClient != nullptr)
            ::SendMessage(main->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
        return TRUE;
    }
    return OvToolbarFrameWnd::OnCommand(wParam, lParam);
}

LRESULT VLCatalogFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kSortOrderChangedMessage) {
        // The message carries an order code, not a list position; a code without an item leaves
        // the list unchanged.
        const int item = CatalogSortItemOfOrder(static_cast<int32_t>(wParam));
        if (item >= 0)
            sortList_.ShowItem(static_cast<int16_t>(item));
        return 0;
    }
    // With WM_MOVING, lParam points to the drag rectangle, which is corrected in place; TRUE tells
    // Windows that the message was processed.
    if (msg == WM_MOVING && lParam != 0) {
        KeepMovingFrameInsideClient(this, reinterpret_cast<RECT*>(lParam));
        return TRUE;
    }
    return OvToolbarFrameWnd::WindowProc(msg, wParam, lParam);
}

// ---- View --------------------------------------------------------------------------------

VLContactSheetMFCView::VLContactSheetMFCView() { InstallCore(std::make_unique<ProductCatalogViewCore>(this)); }

// Paints the whole client area dark and answers TRUE, so that no default erase in another colour
// flickers behind the pictures.
BOOL VLContactSheetMFCView::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    FillDarkBackground(dc->GetSafeHdc(), client);
    return TRUE;
}
