// The owner-drawn bitmap button every button and drop-down list of the side
// panel is built on (the catalog and photo-page windows place plain ones
// too). It shows one bitmap of the resource library for each of five
// states, named by the button's window text and a state letter ("rmbutt"
// draws "rmbuttU", "rmbuttD", ...), lights up while the pointer rests on it,
// shows a tool tip from a string resource and reports a click to its parent
// as a plain push button does (BN_CLICKED).
//
//   CFiveStateButton button;              // a dialog item captioned "rmbutt"
//   button.AutoLoad(IDC_GO, dialog);
//   button.SetToolTipId(kGoTipString);
//   button.SetState(ButtonState::Disabled);
//
// Also here: what all panel controls share, the hover slot (one button at a
// time lights up), the drop-down overlap rectangle, the drawing guard and
// the panel fonts.
#pragma once

#include <cstdint>

#include "platform/framework/BitmapButton.h"
#include "platform/framework/Dc.h"

enum class ButtonState : int16_t {
    Up = 0,       // "U"
    Down = 1,     // "D": the left button went down on it
    Selected = 2, // "F": checked, toggled on, the tab of the shown page
    Hover = 3,    // "O": the pointer rests on an Up button
    Disabled = 4, // "X"
};

// The letter that names a state's bitmap.
char ButtonStateSuffix(ButtonState state);

// The hover timer's id is the button's window handle value plus this.
constexpr UINT_PTR kHoverTimerOffset = 4432;
constexpr UINT kHoverTimerPeriodMs = 10;

class CFiveStateButton;

// State shared by every panel control of the program, kept in one place.
struct PanelControlState {
    int16_t hoverSlotBusy = 0;                       // 1 while a button holds the slot
    CFiveStateButton* hoverHolder = nullptr;         // the button whose timer runs
    CFiveStateButton* hoverWaitingButton = nullptr;  // asked while the slot was busy
    // While a drop-down list window stands among the panel controls inside a
    // modal engine window, its window rectangle (screen coordinates); panel
    // buttons and text plates that it overlaps do not draw.
    RECT dropDownOverlapRect{};
    // Set while an icon-text or text button draws (its window-text swap asks
    // for a drawing of its own) and while a drop-down list closes.
    bool panelDrawGuard = false;
};

PanelControlState& PanelControls();
// Tests: back to the starting state (no holder, nothing waiting).
void ResetPanelControls();

// True when the window's rectangle meets a non-empty overlap rectangle.
bool IsUnderDropDown(HWND window);

// Font strings of the resource library chosen by the screen's horizontal
// pixels per inch: buttons and plates 848/8139 at exactly 120, else
// 836/8138; lists 843/844 at 120, else 812/813.
struct PanelFontStrings {
    UINT face;
    UINT size;
};
PanelFontStrings ButtonFontStrings();
PanelFontStrings ListFontStrings();
// A string of the resource library ("" when it is missing).
CString PanelString(UINT id);

// Drawing the panel controls share: a bitmap copied into `area` from its
// origin (nothing when it cannot be selected), and `area` filled with a
// colour.
void CopyPanelBitmap(HDC target, HBITMAP bitmap, const RECT& area);
void FillPanelColour(HDC target, const RECT& area, COLORREF colour);

class CFiveStateButton : public CBitmapButton {
    VL_RUNTIME_CLASS(CFiveStateButton, CBitmapButton)
public:
    CFiveStateButton();
    // Stops the hover timer, gives up the hover slot (passing it to a waiting
    // button) and is no longer the waiting button.
    ~CFiveStateButton() override;

    ButtonState State() const { return state_; }
    bool HoverTracking() const { return hoverTracking_; }
    bool KeepBitmaps() const { return keepBitmaps_; }
    void SetKeepBitmaps(bool keep) { keepBitmaps_ = keep; }
    const RECT& HoverRect() const { return hoverRect_; }
    UINT ToolTipId() const { return toolTipId_; }
    UINT_PTR HoverTimerId() const;

    // Stores the id, takes away a tip that shows and enables tool tips.
    void SetToolTipId(UINT id);

    // Deletes what `font` holds and makes the font of the face and size
    // (a character height in pixels) strings; non-zero when it was made.
    static BOOL CreatePanelFont(LPCSTR faceName, LPCSTR size, CFont* font);

    void DrawItem(DRAWITEMSTRUCT* item) override;
    // Stores a different state and has the whole window drawn again; the
    // same state does nothing.
    virtual void SetState(ButtonState state);
    // Binds the dialog item and sizes the button to its Up art. With
    // KeepBitmaps all five bitmaps are loaded and kept (0 without Up art);
    // otherwise the answer is whether the item was bound.
    BOOL AutoLoad(UINT id, CWnd* parent) override;
    // Takes the hover slot (0 while another button holds it: this one then
    // waits for it) and starts the hover timer.
    virtual BOOL BeginHover();
    // Gives the slot up, back to Up, and hands the slot to a waiting button.
    virtual void EndHover();

    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // A button whose window goes gives up the hover slot and stops waiting.
    void OnDestroy() override;

    void SetHoverTracking(bool on) { hoverTracking_ = on; }
    // The state without redrawing (the subclasses' bookkeeping).
    void StoreState(ButtonState state) { state_ = state; }

    CBitmap m_hoverBitmap;

private:
    void ReleaseHoverSlot();
    void DrawFromResources(DRAWITEMSTRUCT* item, const CString& base);

    ButtonState state_ = ButtonState::Up;
    bool hoverTracking_ = false;
    bool keepBitmaps_ = false;
    RECT hoverRect_{};
    UINT toolTipId_ = 0;
};
