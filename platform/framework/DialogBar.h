// A control bar made from a dialog template: its controls sit in a bar
// along an edge of the frame (usually left or right), keep the template's
// size across the bar, and send their commands to the frame when the bar
// does not handle them itself.
#pragma once

#include "platform/framework/ControlBar.h"

class CDialogBar : public CControlBar {
    VL_RUNTIME_CLASS(CDialogBar, CControlBar)
public:
    CDialogBar();
    // FALSE when the template is missing or the window cannot be made.
    BOOL Create(CWnd* parent, UINT idTemplate, UINT style, UINT id);
    BOOL Create(CWnd* parent, LPCSTR templateName, UINT style, UINT id);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    // Enables and checks the bar's controls through the bar's own update
    // handlers first, then the frame's routing; push buttons and owner-drawn
    // buttons whose command nobody on that route handles are disabled.
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

    // The template's size.
    CSize m_sizeDefault;
};
