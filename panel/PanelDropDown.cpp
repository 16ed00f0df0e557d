/*
 * Runs the panel's drop-down lists: a button that shows the chosen item, the separate window that
 * lists the items, and a font list that fills a linked list of sizes. A press on the button
 * creates the window, lays it out and shows it with the mouse captured, in that order. A release
 * over a row passes its index to the button's SelectItem and closes the window; losing the focus
 * closes it as well. While modal UI is active, the open list's screen rectangle is kept in the
 * shared panel state, and closing empties it.
 */
#include "panel/PanelDropDown.h"

#include <algorithm>
#include <cstdlib>

#include "panel/PanelShellCalls.h"
#include "platform/framework/WinApp.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/EngineServices.h"

namespace {

constexpr COLORREF kDropDownTextColour = RGB(255, 255, 255);

// Measures with the font currently selected in `dc`, so callers select theirs first.
int TextWidth(HDC dc, const CString& text)
{
    RECT measured{0, 0, 0, 0};
    DrawText(dc, text, -1, &measured, kCalculateOnlyFlag | DT_SINGLELINE);
    return measured.right - measured.left;
}

} // namespace

// The vector is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const std::vector<int>& ScalableFontSizes()
{
    static const std::vector<int> sizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 60, 72};
    return sizes;
}

// Shortens `text` from the middle until it fits, keeping both ends around an ellipsis. Returns 0,
// with `text` unchanged, when the string being measured is down to one character and still too
// wide. Otherwise it returns 1, even when nothing fits and `text` is emptied. With a null font it
// measures in whatever font `dc` holds.
int FitTextToWidth(CString& text, const RECT& area, HDC dc, HFONT font)
{
    const int width = area.right - area.left;
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const auto restore = [&] {
        if (oldFont != nullptr)
            SelectObject(dc, oldFont);
    };
    const CString original = text;
    if (width <= 0) {
        text = "";
        restore();
        return 1;
    }
    const CString ellipsis = PanelString(kEllipsisString);
    int ellipsisWidth = TextWidth(dc, ellipsis);
    LOGFONT description{};
    if (font != nullptr)
        GetObject(font, sizeof description, &description);
    // Zero without a font, or when the font's description gives no width; the step below then uses
    // the average width of the measured text.
    const int charWidth = description.lfWidth;
    CString work = original;
    int removed = 0;
    for (;;) {
        const int w = TextWidth(dc, work);
        if (w <= width) {
            text = work;
            restore();
            return 1;
        }
        const int length = work.GetLength();
        if (length == 1) {
            restore();
            return 0;
        }
        // The ellipsis alone does not fit either: nothing is shown.
        if (work == ellipsis || length <= ellipsis.GetLength()) {
            text = "";
            restore();
            return 1;
        }
        // Estimates how many characters to take out. For 30 characters measuring 150, a width of
        // 100 and an ellipsis of 12, the excess is 62; without a character width that gives 62 *
        // 30 / 150 = 12. The kept halves are then (30 - 12) / 2 = 9 characters each.
        int n = charWidth != 0 ? (ellipsisWidth - width + w) / charWidth
                               : (ellipsisWidth - width + w) * length / std::max(w, 1);
        // Taking out at least two shortens each half by at least one per pass. A step of one could
        // stall: 19 / 2 and 18 / 2 are both 9, and the same text would be measured again.
        n = std::max(n, 2);
        ellipsisWidth = 0; // counted once, at the first shortening
        removed += n;
        // What is kept is counted from the whole text: the characters taken
        // out so far are all gone from it.
        const int half = std::max(0, (original.GetLength() - removed) / 2);
        // When `half` reaches 0 only the ellipsis is left, and the next pass either accepts it or
        // ends the loop.
        work = original.Left(half) + ellipsis + original.Right(half);
    }
}

// ---- The list window --------------------------------------------------------------

CRemoteControlDropDownListBox::CRemoteControlDropDownListBox(CRemoteControlDropDownList* owner,
                                                             const std::vector<std::string>& items)
    : owner_(owner)
{
    // The list keeps its own copy of the items; later changes reach it through SetStrings.
    labels_ = std::make_unique<std::vector<std::string>>(items);
    backgroundColor_ = RGB(35, 43, 59);
}

// Covers lists that go away without CloseList, as when the button destroys the window itself. A
// rectangle left behind would still mark the area as covered.
CRemoteControlDropDownListBox::~CRemoteControlDropDownListBox() { PanelControls().dropDownOverlapRect = RECT{}; }

// The button chooses the parent it creates the window under by the same rule. The two must agree,
// because the list is positioned in that parent's client coordinates.
CWnd* CRemoteControlDropDownListBox::ListParent() const
{
    if (IsModalUiActive() && owner_ != nullptr && owner_->GetParent() != nullptr)
        return owner_->GetParent();
    return AfxGetMainWnd();
}

void CRemoteControlDropDownListBox::InitializeList()
{
    CRemoteControlListBox::InitializeList();
    CWnd* parent = ListParent();
    RECT parentRect{};
    if (parent != nullptr)
        parent->GetWindowRect(&parentRect);
    // Longer lists keep this height and scroll.
    const int rows = std::min(GetCount(), kDropDownMostRows);
    RECT placed{};
    GetWindowRect(&placed);
    placed.bottom = placed.top + itemHeight_ * rows;
    // Flips the list above the button when it would run past the parent's bottom edge. With a
    // button from 300 to 320 the list starts at 321; five rows of 16 would end at 401, so in a
    // parent ending at 380 it is placed from 220 to 300 instead.
    if (placed.bottom > parentRect.bottom && owner_ != nullptr) {
        RECT button{};
        owner_->GetWindowRect(&button);
        placed.bottom = button.top;
        placed.top = placed.bottom - itemHeight_ * rows;
    }
    // Everything so far is in screen coordinates, while a child window is positioned in its
    // parent's client area.
    if (parent != nullptr) {
        POINT corners[2] = {{placed.left, placed.top}, {placed.right, placed.bottom}};
        ::MapWindowPoints(nullptr, parent->m_hWnd, corners, 2);
        placed = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    // The two border heights are added on top of the rows, so the frame does not cut into the last
    // one.
    SetWindowPos(nullptr, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top + 2 * GetSystemMetrics(SM_CYBORDER),
                 SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    // Opens the gate in UpdateScroller, which does nothing until the window has its final size.
    laidOut_ = true;
    UpdateScroller();
    SetTopIndex(0);
}

void CRemoteControlDropDownListBox::UpdateScroller()
{
    if (!laidOut_)
        return;
    CRemoteControlListBox::UpdateScroller();
    // These point into the scroller, which the base call may have changed or removed, so they are
    // dropped before being read again.
    upArrow_ = downArrow_ = nullptr;
    upArrowRect_ = downArrowRect_ = RECT{};
    if (scroller_ == nullptr)
        return;
    upArrow_ = &scroller_->UpArrow();
    downArrow_ = &scroller_->DownArrow();
    // Arrow areas are kept in the list's client coordinates, the same ones its captured mouse
    // messages arrive in.
    const auto toList = [&](CWnd& arrow, RECT* out) {
        arrow.GetWindowRect(out);
        POINT corners[2] = {{out->left, out->top}, {out->right, out->bottom}};
        ::MapWindowPoints(nullptr, m_hWnd, corners, 2);
        *out = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    };
    toList(*upArrow_, &upArrowRect_);
    toList(*downArrow_, &downArrowRect_);
}

void CRemoteControlDropDownListBox::SetStrings(const std::vector<std::string>& strings)
{
    labels_ = std::make_unique<std::vector<std::string>>(strings);
    UpdateScroller();
}

// With the capture held, mouse input over the arrows or outside the window comes to this list too.
// That is why the handlers look for the arrows themselves and forward to them.
BOOL CRemoteControlDropDownListBox::BeginHover()
{
    SetCapture();
    hoverTracking_ = true;
    return TRUE;
}

void CRemoteControlDropDownListBox::ShowList()
{
    const bool modal = IsModalUiActive() != 0;
    if (modal) {
        ShowWindow(SW_SHOW);
        BringWindowToTop();
    } else {
        ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    if (IsRectEmpty(&hoverBounds_))
        GetClientRect(&hoverBounds_);
    if (scrollerShown_ && scroller_ != nullptr) {
        if (modal) {
            scroller_->ShowWindow(SW_SHOW);
            scroller_->BringWindowToTop();
        } else {
            ::SetWindowPos(scroller_->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        }
    }
    if (modal) {
        CWnd* parent = ListParent();
        if (parent != nullptr)
            parent->Invalidate(TRUE);
        // Set before the parent repaints, so controls drawing in UpdateWindow can already see
        // which area the list covers. The list itself is painted last, over the parent.
        GetWindowRect(&PanelControls().dropDownOverlapRect);
        if (parent != nullptr)
            parent->UpdateWindow();
        Invalidate(TRUE);
        UpdateWindow();
    }
    // The list needs the focus so that losing it can close the list through OnKillFocus.
    SetFocus();
    BeginHover();
}

// Returns 1 when it closed the window, and 0 when there is none or a guarded drawing is in
// progress. Hiding the window can take its focus away, which calls this method again from
// OnKillFocus; the guard makes that nested call return 0.
int CRemoteControlDropDownListBox::CloseList()
{
    PanelControlState& shared = PanelControls();
    if (m_hWnd == nullptr || shared.panelDrawGuard)
        return 0;
    shared.panelDrawGuard = true;
    if (firstReleaseSeen_) {
        // Tested first so that a capture now held by another window is not taken from it.
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        firstReleaseSeen_ = false;
    }
    shared.dropDownOverlapRect = RECT{};
    ClearHover();
    ShowWindow(SW_HIDE);
    if (scroller_ != nullptr) {
        scroller_->ShowWindow(SW_HIDE);
        scroller_->DestroyWindow();
        scroller_ = nullptr;
        scrollerShown_ = false;
    }
    // Both arrows belonged to the scroller just destroyed.
    upArrow_ = downArrow_ = nullptr;
    shared.panelDrawGuard = false;
    CWnd* parent = ListParent();
    DestroyWindow();
    if (IsModalUiActive() && parent != nullptr) {
        parent->Invalidate(TRUE);
        parent->UpdateWindow();
    }
    return 1;
}

// Finds the arrow under a point of the list and converts the point to the arrow's own coordinates:
// (105, 12) over an arrow area starting at (100, 4) becomes (5, 8). On a miss it returns null and
// leaves `arrowPoint` as it was.
CRemoteScrollArrowButton* CRemoteControlDropDownListBox::ArrowAt(CPoint point, CPoint* arrowPoint) const
{
    const POINT p{point.x, point.y};
    for (auto [arrow, area] : {std::pair{upArrow_, &upArrowRect_}, std::pair{downArrow_, &downArrowRect_}})
        if (arrow != nullptr && PtInRect(area, p)) {
            *arrowPoint = CPoint(p.x - area->left, p.y - area->top);
            return arrow;
        }
    return nullptr;
}

void CRemoteControlDropDownListBox::OnMouseMove(UINT flags, CPoint point)
{
    if (PanelAppActive() == 0)
        return;
    int outside = 0;
    const int16_t index = ItemFromPoint(point.x, point.y, &outside);
    if (outside != 0) {
        if (hoverItem_ != -1) {
            hoverItem_ = -1;
            InvalidateRect(&hoverItemRect_, TRUE);
        }
        CPoint at;
        if (CRemoteScrollArrowButton* arrow = ArrowAt(point, &at))
            arrow->ForwardMouseMove(flags, at.x, at.y);
    } else if (index != pressedItem_ && index != hoverItem_) {
        // The old row's rectangle is invalidated before it is overwritten; otherwise the old
        // highlight would stay on screen.
        InvalidateRect(&hoverItemRect_, TRUE);
        hoverItem_ = index;
        hoverItemRect_ = RECT{};
        GetItemRect(index, &hoverItemRect_);
        InvalidateRect(&hoverItemRect_, TRUE);
    }
    Default();
}

void CRemoteControlDropDownListBox::OnLButtonDown(UINT flags, CPoint point)
{
    // The press that opened the list went to its button; any press here is a
    // later one, so the opening release is over even when this window never
    // saw it (a long redraw may have thrown it away with other waiting input).
    firstReleaseSeen_ = true;
    if (IsRectEmpty(&hoverBounds_))
        GetClientRect(&hoverBounds_);
    if (PtInRect(&hoverBounds_, POINT{point.x, point.y})) {
        CRemoteControlListBox::OnLButtonDown(flags, point);
        return;
    }
    CPoint at;
    // A press outside both rows and arrows does nothing yet; releasing it there closes the list.
    if (CRemoteScrollArrowButton* arrow = ArrowAt(point, &at))
        arrow->AutoRepeat(at.x, at.y);
}

void CRemoteControlDropDownListBox::OnLButtonUp(UINT flags, CPoint point)
{
    // The list captures the mouse while the opening press is still down, so that press's release
    // arrives here, usually over the button. It must not close the list. Over a row it does
    // select, so pressing, dragging to an item and releasing works in one move.
    const bool first = !firstReleaseSeen_;
    firstReleaseSeen_ = true;
    CRemoteControlListBox::OnLButtonUp(flags, point);
    int outside = 0;
    const int16_t index = ItemFromPoint(point.x, point.y, &outside);
    if (outside == 0) {
        if (owner_ != nullptr)
            owner_->SelectItem(index);
        if (scroller_ != nullptr)
            scroller_->SetArrowStates(ButtonState::Disabled, ButtonState::Disabled);
        CloseList();
        return;
    }
    CPoint at;
    if (ArrowAt(point, &at) == nullptr && !first) {
        if (scroller_ != nullptr)
            scroller_->SetArrowStates(ButtonState::Disabled, ButtonState::Disabled);
        CloseList();
    }
}

void CRemoteControlDropDownListBox::OnKillFocus(CWnd* newWnd)
{
    CloseList();
    // CloseList normally destroys the window. The base handler runs only if the window is still
    // there, as when the guard made CloseList return early.
    if (m_hWnd != nullptr)
        CRemoteControlListBox::OnKillFocus(newWnd);
}

// ---- The drop-down button --------------------------------------------------------------

CRemoteControlDropDownList::CRemoteControlDropDownList() = default;

CRemoteControlDropDownList::~CRemoteControlDropDownList()
{
    if (openList_ != nullptr && openList_->m_hWnd != nullptr)
        openList_->DestroyWindow();
}

BOOL CRemoteControlDropDownList::AutoLoadWithPrompt(UINT id, CWnd* parent, int16_t promptStringId)
{
    promptStringId_ = promptStringId;
    return AutoLoad(id, parent);
}

BOOL CRemoteControlDropDownList::AutoLoad(UINT id, CWnd* parent)
{
    CFiveStateButton::AutoLoad(id, parent);
    textFormat_ = kListTextFormat;
    // Loading starts with nothing chosen, but items_ is left alone, so items set earlier remain.
    selectedItem_ = -1;
    OnAutoLoaded();
    return TRUE;
}

// The index is not checked here; the getters clamp it when they read. A negative index means
// nothing is chosen.
void CRemoteControlDropDownList::SelectItem(int16_t index)
{
    selectedItem_ = index;
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

void CRemoteControlDropDownList::SetItems(const std::vector<std::string>& items)
{
    items_ = items;
    if (openList_ != nullptr && openList_->m_hWnd != nullptr)
        openList_->SetStrings(items_);
}

int CRemoteControlDropDownList::GetSelectedText(CString& out) const
{
    // An empty list with a chosen index counts as nothing chosen.
    if (selectedItem_ < 0 || items_.empty())
        return 0;
    // An index past the end gives the last item, so 5 with three items reads items_[2]. This
    // matters after SetItems, which keeps the old index even for a shorter list.
    out = items_[std::min<size_t>(static_cast<size_t>(selectedItem_), items_.size() - 1)].c_str();
    return 1;
}

// Takes the first item that matches exactly, including case. A null or unknown text returns -1 and
// keeps the current choice.
int CRemoteControlDropDownList::SelectString(const char* text)
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (text != nullptr && items_[i] == text) {
            SelectItem(static_cast<int16_t>(i));
            return static_cast<int>(i);
        }
    return -1;
}

BOOL CRemoteControlDropDownList::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    FillPanelColour(dc->GetSafeHdc(), client, backgroundColor_);
    return TRUE;
}

void CRemoteControlDropDownList::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr)
        return;
    CFiveStateButton::DrawItem(item);
    CString text;
    // The prompt stands in only while nothing is chosen, and only for a string id above 0.
    if (!GetSelectedText(text) && promptStringId_ > 0)
        text = PanelString(static_cast<UINT>(promptStringId_));
    const PanelFontStrings strings = ListFontStrings();
    CreatePanelFont(PanelString(strings.face), PanelString(strings.size), &textFont_);
    HDC dc = item->hDC;
    HGDIOBJ oldFont = SelectObject(dc, textFont_.GetSafeHandle());
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, kDropDownTextColour);
    RECT area = item->rcItem;
    area.left += 3;
    // The text is fitted to the space left of the arrow, although it is drawn in the wider `area`.
    const RECT room{area.left, area.top, area.right - kDropDownArrowRoom, area.bottom};
    FitTextToWidth(text, room, dc, static_cast<HFONT>(textFont_.GetSafeHandle()));
    DrawText(dc, text, -1, &area, textFormat_);
    SelectObject(dc, oldFont);
    textFont_.DeleteObject();
}

std::unique_ptr<CRemoteControlDropDownListBox> CRemoteControlDropDownList::MakeList()
{
    return std::make_unique<CRemoteControlDropDownListBox>(this, items_);
}

void CRemoteControlDropDownList::OnLButtonDown(UINT, CPoint)
{
    if (HoverTracking())
        EndHover();
    if (openList_ != nullptr && openList_->m_hWnd != nullptr)
        openList_->DestroyWindow();
    // The assignment destroys the previous list object, whose destructor empties the overlap
    // rectangle. That happens before ShowList can set it for the new list.
    openList_ = MakeList();
    CWnd* parent = IsModalUiActive() && GetParent() != nullptr ? GetParent() : AfxGetMainWnd();
    if (parent == nullptr)
        return;
    RECT placed{};
    GetWindowRect(&placed);
    OffsetRect(&placed, 0, (placed.bottom - placed.top) + 1);
    POINT corners[2] = {{placed.left, placed.top}, {placed.right, placed.bottom}};
    ::MapWindowPoints(nullptr, parent->m_hWnd, corners, 2);
    const RECT rect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // The window is created hidden, so it does not appear before InitializeList has moved and
    // sized it.
    listStyle_ &= ~WS_VISIBLE;
    if (!openList_->CreateEx(0, "LISTBOX", "", listStyle_, rect, parent, kDropDownListId))
        return;
    openList_->InitializeList();
    // Done after InitializeList, which resets the top row to 0. Selecting can scroll the chosen
    // row into view, and the next line passes the resulting top row through SetTopIndex.
    openList_->SetCurSel(selectedItem_);
    openList_->SetTopIndex(openList_->GetTopIndex());
    openList_->ShowList();
}

// ---- The labelled drop-down --------------------------------------------------------------

int CLabeledStringDropDownList::GetSelectedLabel(CString& out) const
{
    // itemLabels_ runs parallel to items_: the same index, clamped in the same way, picks the
    // label belonging to the chosen text.
    if (selectedItem_ < 0 || itemLabels_.empty())
        return 0;
    out = itemLabels_[std::min<size_t>(static_cast<size_t>(selectedItem_), itemLabels_.size() - 1)].c_str();
    return 1;
}

std::unique_ptr<CRemoteControlDropDownListBox> CLabeledStringDropDownList::MakeList()
{
    return std::make_unique<CLabeledStringDropDownListBox>(this, items_);
}

// ---- Fonts and sizes ---------------------------------------------------------------------

namespace {

// Inserts each family before the first listed name that sorts after it, so the vector stays in
// order throughout: "Courier" goes between "Arial" and "Times". Returning 1 continues the
// enumeration.
int AddFamily(const LOGFONT* font, const TEXTMETRIC*, DWORD, LPARAM data)
{
    auto* names = reinterpret_cast<std::vector<std::string>*>(data);
    const std::string name(font->lfFaceName);
    auto at = std::find_if(names->begin(), names->end(),
                           [&](const std::string& listed) { return SystemStringOrder(name.c_str(), listed.c_str()) < 0; });
    names->insert(at, name);
    return 1;
}

struct SizeWalk {
    std::vector<int> sizes;
    int pixelsPerInch = 96;
};

int AddSizes(const LOGFONT* font, const TEXTMETRIC* metrics, DWORD type, LPARAM data)
{
    auto* walk = reinterpret_cast<SizeWalk*>(data);
    // A TrueType face scales to any size, so it gets the standard sizes and returning 0 ends the
    // enumeration. Other faces add one size per call.
    if (type & TRUETYPE_FONTTYPE) {
        walk->sizes.insert(walk->sizes.end(), ScalableFontSizes().begin(), ScalableFontSizes().end());
        return 0;
    }
    const int height = metrics != nullptr ? metrics->tmHeight - metrics->tmInternalLeading : std::abs(font->lfHeight);
    // Converts pixels to points: 16 pixels at 96 per inch are 16 * 72 / 96 = 12 points. The lower
    // bound of 1 prevents a division by zero.
    walk->sizes.push_back(height * 72 / std::max(walk->pixelsPerInch, 1));
    return 1;
}

} // namespace

BOOL CFontDropDown::AutoLoad(UINT id, CWnd* parent)
{
    if (!CRemoteControlDropDownList::AutoLoad(id, parent))
        return FALSE;
    std::vector<std::string> names;
    HDC screen = ::GetDC(m_hWnd);
    // A null family name makes Windows report one font from each family.
    EnumFontFamilies(screen, nullptr, AddFamily, reinterpret_cast<LPARAM>(&names));
    ::ReleaseDC(m_hWnd, screen);
    SetItems(names);
    return TRUE;
}

void CFontDropDown::SetSizeList(CFontSizeDropDown* sizes)
{
    sizeList_ = sizes;
    // Choosing the current font again fills the newly linked size list at once.
    SelectItem(selectedItem_);
}

// Each change of font refills the linked size list. With no font chosen the name is empty, nothing
// is enumerated, and the size list ends up empty.
void CFontDropDown::SelectItem(int16_t index)
{
    CRemoteControlDropDownList::SelectItem(index);
    if (sizeList_ == nullptr)
        return;
    CString name;
    GetSelectedText(name);
    HDC screen = ::GetDC(m_hWnd);
    SizeWalk walk;
    walk.pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    if (!name.IsEmpty())
        EnumFontFamilies(screen, name, AddSizes, reinterpret_cast<LPARAM>(&walk));
    ::ReleaseDC(m_hWnd, screen);
    sizeList_->SetSizes(walk.sizes);
    // A size of 0 means nothing is chosen, so the first one is taken. In an empty list index 0
    // still reads as nothing chosen.
    if (sizeList_->GetSelectedSize() == 0)
        sizeList_->SelectItem(0);
}

void CFontSizeDropDown::SetSizes(const std::vector<int>& sizes)
{
    // Must be read before SetItems replaces the texts it is taken from.
    const int previous = GetSelectedSize();
    std::vector<int> listed;
    for (int size : sizes)
        if (size < 32767)
            listed.push_back(size);
    // Sorting comes first because std::unique removes only neighbouring duplicates.
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    std::vector<std::string> texts;
    for (int size : listed)
        texts.push_back(std::to_string(size));
    SetItems(texts);
    if (previous != 0) {
        selectedItem_ = -1;
        int best = -1;
        // Looks for the size nearest to the earlier one. The strict comparison keeps the first of
        // two equally near sizes, so 13 between 12 and 14 becomes 12. An empty list leaves `best`
        // at -1, nothing chosen.
        for (size_t i = 0; i < listed.size(); ++i)
            if (best < 0 || std::abs(listed[i] - previous) < std::abs(listed[static_cast<size_t>(best)] - previous))
                best = static_cast<int>(i);
        selectedItem_ = static_cast<int16_t>(best);
    }
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

// Sizes are held as decimal texts and converted back here; 0 stands for no choice.
int CFontSizeDropDown::GetSelectedSize() const
{
    CString text;
    if (!GetSelectedText(text))
        return 0;
    return std::atoi(text);
}
