/*
 * Draws a list box whose rows show art, an icon and a label, and sets a strip with two scroll
 * arrows beside it when the rows do not fit. InitializeList needs the window to exist: it loads
 * art and fonts, fixes the row height, then lets UpdateScroller decide on the strip. An arrow
 * press loops in AutoRepeat, which moves the list through SetTopIndex; that in turn sets the arrow
 * states, and a disabled arrow ends the loop. Mouse handlers keep the pressed and hovered rows as
 * indexes, which DrawItem reads to pick the look of a row.
 */
#include "panel/PanelListBox.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "imaging/display/ScreenPalettes.h"
#include "panel/PanelShellCalls.h"
#include "platform/framework/Module.h"
#include "platform/win/Clock.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"

namespace {

constexpr COLORREF kItemTextColour = RGB(255, 255, 255);
constexpr COLORREF kPressedFrameColour = RGB(0, 255, 0);
constexpr COLORREF kHoverFrameColour = RGB(0, 255, 255);

// A null handle, or one GetObject cannot describe, measures 0 by 0, so callers can pass art that
// failed to load.
SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// The width of a picture of the resource library (0 when it is missing).
int ArtWidthOf(const CString& name)
{
    // The picture is loaded just to be measured and is freed again before returning.
    HBITMAP art = AfxLoadResourceBitmap(name);
    const int width = BitmapSize(art).cx;
    if (art != nullptr)
        DeleteObject(art);
    return width;
}

// Looks without removing, so the release stays queued and still reaches the window's own button-up
// handling.
bool IsReleaseWaiting()
{
    MSG waiting{};
    return PeekMessage(&waiting, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) != FALSE;
}

void FrameItem(HDC dc, const RECT& area, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &area, brush);
    DeleteObject(brush);
}

} // namespace

// Orders without regard to case first and uses case just to break a tie, lower case ahead. "abc"
// against "ABD" gives -1 from c before d; "abc" against "ABC" ties in the first pass and gives -1
// because its first differing letter is lower case. A shorter text that begins the longer one
// comes first, since its terminator is 0.
int SystemStringOrder(const char* a, const char* b)
{
    for (const char *x = a, *y = b;; ++x, ++y) {
        const int cx = std::tolower(static_cast<unsigned char>(*x));
        const int cy = std::tolower(static_cast<unsigned char>(*y));
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (*x == '\0')
            break;
    }
    // Reached when the texts match apart from case, so they are equally long and testing the end
    // of one is enough.
    for (const char *x = a, *y = b; *x != '\0'; ++x, ++y)
        if (*x != *y)
            return std::islower(static_cast<unsigned char>(*x)) ? -1 : 1;
    return 0;
}

// ---- The arrows -----------------------------------------------------------------

void CRemoteScrollArrowButton::LoadArrowArt()
{
    LoadBitmaps(artName_ + "U", artName_ + "D", artName_ + "F", artName_ + "X");
    // The hover picture is loaded apart from the four above. The old bitmap has to go first, as
    // Attach expects an empty object; with no "O" picture the hover bitmap stays empty.
    m_hoverBitmap.DeleteObject();
    if (HBITMAP hover = AfxLoadResourceBitmap(artName_ + "O"))
        m_hoverBitmap.Attach(hover);
}

// Gives 0 until LoadArrowArt has filled the bitmap, so the art must be loaded before the strip is
// sized.
int16_t CRemoteScrollArrowButton::GetArtWidth() const
{
    return static_cast<int16_t>(BitmapSize(static_cast<HBITMAP>(m_bitmap.GetSafeHandle())).cx);
}

int16_t CRemoteScrollArrowButton::GetArtHeight() const
{
    return static_cast<int16_t>(BitmapSize(static_cast<HBITMAP>(m_bitmap.GetSafeHandle())).cy);
}

void CRemoteScrollArrowButton::ForwardMouseMove(UINT flags, int x, int y)
{
    if (PanelAppActive() != 0)
        CFiveStateButton::OnMouseMove(flags, CPoint(x, y));
}

// Runs its own loop inside the button-down handler and returns when the press is over. The first
// step is immediate, the second waits until kArrowRepeatPauseMs after the start, and later ones
// follow without a pause. The press point is fixed, so moving the mouse while holding does not
// change the outcome.
void CRemoteScrollArrowButton::AutoRepeat(int x, int y)
{
    if (list_ == nullptr)
        return;
    const DWORD start = GetTickCount();
    RECT client{};
    GetClientRect(&client);
    const POINT press{x, y};
    // A quick click (its release already waiting) still scrolls one item.
    bool first = true;
    for (;;) {
        const int before = list_->GetTopIndex();
        // A press outside the arrow moves nothing, so the unchanged top index below ends the loop.
        if (PtInRect(&client, press))
            list_->SetTopIndex(before + step_);
        if (first) {
            first = false;
            if (IsReleaseWaiting())
                break;
            // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to
            // 0 between the two readings. Time already spent scrolling counts towards the pause.
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed < kArrowRepeatPauseMs)
                Sleep(kArrowRepeatPauseMs - elapsed);
        }
        // Held on: the next step, until the release, the arrow's end, or a
        // list that no longer moves.
        if (IsReleaseWaiting() || !IsWindowEnabled() || list_->GetTopIndex() == before)
            break;
    }
}

void CRemoteScrollArrowButton::OnLButtonDown(UINT flags, CPoint point)
{
    // Hover ends before the repeat loop, which holds up this handler for as long as the button is
    // held. Default comes last, and the release the loop only peeked at is handled after it.
    if (HoverTracking())
        EndHover();
    AutoRepeat(point.x, point.y);
    Default();
    (void)flags;
}

void CRemoteScrollArrowButton::OnLButtonUp(UINT, CPoint)
{
    // Scrolling to an end disables the arrow during the press; setting it to Up here would make it
    // look usable again.
    if (State() != ButtonState::Disabled)
        SetState(ButtonState::Up);
    Default();
}

// ---- The strip --------------------------------------------------------------------

CRemoteControlListBoxScroller::CRemoteControlListBoxScroller(CRemoteControlListBox* list)
    : up_(std::make_unique<CRemotePageUpButton>(list)), down_(std::make_unique<CRemotePageDownButton>(list))
{
    // Both arrows load their art here because Create takes the strip's width from the down arrow
    // and the button heights from each arrow's picture.
    down_->LoadArrowArt();
    arrowWidth_ = down_->GetArtWidth();
    up_->LoadArrowArt();
}

CRemoteControlListBoxScroller::~CRemoteControlListBoxScroller() = default;

BOOL CRemoteControlListBoxScroller::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                                           CWnd* parent, UINT id, CCreateContext* context)
{
    // The rectangle comes in screen coordinates and its right edge is replaced by the arrow's
    // width. With left 300, an arrow 18 wide and a parent whose client area starts at 100, the
    // strip runs from 300 to 318 on the screen and from 200 to 218 in the parent.
    RECT strip = rect;
    strip.right = strip.left + arrowWidth_;
    if (parent != nullptr) {
        POINT corners[2] = {{strip.left, strip.top}, {strip.right, strip.bottom}};
        ::MapWindowPoints(nullptr, parent->m_hWnd, corners, 2);
        strip = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    if (!CView::Create(className, windowName, style, strip, parent, id, context))
        return FALSE;
    RECT client{};
    GetClientRect(&client);
    const auto makeArrow = [&](CRemoteScrollArrowButton& arrow, const char* caption, UINT arrowId, RECT place) {
        HWND window = ::CreateWindow("BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, place.left, place.top,
                                     place.right - place.left, place.bottom - place.top, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(arrowId)), nullptr, nullptr);
        // Subclassing routes the plain button's messages to the arrow object; if the window was
        // not created, the object simply stays without one.
        if (window != nullptr)
            arrow.SubclassWindow(window);
    };
    // The up arrow sits at the top and the down arrow at the bottom, each as high as its art;
    // OnDraw's background colour shows between them.
    RECT top = client;
    top.bottom = top.top + up_->GetArtHeight();
    makeArrow(*up_, kPageUpArt, kPageUpArrowId, top);
    RECT bottom = client;
    bottom.top = bottom.bottom - down_->GetArtHeight();
    makeArrow(*down_, kPageDownArt, kPageDownArrowId, bottom);
    return TRUE;
}

// Two disabled arrows mean there is nowhere to scroll, so the whole strip hides and the buttons
// keep their former states. Otherwise the drawn state and the window's enabled flag change
// together: AutoRepeat tests the flag, the button-up handler the state.
void CRemoteControlListBoxScroller::SetArrowStates(ButtonState up, ButtonState down)
{
    if (up == ButtonState::Disabled && down == ButtonState::Disabled) {
        if (stripVisible_) {
            ShowWindow(SW_HIDE);
            stripVisible_ = false;
        }
        return;
    }
    if (!stripVisible_) {
        ShowWindow(SW_SHOW);
        stripVisible_ = true;
    }
    up_->SetState(up);
    up_->EnableWindow(up != ButtonState::Disabled);
    down_->SetState(down);
    down_->EnableWindow(down != ButtonState::Disabled);
}

void CRemoteControlListBoxScroller::OnDraw(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    FillPanelColour(dc->GetSafeHdc(), client, backgroundColor_);
}

BOOL CRemoteControlListBoxScroller::OnEraseBkgnd(CDC* dc)
{
    OnDraw(dc);
    return TRUE;
}

// MA_ACTIVATE lets the activating click through, so the same press can already work an arrow.
int CRemoteControlListBoxScroller::OnMouseActivate(CWnd*, UINT, UINT) { return MA_ACTIVATE; }

// The strip owns itself and must be made with new. Its pointer is dead once DestroyWindow returns,
// which is why RemoveStrip clears it.
void CRemoteControlListBoxScroller::PostNcDestroy() { delete this; }

// ---- The list -------------------------------------------------------------------------

CRemoteControlListBox::CRemoteControlListBox() = default;

CRemoteControlListBox::~CRemoteControlListBox()
{
    // The icon is a raw handle with no wrapper to free it, so it is released by hand.
    if (itemIcon_ != nullptr)
        DeleteObject(itemIcon_);
    if (hoverTracking_ && m_hWnd != nullptr && ::IsWindow(m_hWnd))
        KillTimer(kListHoverTimerId);
}

void CRemoteControlListBox::NewLabels()
{
    // A list that already exists is kept with its contents.
    if (labels_ == nullptr)
        labels_ = std::make_unique<std::vector<std::string>>();
}

void CRemoteControlListBox::FillIconNames() {}

// An index past the end gives the last entry, so one icon name can serve each row: with a single
// name, row 5 becomes min(5, 0) = 0. A missing or empty list, or a negative index, gives the
// shared empty string, which keeps the returned reference valid.
const std::string& CRemoteControlListBox::Entry(const std::vector<std::string>* list, int index) const
{
    static const std::string empty;
    if (list == nullptr || list->empty())
        return empty;
    if (index < 0)
        return empty;
    return (*list)[std::min<size_t>(static_cast<size_t>(index), list->size() - 1)];
}

void CRemoteControlListBox::LoadArt(CBitmap& art, char suffix, bool fallBackToUp)
{
    art.DeleteObject();
    HBITMAP loaded = AfxLoadResourceBitmap(CString(kListArt) + suffix);
    // The fallback loads a further copy of the "U" picture rather than sharing a handle, because
    // each CBitmap deletes the one it holds.
    if (loaded == nullptr && fallBackToUp)
        loaded = AfxLoadResourceBitmap(CString(kListArt) + "U");
    if (loaded != nullptr)
        art.Attach(loaded);
}

void CRemoteControlListBox::InitializeList()
{
    FillLabels();
    if (labels_ != nullptr)
        for (const std::string& text : *labels_)
            AddString(text.c_str());
    if (drawBitmaps_) {
        LoadArt(upArt_, 'U', false);
        LoadArt(downArt_, 'D', false);
        LoadArt(selectedArt_, 'F', true);
        LoadArt(disabledArt_, 'X', true);
        LoadArt(hoverArt_, 'O', true);
    }
    // The font must be in place before it is measured, and the row height known before the strip
    // is decided on.
    const PanelFontStrings strings = ListFontStrings();
    if (CFiveStateButton::CreatePanelFont(PanelString(strings.face), PanelString(strings.size), &listFont_))
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(listFont_.GetSafeHandle()), TRUE);
    MeasureListFont();
    SetItemHeight(0, static_cast<UINT>(itemHeight_ & 0xFFFF));
    if (drawBitmaps_) {
        iconNames_ = std::make_unique<std::vector<std::string>>();
        FillIconNames();
        LoadItemIcon(Entry(iconNames_.get(), 0));
        const SIZE art = BitmapSize(static_cast<HBITMAP>(upArt_.GetSafeHandle()));
        artWidth_ = art.cx;
        artHeight_ = art.cy;
        // Rows grow to the art's height but do not shrink to it: a text height of 14 with art 20
        // high gives 20. The member and the list box must agree, since ItemFromPoint divides by
        // the member.
        if (itemHeight_ < artHeight_) {
            itemHeight_ = artHeight_;
            SetItemHeight(0, static_cast<UINT>(itemHeight_));
        }
        if (itemIcon_ != nullptr) {
            const SIZE icon = BitmapSize(itemIcon_);
            iconWidth_ = icon.cx;
            iconHeight_ = icon.cy;
        } else {
            // Without an icon to measure, its area is the art less one pixel on each side: art 20
            // wide gives 18, which DrawItem centres at offset 1.
            iconWidth_ = artWidth_ - 2;
            iconHeight_ = artHeight_ - 2;
        }
        // Entry 0 was loaded above, so the first draw of row 0 need not load it again.
        cachedIconItem_ = 0;
    }
    // This comes before SetTopIndex, which sets the arrows from the strip and the last top index
    // decided here.
    UpdateScroller();
    SetTopIndex(0);
}

void CRemoteControlListBox::SetStrings(const std::vector<std::string>& strings)
{
    labels_ = std::make_unique<std::vector<std::string>>(strings);
    UpdateScroller();
    SetTopIndex(0);
}

void CRemoteControlListBox::MeasureListFont()
{
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr)
        return;
    HGDIOBJ old = SelectObject(screen, listFont_.GetSafeHandle() != nullptr ? listFont_.GetSafeHandle()
                                                                              : GetStockObject(SYSTEM_FONT));
    TEXTMETRIC metrics{};
    GetTextMetrics(screen, &metrics);
    SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    // The descent is left out of the row height to pack rows tightly, and DrawItem lets the text
    // run below its row by that much. Ascent 12 and descent 3 give rows 13 high with a text area
    // of 16.
    itemHeight_ = metrics.tmAscent + 1;
    descent_ = metrics.tmDescent;
}

void CRemoteControlListBox::MeasureItem(MEASUREITEMSTRUCT* item)
{
    // -1 means not measured yet. A fixed owner-draw list asks for its row height while being
    // created, ahead of InitializeList.
    if (itemHeight_ == -1)
        MeasureListFont();
    if (item != nullptr)
        item->itemHeight = static_cast<UINT>(std::max(itemHeight_, 0));
}

int CRemoteControlListBox::CompareItem(COMPAREITEMSTRUCT* item)
{
    if (item == nullptr)
        return 0;
    const char* a = reinterpret_cast<const char*>(item->itemData1);
    // The item data are read as pointers to text, with null counting as an empty string.
    const char* b = reinterpret_cast<const char*>(item->itemData2);
    const int order = SystemStringOrder(a != nullptr ? a : "", b != nullptr ? b : "");
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int CRemoteControlListBox::LoadItemIcon(const std::string& iconName)
{
    if (itemIcon_ != nullptr)
        DeleteObject(itemIcon_);
    // Cleared before anything can fail, so an early return does not leave a freed handle behind.
    itemIcon_ = nullptr;
    HDC screen = ::GetDC(m_hWnd);
    if (screen == nullptr)
        return 0;
    itemIcon_ = CreateBitmapFromResource(screen, iconName.c_str());
    ::ReleaseDC(m_hWnd, screen);
    return itemIcon_ != nullptr ? 1 : 0;
}

void CRemoteControlListBox::SetIconNames(std::unique_ptr<std::vector<std::string>> names)
{
    // Takes ownership of the list; with a null one, Entry gives an empty name for each row.
    iconNames_ = std::move(names);
}

void CRemoteControlListBox::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr)
        return;
    const int index = static_cast<int>(item->itemID);
    HDC dc = item->hDC;
    if (drawBitmaps_) {
        const std::string& iconName = Entry(iconNames_.get(), index);
        // The look comes from the list's own marks, not from the state flags in the draw request;
        // a row both pressed and hovered shows as pressed.
        const char suffix = index == pressedItem_ ? 'F' : index == hoverItem_ ? 'O' : 'U';
        HBITMAP art = nullptr;
        HBITMAP madeArt = nullptr;
        // With an engine palette set, art and icon are made afresh for each draw. Otherwise the
        // bitmaps loaded at the start are used, and the icon is reloaded just when a different row
        // is drawn.
        if (GetEnginePalette() != nullptr) {
            LoadItemIcon(iconName);
            madeArt = CreateBitmapFromResource(dc, CString(kListArt) + suffix);
            art = madeArt;
        } else {
            if (cachedIconItem_ != index) {
                LoadItemIcon(iconName);
                cachedIconItem_ = static_cast<int16_t>(index);
            }
            const CBitmap& use = suffix == 'F' ? selectedArt_ : suffix == 'O' ? hoverArt_ : upArt_;
            art = static_cast<HBITMAP>(use.GetSafeHandle());
        }
        RECT iconArea = item->rcItem;
        if (art != nullptr) {
            RECT artArea = item->rcItem;
            artArea.right = artArea.left + artWidth_;
            // Art lower than the row is centred: in a row 30 high, art 20 high moves down by 5.
            // The icon is then centred on the art, not on the row.
            if (artArea.bottom - artArea.top > artHeight_) {
                artArea.top += (artArea.bottom - artArea.top - artHeight_) / 2;
                artArea.bottom = artArea.top + artHeight_;
            }
            CopyPanelBitmap(dc, art, artArea);
            iconArea.left = artArea.left + (artWidth_ - iconWidth_) / 2;
            iconArea.top = artArea.top + (artHeight_ - iconHeight_) / 2;
            iconArea.right = iconArea.left + iconWidth_;
            iconArea.bottom = iconArea.top + iconHeight_;
        }
        // Frees just the bitmap made for this draw; the preloaded ones still belong to their
        // members.
        if (madeArt != nullptr)
            DeleteObject(madeArt);
        if (itemIcon_ != nullptr)
            CopyPanelBitmap(dc, itemIcon_, iconArea);
    }
    if (drawLabels_) {
        // FALSE asks for no repaint, as this already runs inside one.
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(listFont_.GetSafeHandle()), FALSE);
        RECT text = item->rcItem;
        text.left += drawBitmaps_ ? artWidth_ + 3 : 3;
        text.bottom += descent_;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kItemTextColour);
        HGDIOBJ oldFont = listFont_.GetSafeHandle() != nullptr ? SelectObject(dc, listFont_.GetSafeHandle()) : nullptr;
        const std::string& label = Entry(labels_.get(), index);
        // DrawText centres vertically for single-line text alone, so wrapped text is measured
        // first and shifted: 26 high in an area of 40 moves down by 7. Text too tall for the area
        // stays at its top.
        if (!(textFormat_ & kSingleLineFlag)) {
            RECT measured = text;
            DrawText(dc, label.c_str(), -1, &measured, textFormat_ | kCalculateOnlyFlag);
            const int height = measured.bottom - measured.top;
            if (height < text.bottom - text.top)
                OffsetRect(&text, 0, (text.bottom - text.top - height) / 2);
        }
        DrawText(dc, label.c_str(), -1, &text, textFormat_);
        if (oldFont != nullptr)
            SelectObject(dc, oldFont);
        // Lists with art show pressed and hovered rows by their pictures, so the frame is for
        // text-only lists.
        if (!drawBitmaps_) {
            if (index == pressedItem_)
                FrameItem(dc, item->rcItem, kPressedFrameColour);
            else if (index == hoverItem_)
                FrameItem(dc, item->rcItem, kHoverFrameColour);
        }
    }
}

void CRemoteControlListBox::UpdateScroller()
{
    const int arrowWidth = ArtWidthOf(CString(kPageUpArt) + "U");
    const int count = GetCount();
    RECT client{};
    GetClientRect(&client);
    // At least 1, so that a failed or zero row height cannot cause a division by zero.
    const int rowHeight = std::max(1, GetItemHeight(0));
    const int visible = (client.bottom - client.top) / rowHeight;
    RECT placed{};
    GetWindowRect(&placed);
    const int width = placed.right - placed.left;
    const int height = placed.bottom - placed.top;
    // Whole rows alone count as visible: 100 pixels at 16 a row show 6, so 10 items need the strip
    // and the last top index is 10 - 6 = 4.
    if (visible < count) {
        if (!scrollerShown_) {
            SetWindowPos(nullptr, 0, 0, width - arrowWidth, height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
            scroller_ = new CRemoteControlListBoxScroller(this);
            // Uses the rectangle taken before the list was narrowed, so the strip fills exactly
            // the columns just given up. It stays in screen coordinates, as the strip's Create
            // expects.
            RECT strip{placed.right - arrowWidth, placed.top, placed.right, placed.bottom};
            if (!scroller_->Create(nullptr, "", WS_CHILD | WS_CLIPCHILDREN, strip, GetParent(), kListScrollerId)) {
                delete scroller_;
                scroller_ = nullptr;
            } else {
                scroller_->ShowWindow(SW_SHOW);
                scroller_->EnableWindow(TRUE);
            }
        }
        // This also records that the list was narrowed, even if no strip could be made; hence
        // SetTopIndex tests the pointer as well. Later calls with the strip in place just renew
        // the last top index.
        scrollerShown_ = true;
        lastTopIndex_ = count - visible;
    } else if (scrollerShown_) {
        RemoveStrip();
    }
}

// Call this only while scrollerShown_ is set, as both callers check: it widens the list by the
// arrow's width each time.
void CRemoteControlListBox::RemoveStrip()
{
    if (scroller_ != nullptr)
        scroller_->DestroyWindow(); // the strip deletes itself with its window
    scroller_ = nullptr;
    RECT placed{};
    GetWindowRect(&placed);
    SetWindowPos(nullptr, 0, 0, placed.right - placed.left + ArtWidthOf(CString(kPageUpArt) + "U"),
                 placed.bottom - placed.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    scrollerShown_ = false;
}

// Does more than empty the list: font, labels and icon names go too, and the object lets go of its
// window, so it handles no further messages. The strip must be removed before that, because giving
// the width back needs the window.
void CRemoteControlListBox::ResetContent()
{
    listFont_.DeleteObject();
    labels_.reset();
    iconNames_.reset();
    // The strip goes with the list's items; its width comes back.
    if (scrollerShown_)
        RemoveStrip();
    CListBox::ResetContent();
    UnsubclassWindow();
}

// Scrolls and keeps the arrows in step. With a last top index of 4, index 0 disables the up arrow,
// 1 to 3 leave both usable, and 4 or more disables the down arrow. Calling the base version
// directly would leave the arrows as they were.
void CRemoteControlListBox::SetTopIndex(int index)
{
    CListBox::SetTopIndex(index);
    if (!scrollerShown_ || scroller_ == nullptr)
        return;
    if (index <= 0)
        scroller_->SetArrowStates(ButtonState::Disabled, ButtonState::Up);
    else if (index < lastTopIndex_)
        scroller_->SetArrowStates(ButtonState::Up, ButtonState::Up);
    else
        scroller_->SetArrowStates(ButtonState::Up, ButtonState::Disabled);
}

void CRemoteControlListBox::SetCurSel(int16_t index)
{
    // DrawItem goes by this mark, so it has to change along with the list box's own selection.
    pressedItem_ = index;
    CListBox::SetCurSel(index);
}

// Resets the marks without a repaint and leaves hover tracking and its timer alone.
void CRemoteControlListBox::ClearMarks()
{
    pressedItem_ = -1;
    hoverItem_ = -1;
}

void CRemoteControlListBox::ClearHover()
{
    // The rectangle still covers the row that was marked, so its highlight is painted over. The
    // timer is left to EndHover.
    InvalidateRect(&hoverItemRect_, TRUE);
    hoverItem_ = -1;
    hoverTracking_ = false;
}

int16_t CRemoteControlListBox::ItemFromPoint(int x, int y, int* outside) const
{
    const int h = itemHeight_;
    // Rounds up, then takes one off: with rows 16 high, y from 1 to 16 gives row 0 and 17 to 32
    // gives row 1. The result is not held to the item count, so a point below the last row yields
    // an index past the end.
    const int row = h == -1 ? -1 : (y + h - 1) / h - 1;
    // With empty hover bounds the caller's flag is left untouched, so it should be set beforehand.
    if (outside != nullptr && !IsRectEmpty(&hoverBounds_)) {
        const POINT p{x, y};
        *outside = PtInRect(&hoverBounds_, p) ? 0 : 1;
    }
    return static_cast<int16_t>(row + GetTopIndex());
}

BOOL CRemoteControlListBox::BeginHover()
{
    hoverTracking_ = true;
    if (hoverBounds_.left == 0 && hoverBounds_.top == 0 && hoverBounds_.right == 0 && hoverBounds_.bottom == 0)
        GetClientRect(&hoverBounds_);
    // No mouse moves arrive once the cursor has left the window, so a timer watches for that and
    // OnTimer ends the hover.
    SetTimer(kListHoverTimerId, kHoverTimerPeriodMs, nullptr);
    return TRUE;
}

void CRemoteControlListBox::EndHover()
{
    hoverTracking_ = false;
    ClearHover();
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        KillTimer(kListHoverTimerId);
}

void CRemoteControlListBox::InvalidateItem(int index)
{
    if (index < 0)
        return;
    RECT area{};
    // An index past the last item has no rectangle and is ignored.
    if (GetItemRect(index, &area) != LB_ERR)
        InvalidateRect(&area, TRUE);
}

void CRemoteControlListBox::OnMouseMove(UINT, CPoint point)
{
    if (PanelAppActive() == 0)
        return;
    if (!hoverTracking_)
        BeginHover();
    const int16_t index = ItemFromPoint(point.x, point.y, nullptr);
    if (index != pressedItem_ && index != hoverItem_) {
        // The old row is invalidated before its rectangle is overwritten, otherwise its highlight
        // would remain.
        InvalidateRect(&hoverItemRect_, TRUE);
        hoverItem_ = index;
        hoverItemRect_ = RECT{};
        GetItemRect(index, &hoverItemRect_);
        // The label above reaches descent_ pixels into this row, so the repaint area starts that
        // much higher to have it drawn again: top 26 with descent 3 becomes 23. A row at the very
        // top stays as it is.
        if (hoverItemRect_.top > descent_)
            hoverItemRect_.top -= descent_;
        InvalidateRect(&hoverItemRect_, TRUE);
    }
    Default();
}

BOOL CRemoteControlListBox::OnEraseBkgnd(CDC* dc)
{
    // TRUE without painting tells Windows the background is done, so the old pixels stay until the
    // rows are drawn over them.
    if (noErase_)
        return TRUE;
    RECT client{};
    GetClientRect(&client);
    FillPanelColour(dc->GetSafeHdc(), client, backgroundColor_);
    return TRUE;
}

void CRemoteControlListBox::OnLButtonDown(UINT, CPoint point)
{
    if (hoverTracking_)
        EndHover();
    // Invalidates the old row and then the new one, so the former mark disappears. The mark moves
    // before Default, so whatever the list box draws there already shows it.
    InvalidateItem(pressedItem_);
    pressedItem_ = ItemFromPoint(point.x, point.y, nullptr);
    InvalidateItem(pressedItem_);
    Default();
}

void CRemoteControlListBox::OnLButtonUp(UINT, CPoint)
{
    // A second click that came quickly is a lone release, not a double click.
    MSG waiting{};
    PeekMessage(&waiting, nullptr, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_REMOVE);
    Default();
}

void CRemoteControlListBox::OnTimer(UINT_PTR id)
{
    if (id != kListHoverTimerId)
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    // The hover bounds are in client coordinates, while the cursor position is given for the
    // screen.
    ScreenToClient(&cursor);
    if (!PtInRect(&hoverBounds_, cursor))
        EndHover();
}
