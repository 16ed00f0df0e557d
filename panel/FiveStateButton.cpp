/*
 * Draws panel buttons from bitmap resources, one picture per state, and lets one button at a time
 * hold a shared hover slot. A button's window text is the base name of its art, and a letter for
 * the state completes it. Mouse messages change the state, SetState asks for a repaint and
 * DrawItem picks the picture. BeginHover takes the slot or notes the button as waiting; a timer
 * notices that the pointer has left, and EndHover or ReleaseHoverSlot frees the slot and starts
 * the waiting button. Small helpers supply strings, font string ids, bitmap copies and fills.
 */
#include "panel/FiveStateButton.h"

#include <cstdlib>
#include <cstring>

#include "imaging/display/ScreenPalettes.h"
#include "panel/PanelShellCalls.h"
#include "platform/framework/Module.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"
#include "tools/FontCharSet.h"

namespace {

// The tool-tip flags a panel button asks for: the tip watches the button's
// own mouse messages, and shows while the program is not the active one.
constexpr UINT kTipWatchesWindow = TTF_SUBCLASS;
constexpr UINT kTipEvenWhenInactive = 0x40000000;

constexpr int kLargeFontPixelsPerInch = 120;

bool ScreenIsLargeFonts()
{
    HDC screen = GetDC(nullptr);
    const int perInch = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    // The test is for exactly 120 pixels per inch: 96, 144, or the 0 of a failed GetDC all count
    // as not large.
    return perInch == kLargeFontPixelsPerInch;
}

bool HasBitmap(const CBitmap& bitmap) { return bitmap.GetSafeHandle() != nullptr; }

// Replaces what `bitmap` holds by the named art; false when it is missing.
bool LoadNamed(CBitmap& bitmap, const CString& name)
{
    // The old bitmap must go first, as Attach expects an empty object. After a failed load
    // `bitmap` therefore stays empty, which DrawFromResources relies on when it tests HasBitmap.
    bitmap.DeleteObject();
    HBITMAP loaded = AfxLoadResourceBitmap(name);
    return loaded != nullptr && bitmap.Attach(loaded);
}

} // namespace

char ButtonStateSuffix(ButtonState state)
{
    switch (state) {
    case ButtonState::Up: return 'U';
    case ButtonState::Down: return 'D';
    case ButtonState::Selected: return 'F';
    case ButtonState::Hover: return 'O';
    case ButtonState::Disabled: return 'X';
    }
    return 'U';
}

PanelControlState& PanelControls()
{
    static PanelControlState state;
    return state;
}

void ResetPanelControls() { PanelControls() = PanelControlState{}; }

// An empty overlap rectangle means that nothing is covered. GetWindowRect yields screen
// coordinates, so the shared rectangle has to be in screen coordinates too.
bool IsUnderDropDown(HWND window)
{
    const RECT& overlap = PanelControls().dropDownOverlapRect;
    if (IsRectEmpty(&overlap) || window == nullptr)
        return false;
    RECT placed{};
    RECT meet{};
    GetWindowRect(window, &placed);
    return IntersectRect(&meet, &placed, &overlap) != FALSE;
}

PanelFontStrings ButtonFontStrings()
{
    return ScreenIsLargeFonts() ? PanelFontStrings{848, 8139} : PanelFontStrings{836, 8138};
}

PanelFontStrings ListFontStrings()
{
    return ScreenIsLargeFonts() ? PanelFontStrings{843, 844} : PanelFontStrings{812, 813};
}

// Copies unscaled from the bitmap's top left corner. The bitmap is selected out again before the
// DC goes, so that the caller can delete it afterwards.
void CopyPanelBitmap(HDC target, HBITMAP bitmap, const RECT& area)
{
    HDC memory = CreateCompatibleDC(target);
    if (memory == nullptr)
        return;
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (old != nullptr) {
        BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
    }
    DeleteDC(memory);
}

void FillPanelColour(HDC target, const RECT& area, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(target, &area, brush);
    DeleteObject(brush);
}

CString PanelString(UINT id)
{
    // Holds 255 characters and the terminator; longer strings are cut, and a missing one gives an
    // empty string.
    char text[256] = {};
    if (LoadString(AfxGetResourceHandle(), id, text, sizeof text) <= 0)
        return CString();
    return CString(text);
}

// ---- The button ------------------------------------------------------------------

CFiveStateButton::CFiveStateButton() = default;

CFiveStateButton::~CFiveStateButton() { ReleaseHoverSlot(); }

void CFiveStateButton::OnDestroy()
{
    ReleaseHoverSlot();
    CBitmapButton::OnDestroy();
}

// Runs from both OnDestroy and the destructor; a second call finds nothing of this button left to
// release.
void CFiveStateButton::ReleaseHoverSlot()
{
    PanelControlState& shared = PanelControls();
    // Cleared before the hand-over at the end, which would otherwise start a hover on the button
    // that is going away.
    if (shared.hoverWaitingButton == this)
        shared.hoverWaitingButton = nullptr;
    const bool windowAlive = m_hWnd != nullptr && ::IsWindow(m_hWnd);
    if (shared.hoverHolder != this) {
        if (hoverTracking_ && windowAlive)
            KillTimer(HoverTimerId());
        hoverTracking_ = false;
        return;
    }
    if (windowAlive)
        KillTimer(HoverTimerId());
    shared.hoverHolder = nullptr;
    if (shared.hoverSlotBusy > 0)
        --shared.hoverSlotBusy;
    hoverTracking_ = false;
    // The button that waited gets the slot it asked for.
    if (CFiveStateButton* next = shared.hoverWaitingButton)
        next->BeginHover();
}

UINT_PTR CFiveStateButton::HoverTimerId() const { return reinterpret_cast<UINT_PTR>(m_hWnd) + kHoverTimerOffset; }

void CFiveStateButton::SetToolTipId(UINT id)
{
    toolTipId_ = id;
    CancelToolTips();
    EnableToolTips(TRUE);
}

// `size` is the height as decimal text: "12" gives lfHeight -12, and the minus sign asks for
// character height instead of cell height. The zeroed LOGFONT keeps the face name terminated when
// strncpy cuts it.
BOOL CFiveStateButton::CreatePanelFont(LPCSTR faceName, LPCSTR size, CFont* font)
{
    if (font == nullptr)
        return FALSE;
    font->DeleteObject();
    LOGFONT description{};
    description.lfHeight = -std::atoi(size != nullptr ? size : "0");
    description.lfWeight = FW_NORMAL;
    if (faceName != nullptr)
        std::strncpy(description.lfFaceName, faceName, LF_FACESIZE - 1);
    HDC screen = ::GetDC(nullptr);
    if (screen != nullptr) {
        SetFontCharSet(&description, screen);
        ::ReleaseDC(nullptr, screen);
    }
    return font->CreateFontIndirect(&description);
}

void CFiveStateButton::SetState(ButtonState state)
{
    // Mouse moves set the same state again and again; returning here spares a repaint for each.
    if (state == state_)
        return;
    state_ = state;
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

// With kept art the base class loads the Up, Down, Selected and Disabled pictures and the Hover
// one is added here. Otherwise the control is only subclassed and each paint loads what it needs.
BOOL CFiveStateButton::AutoLoad(UINT id, CWnd* parent)
{
    BOOL result = FALSE;
    if (keepBitmaps_) {
        result = CBitmapButton::AutoLoad(id, parent);
        if (m_hWnd != nullptr)
            LoadNamed(m_hoverBitmap, GetWindowText() + "O");
    } else {
        result = parent != nullptr && SubclassDlgItem(id, parent);
        if (result)
            LoadNamed(m_bitmap, GetWindowText() + "U");
    }
    if (m_hWnd != nullptr)
        SizeToContent();
    // Without kept art the Up bitmap served only for the size.
    if (!keepBitmaps_)
        m_bitmap.DeleteObject();
    return result;
}

void CFiveStateButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr || m_hWnd == nullptr)
        return;
    DrawFromResources(item, GetWindowText());
}

// Palette screens build the picture for the DC at each paint, kept art uses the loaded members,
// and the last case loads and drops one bitmap. A missing picture falls back to Up: with base
// "ABC", Hover tries "ABCO", then "ABCU".
void CFiveStateButton::DrawFromResources(DRAWITEMSTRUCT* item, const CString& base)
{
    const bool paletteScreen = GetEnginePalette() != nullptr;
    CString name = base;
    if (paletteScreen || !keepBitmaps_)
        name += ButtonStateSuffix(state_);

    if (paletteScreen) {
        HBITMAP art = CreateBitmapFromResource(item->hDC, name);
        if (art == nullptr && state_ != ButtonState::Up)
            art = CreateBitmapFromResource(item->hDC, base + "U");
        if (art == nullptr)
            return;
        CopyPanelBitmap(item->hDC, art, item->rcItem);
        DeleteObject(art);
        return;
    }
    if (keepBitmaps_) {
        const CBitmap* use = &m_bitmap;
        switch (state_) {
        case ButtonState::Down: use = &m_bitmapSel; break;
        case ButtonState::Selected: use = &m_bitmapFocus; break;
        case ButtonState::Hover: use = &m_hoverBitmap; break;
        case ButtonState::Disabled: use = &m_bitmapDisabled; break;
        case ButtonState::Up: break;
        }
        if (!HasBitmap(*use))
            use = &m_bitmap;
        if (HasBitmap(*use))
            CopyPanelBitmap(item->hDC, static_cast<HBITMAP>(use->GetSafeHandle()), item->rcItem);
        return;
    }
    if (!LoadNamed(m_bitmap, name) && state_ != ButtonState::Up)
        LoadNamed(m_bitmap, base + "U");
    if (HasBitmap(m_bitmap))
        CopyPanelBitmap(item->hDC, static_cast<HBITMAP>(m_bitmap.GetSafeHandle()), item->rcItem);
    m_bitmap.DeleteObject();
}

// Returns TRUE only when this button got the slot. There is one waiting place, so a later asker
// replaces an earlier one.
BOOL CFiveStateButton::BeginHover()
{
    PanelControlState& shared = PanelControls();
    // A Selected button never hovers: one that was chosen while it waited
    // for the slot lets it go by (its hover would end it as Up).
    if (state_ == ButtonState::Selected) {
        if (shared.hoverWaitingButton == this)
            shared.hoverWaitingButton = nullptr;
        return FALSE;
    }
    if (shared.hoverSlotBusy != 0) {
        shared.hoverWaitingButton = this;
        return FALSE;
    }
    shared.hoverSlotBusy = 1;
    shared.hoverWaitingButton = nullptr;
    shared.hoverHolder = this;
    hoverTracking_ = true;
    // An all-zero rectangle means not yet set; the client area is then measured once and kept.
    if (hoverRect_.left == 0 && hoverRect_.top == 0 && hoverRect_.right == 0 && hoverRect_.bottom == 0)
        GetClientRect(&hoverRect_);
    SetTimer(HoverTimerId(), kHoverTimerPeriodMs, nullptr);
    return TRUE;
}

void CFiveStateButton::EndHover()
{
    PanelControlState& shared = PanelControls();
    // Only the holder gives the slot up, so the count never goes below 0.
    if (shared.hoverHolder == this) {
        // The slot must be free before the waiting button's BeginHover below, or that button would
        // just be put back to waiting.
        shared.hoverHolder = nullptr;
        if (shared.hoverSlotBusy > 0)
            --shared.hoverSlotBusy;
    }
    SetState(ButtonState::Up);
    hoverTracking_ = false;
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        KillTimer(HoverTimerId());
    if (CFiveStateButton* next = shared.hoverWaitingButton)
        next->BeginHover();
}

void CFiveStateButton::OnMouseMove(UINT flags, CPoint point)
{
    if (PanelAppActive() == 0)
        return;
    if (state_ == ButtonState::Selected)
        return;
    // Without the slot the move ends here; the button is now noted as waiting and gets its turn
    // when the holder gives up.
    if (!hoverTracking_ && !BeginHover())
        return;
    Default();
    if (PtInRect(&hoverRect_, point)) {
        if (!(flags & MK_LBUTTON) && state_ == ButtonState::Up)
            SetState(ButtonState::Hover);
    } else {
        // The timer, still running, ends the hover at its next tick.
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        SetState(ButtonState::Up);
        hoverTracking_ = false;
    }
}

void CFiveStateButton::OnLButtonDown(UINT, CPoint)
{
    SetState(ButtonState::Down);
    Default();
}

void CFiveStateButton::OnLButtonUp(UINT, CPoint)
{
    // Set before Default, because the button's own procedure sends the click from there; a state
    // chosen by the click's handler would otherwise be overwritten with Up.
    SetState(ButtonState::Up);
    Default();
}

void CFiveStateButton::OnTimer(UINT_PTR id)
{
    if (id != HoverTimerId())
        return;
    // The cursor is polled because a pointer that leaves the window sends it no further moves
    // unless it has the capture.
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    if (!PtInRect(&hoverRect_, cursor))
        EndHover();
}

BOOL CFiveStateButton::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXT) {
        auto* request = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        if (toolTipId_ != 0 && header->idFrom == toolTipId_) {
            // A resource id in place of a text pointer, together with hinst, makes the tip load
            // the string itself.
            request->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(toolTipId_));
            request->hinst = AfxGetResourceHandle();
            if (result != nullptr)
                *result = 1;
            return TRUE;
        }
        if (result != nullptr)
            *result = 0;
        return FALSE;
    }
    return CBitmapButton::OnNotify(wParam, lParam, result);
}

// Returns -1 for no tip. The id stored in uId comes back as idFrom in OnNotify, and the callback
// text makes the tip ask there for its string.
INT_PTR CFiveStateButton::OnToolHitTest(CPoint, TOOLINFO* info) const
{
    if (toolTipId_ == 0)
        return -1;
    if (info == nullptr)
        return toolTipId_;
    info->hwnd = m_hWnd;
    info->uId = toolTipId_;
    info->uFlags |= kTipWatchesWindow | kTipEvenWhenInactive;
    info->lpszText = const_cast<LPSTR>(LPSTR_TEXTCALLBACK);
    ::GetClientRect(m_hWnd, &info->rect);
    return 1;
}
