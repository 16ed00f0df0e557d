// The product's status bar: three panes. The first shows messages and the
// progress of long operations, the second what the tool in use is doing, the
// third the modifier indicator and a small icon of the tool.
#pragma once

#include <cstdint>

#include "app/MainFrame.h"
#include "platform/framework/ControlWrappers.h"

constexpr UINT kToolStatusFirstString = 7219; // the tool texts: 7219 + number
constexpr UINT kModifierIndicatorString = 20109;
constexpr UINT kStatusIconsBitmap = 1411;
constexpr int kStatusIconWidth = 15;
constexpr int kToolPaneWidth = 225;
constexpr int kIndicatorPaneWidth = 60;

class CVellunaStatusBar : public CCustomStatusBar {
    VL_RUNTIME_CLASS(CVellunaStatusBar, CCustomStatusBar)
public:
    // Loads the icons of bitmap 1411 (15 pixels wide, light grey clear).
    CVellunaStatusBar();

    // Pane 2: seven blanks and string 20109 while bit 0 of the flags is set,
    // else seven blanks and one more.
    virtual void ShowModifierIndicator(int flags);
    // Pane 1: five blanks and string 7219 + number.
    virtual void ShowToolStatus(int number);
    // The icon drawn in pane 2; the whole bar is redrawn.
    virtual void ShowStatusIcon(int index);
    // Pane 1: the text as it is.
    virtual void ShowStatusText(LPCSTR text);
    // Draws the icon at the icon index in pane 2, when the pane has room.
    virtual void DrawStatusIcon();

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    UINT ToolTextId() const { return toolTextId_; }
    int16_t ModifierFlags() const { return modifierFlags_; }
    int IconIndex() const { return iconIndex_; }
    CImageList& Icons() { return icons_; }

private:
    // Sets a pane's text and shows it at once.
    void ShowPaneText(int pane, LPCSTR text);

    int32_t spare_ = 0;
    CImageList icons_;
    UINT toolTextId_ = kToolStatusFirstString + 1;
    int16_t modifierFlags_ = 0;
    // No icon until a tool names one.
    int iconIndex_ = -1;
};
