/*
 * Draws the side panel's buttons and turns mouse releases into button states. Buttons with text
 * swap their window text for an art name while the base class draws, then lay the real text over
 * the art; the shared panelDrawGuard flag stays set meanwhile, so a drawing request raised by the
 * swap returns at once. The release handlers end hover tracking first, test the point against the
 * client area, and pass the message on last, after the new state is set. Page tabs also tell their
 * owner which page to select and when to show or restore a title.
 */
#include "panel/PanelButtons.h"

#include <algorithm>

#include "panel/PanelShellCalls.h"
#include "panel/RemotePanelPage.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/HelpContext.h"

namespace {

constexpr COLORREF kPanelTextColour = RGB(255, 255, 255);
constexpr COLORREF kDisabledTextColour = RGB(128, 128, 128);

constexpr PanelTabFacts kPanelTabs[] = {
    {1636, 55572, "fixt24", "fixtxt"},
    {1637, 55573, "shart24", "shartxt"},
    {1638, 1657, "nett24", "nettxt"},
    {1651, 55571, "gett24", "gettxt"},
};

// Gives 0 when there is no screen DC, which the callers' test for 16 bits and more then treats
// like a palette screen.
int ScreenBitsPerPixel()
{
    HDC screen = GetDC(nullptr);
    const int bits = screen != nullptr ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return bits;
}

// PtInRect leaves out the right and bottom edges, so a button 40 pixels wide takes x from 0 to 39.
bool InsideClient(const CWnd& wnd, CPoint point)
{
    RECT client{};
    wnd.GetClientRect(&client);
    return PtInRect(&client, point) != FALSE;
}

// Draws `text` in the panel font of `strings` over `area`.
void DrawPanelText(HDC dc, CFont& font, const CString& text, RECT area, COLORREF colour, int16_t format)
{
    HGDIOBJ oldFont = SelectObject(dc, font.GetSafeHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawText(dc, text, -1, &area, static_cast<UINT>(format));
    // The old font must go back before returning, because the callers delete `font` straight
    // afterwards and GDI does not delete a font that is still selected.
    SelectObject(dc, oldFont);
}

// Holds the window text swapped for the art's name for the length of one
// drawing; the swap's own drawing is absorbed by the drawing guard.
class ArtName {
public:
    // The old text is read in the initialiser list, before the body overwrites it. While the
    // object lives the window text is the art's name, so the real caption has to come from
    // Saved().
    ArtName(CWnd& wnd, const CString& art) : wnd_(wnd), saved_(wnd.GetWindowText()) { wnd_.SetWindowText(art); }
    ~ArtName() { wnd_.SetWindowText(saved_); }
    const CString& Saved() const { return saved_; }

private:
    CWnd& wnd_;
    CString saved_;
};

} // namespace

// ---- CRemoteControlButton -------------------------------------------------------

void CRemoteControlButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (IsUnderDropDown(m_hWnd))
        return;
    CFiveStateButton::DrawItem(item);
}

BOOL CRemoteControlButton::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- CIconTextButton ------------------------------------------------------------

CIconTextButton::CIconTextButton(const char* iconName) : iconName_(iconName != nullptr ? iconName : "")
{
    textFormat_ = kIconTextFormat;
    textColor_ = kPanelTextColour;
}

void CIconTextButton::LoadIconBitmap()
{
    m_bitmap.DeleteObject();
    HBITMAP icon = AfxLoadResourceBitmap(iconName_ + "U");
    if (icon != nullptr)
        m_bitmap.Attach(icon);
    // DrawItem draws this copy, since the window text holds the art's name during drawing. The
    // window must already be subclassed here.
    label_ = GetWindowText();
    fontStrings_ = ButtonFontStrings();
    BITMAP info{};
    if (m_bitmap.GetSafeHandle() != nullptr && m_bitmap.GetObject(sizeof info, &info) != 0) {
        iconWidth_ = info.bmWidth;
        iconHeight_ = info.bmHeight;
    } else {
        iconWidth_ = 0;
        iconHeight_ = 0;
    }
}

BOOL CIconTextButton::AutoLoad(UINT id, CWnd* parent)
{
    if (parent == nullptr || !SubclassDlgItem(id, parent))
        return FALSE;
    LoadIconBitmap();
    // The button is sized while the bitmap is still loaded. Afterwards the bitmap can go, because
    // iconWidth_ and iconHeight_ keep its measurements.
    if (label_.IsEmpty())
        SizeToContent();
    m_bitmap.DeleteObject();
    return TRUE;
}

void CIconTextButton::CreateLabelFont()
{
    CreatePanelFont(PanelString(fontStrings_.face), PanelString(fontStrings_.size), &labelFont_);
}

void CIconTextButton::DetachFromControl()
{
    labelFont_.DeleteObject();
    UnsubclassWindow();
}

void CIconTextButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr || IsUnderDropDown(m_hWnd))
        return;
    PanelControlState& shared = PanelControls();
    if (shared.panelDrawGuard)
        return;
    shared.panelDrawGuard = true;

    const RECT whole = item->rcItem;
    // A reference, not a copy: narrowing it changes the rectangle the base class draws in, so
    // `whole` is put back afterwards.
    RECT& icon = item->rcItem;
    icon.right = icon.left + iconWidth_;
    // Centres the icon vertically: in a button 40 high a 24 high icon moves down by 8 and covers 8
    // to 32. A button no taller than the icon keeps its own top and bottom.
    if (icon.bottom - icon.top > iconHeight_) {
        icon.top += (icon.bottom - icon.top - iconHeight_) / 2;
        icon.bottom = icon.top + iconHeight_;
    }
    {
        // The inner block ends the swap before the guard is cleared, so putting the window text
        // back is covered by the guard too.
        ArtName art(*this, iconName_);
        CRemoteControlButton::DrawItem(item);
    }
    item->rcItem = whole;
    if (!label_.IsEmpty()) {
        CreateLabelFont();
        RECT labelArea = whole;
        labelArea.left += iconWidth_ + 2;
        DrawPanelText(item->hDC, labelFont_, label_, labelArea, textColor_, textFormat_);
        labelFont_.DeleteObject();
    }
    shared.panelDrawGuard = false;
}

// ---- CheckButtonGroup -----------------------------------------------------------

void CheckButtonGroup::Add(CFiveStateButton* button)
{
    if (button != nullptr)
        buttons_.push_back(button);
}

void CheckButtonGroup::ReleaseOthers(CFiveStateButton* button)
{
    for (CFiveStateButton* other : buttons_)
        if (other != button && other->State() != ButtonState::Hover)
            other->SetState(ButtonState::Up);
}

void CheckButtonGroup::RemoveAll() { buttons_.clear(); }

// ---- CCustomCheckButton ---------------------------------------------------------

CCustomCheckButton::CCustomCheckButton(const char* iconName, CheckButtonGroup* group)
    : CIconTextButton(iconName), group_(group)
{
    if (group_ != nullptr)
        group_->Add(this);
}

void CCustomCheckButton::SetState(ButtonState state)
{
    // Only Selected goes on to the group. ReleaseOthers sets the other members to Up, which
    // returns below, so the calls do not run in circles.
    CIconTextButton::SetState(state);
    if (state != ButtonState::Selected)
        return;
    if (group_ != nullptr)
        group_->ReleaseOthers(this);
    checked_ = !checked_;
}

void CCustomCheckButton::SetGroup(CheckButtonGroup* group)
{
    // Returning early for the same group keeps the button from being listed in it twice.
    if (group == group_)
        return;
    group_ = group;
    if (group_ != nullptr)
        group_->Add(this);
}

void CCustomCheckButton::OnLButtonUp(UINT, CPoint point)
{
    if (HoverTracking())
        EndHover();
    if (InsideClient(*this, point)) {
        // In a group a release inside always selects, even on the button already chosen, so a
        // radio choice cannot be clicked off.
        if (group_ != nullptr) {
            SetState(ButtonState::Selected);
        } else if (!checked_) {
            SetState(ButtonState::Selected);
        } else {
            SetState(ButtonState::Up);
            // SetState changes checked_ only for Selected, so turning off clears it by hand.
            // Otherwise the next click would land in this branch again instead of selecting.
            checked_ = false;
        }
    } else {
        SetState(ButtonState::Up);
    }
    // Runs last because the button control's own procedure sends BN_CLICKED from here, and the
    // parent then reads the state set above.
    Default();
}

// ---- CCustomToggleButton --------------------------------------------------------

void CCustomToggleButton::SetState(ButtonState state)
{
    CRemoteControlButton::SetState(state);
    if (state == ButtonState::Up)
        toggledOn_ = false;
    else if (state == ButtonState::Selected)
        toggledOn_ = true;
}

void CCustomToggleButton::OnLButtonUp(UINT, CPoint point)
{
    if (HoverTracking())
        EndHover();
    if (InsideClient(*this, point))
        SetState(toggledOn_ ? ButtonState::Up : ButtonState::Selected);
    Default();
}

// ---- CRemoteControlTextButton ---------------------------------------------------

CRemoteControlTextButton::CRemoteControlTextButton() { textFormat_ = kTextButtonFormat; }

BOOL CRemoteControlTextButton::AutoLoad(UINT id, CWnd* parent)
{
    if (parent == nullptr || !SubclassDlgItem(id, parent))
        return FALSE;
    const CString art = kTextButtonArt;
    LoadBitmaps(art + "U", art + "D", art + "F", art + "X");
    HBITMAP hover = AfxLoadResourceBitmap(art + "O");
    m_hoverBitmap.DeleteObject();
    if (hover != nullptr)
        m_hoverBitmap.Attach(hover);
    // Only the main art is required; without hover art m_hoverBitmap just stays empty. The control
    // is already subclassed when this fails.
    if (m_bitmap.GetSafeHandle() == nullptr)
        return FALSE;
    fontStrings_ = ButtonFontStrings();
    SizeToContent();
    return TRUE;
}

void CRemoteControlTextButton::CreateCaptionFont()
{
    CreatePanelFont(PanelString(fontStrings_.face), PanelString(fontStrings_.size), &captionFont_);
}

void CRemoteControlTextButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr || IsUnderDropDown(m_hWnd))
        return;
    PanelControlState& shared = PanelControls();
    if (shared.panelDrawGuard)
        return;
    shared.panelDrawGuard = true;
    CString caption;
    {
        ArtName art(*this, kTextButtonArt);
        caption = art.Saved();
        CRemoteControlButton::DrawItem(item);
    }
    CreateCaptionFont();
    const COLORREF colour = State() == ButtonState::Disabled ? kDisabledTextColour : kPanelTextColour;
    DrawPanelText(item->hDC, captionFont_, caption, item->rcItem, colour, textFormat_);
    captionFont_.DeleteObject();
    shared.panelDrawGuard = false;
}

// ---- CRemoteStateControllerOKButton ---------------------------------------------

void CRemoteStateControllerOKButton::OnLButtonUp(UINT flags, CPoint point)
{
    if (HoverTracking())
        EndHover();
    // The page acts before the base handler finishes the click. That handler still uses this
    // button, so Run() must not destroy it.
    if (InsideClient(*this, point) && controller_ != nullptr)
        controller_->Run();
    CRemoteControlTextButton::OnLButtonUp(flags, point);
}

// ---- Page tabs ----------------------------------------------------------------------

const PanelTabFacts* FindPanelTab(int tabId)
{
    for (const PanelTabFacts& tab : kPanelTabs)
        if (static_cast<int>(tab.controlId) == tabId)
            return &tab;
    return nullptr;
}

CRemoteStateButton::CRemoteStateButton() { SetKeepBitmaps(true); }

CRemoteStateButton::~CRemoteStateButton() { DropHelpScope(); }

// Both EndHover and the destructor come here. The null test makes a repeated call do nothing, so
// there is one PopHelpContext for each scope created.
void CRemoteStateButton::DropHelpScope()
{
    if (hoverHelpScope_ == nullptr)
        return;
    delete hoverHelpScope_;
    hoverHelpScope_ = nullptr;
    PopHelpContext();
}

BOOL CRemoteStateButton::AutoLoad(UINT id, CWnd* parent)
{
    if (const PanelTabFacts* tab = FindPanelTab(static_cast<int>(id)))
        helpContextId_ = tab->helpContext;
    const int bits = ScreenBitsPerPixel();
    if (parent == nullptr || !SubclassDlgItem(id, parent))
        return FALSE;
    CString base = GetWindowText();
    // The last two characters of the window text are replaced by the deep-colour suffix: a
    // six-character name keeps its first four and gains "24". Names shorter than two characters,
    // and all names on screens below 16 bits, are used as they stand.
    if (bits >= 16 && base.GetLength() >= 2)
        base = base.Left(base.GetLength() - 2) + "24";
    LoadBitmaps(base + "U", base + "D", base + "F", base + "X");
    if (m_bitmap.GetSafeHandle() == nullptr)
        return FALSE;
    m_hoverBitmap.DeleteObject();
    if (HBITMAP hover = AfxLoadResourceBitmap(base + "O"))
        m_hoverBitmap.Attach(hover);
    SizeToContent();
    return TRUE;
}

void CRemoteStateButton::SetState(ButtonState state)
{
    if (state == ButtonState::Hover && State() == ButtonState::Selected)
        return;
    // A tab pressed while hovered still shows its title: dragged off before
    // the release it returns to Up from Down, and the title goes back then too.
    const bool showsItsTitle = State() == ButtonState::Hover || State() == ButtonState::Down;
    // Tested before the base call, because State() must still give the old state. Going from
    // Selected to Up, as when another tab is chosen, does not touch the title.
    if (showsItsTitle && state == ButtonState::Up) {
        if (owner_ != nullptr)
            owner_->RestoreTabTitle();
    } else if (state == ButtonState::Hover) {
        if (owner_ != nullptr)
            owner_->ShowTabTitle(this);
    }
    CRemoteControlButton::SetState(state);
}

// The null test keeps a repeated call from replacing a scope that is still held, which would leave
// the first one without its delete and pop.
BOOL CRemoteStateButton::BeginHover()
{
    // The tab of the shown page takes no hover, nor its help context.
    if (helpContextId_ != 0 && hoverHelpScope_ == nullptr && State() != ButtonState::Selected)
        hoverHelpScope_ = new HelpContextScope(static_cast<int32_t>(helpContextId_));
    return CRemoteControlButton::BeginHover();
}

void CRemoteStateButton::EndHover()
{
    CRemoteControlButton::EndHover();
    DropHelpScope();
}

void CRemoteStateButton::OnLButtonDown(UINT flags, CPoint point)
{
    CRemoteControlButton::OnLButtonDown(flags, point);
    PlayPanelSound(kPanelTabSoundString, true);
}

void CRemoteStateButton::OnLButtonUp(UINT, CPoint point)
{
    if (HoverTracking())
        EndHover();
    if (InsideClient(*this, point)) {
        // The tab is already Selected when the owner switches pages. A release outside sets no
        // state here and leaves it to the owner to restore the current page's tab.
        SetState(ButtonState::Selected);
        if (owner_ != nullptr)
            owner_->SelectPage(GetDlgCtrlID());
    } else if (owner_ != nullptr) {
        owner_->ReselectCurrentPage();
    }
    Default();
}

// ---- The title plate ----------------------------------------------------------------

void CControlStateText::SetPageTitle(int tabId, int hover)
{
    const int bits = ScreenBitsPerPixel();
    // The name is looked up only when the id changes; pageId_ starts at -1, so the first real tab
    // id gets its lookup. An id without a table row keeps the previous name.
    if (tabId != pageId_) {
        pageId_ = tabId;
        if (const PanelTabFacts* tab = FindPanelTab(tabId))
            titleName_ = bits >= 16 ? tab->deepTitle : tab->paletteTitle;
    }
    SetState(hover != 0 ? ButtonState::Hover : ButtonState::Selected);
    // The window text carries the name of the title art: tab 1638 gives "nett24" on a 32-bit
    // screen and "nettxt" on an 8-bit one.
    SetWindowText(titleName_);
    Invalidate(TRUE);
}
