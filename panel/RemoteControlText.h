// A text plate of the side panel: an owner-drawn button window that shows
// its text in the panel font, white on the panel's dark colour, or over
// whatever lies behind it when transparent. It reports nothing. While an
// open drop-down list covers it, it draws no text and erases only the part
// the list leaves uncovered.
//
//   CRemoteControlText label;
//   label.SubclassDlgItem(IDC_LABEL, panelBar);   // or Create(...) a button
//   label.InitializeText();                       // width of its text
//   label.SetTransparent(true);                   // over the panel's art
#pragma once

#include <cstdint>

#include "panel/FiveStateButton.h"
#include "platform/framework/ControlWrappers.h"

// The panel's dark colour behind opaque plates.
constexpr COLORREF kPlateBackgroundColor = RGB(35, 43, 59);

class CRemoteControlText : public CButton {
    VL_RUNTIME_CLASS(CRemoteControlText, CButton)
public:
    CRemoteControlText();
    ~CRemoteControlText() override;

    void DrawItem(DRAWITEMSTRUCT* item) override;
    // Takes the window text, chooses the font strings for the screen and
    // makes the window as wide as the text (its height stays).
    virtual void InitializeText();

    // `TextFont` := the panel font of the plate's strings.
    void CreateTextFont();
    // Gives the window back to its dialog item (before the plate is
    // attached to another one).
    void DetachFromControl();

    const CString& Text() const { return text_; }
    PanelFontStrings FontStrings() const { return fontStrings_; }
    int16_t TextFormat() const { return textFormat_; }
    void SetTextFormat(int16_t format) { textFormat_ = format; }
    void SetTextColor(COLORREF colour) { textColor_ = colour; }
    void SetBackgroundColor(COLORREF colour) { backgroundColor_ = colour; }
    COLORREF BackgroundColor() const { return backgroundColor_; }
    bool Transparent() const { return (flags_ & kTransparent) != 0; }
    void SetTransparent(bool on);

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    static constexpr uint16_t kTransparent = 0x0001;

    CFont textFont_;
    CString text_;
    PanelFontStrings fontStrings_{836, 8138};
    int16_t textFormat_ = 36; // single line, vertically centred, left
    COLORREF textColor_ = RGB(255, 255, 255);
    COLORREF backgroundColor_ = kPlateBackgroundColor;
    uint16_t flags_ = 0;
};
