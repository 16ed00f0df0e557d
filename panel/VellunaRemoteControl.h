// The product's side panel: a dialog bar on template 550 that the main frame
// docks at its right edge. Its pages and buttons live on the template; the
// main frame makes it, keeps it and deletes it.
//
//   auto* panel = new CVellunaRemoteControl;
//   if (!panel->Create(frame, kSidePanelTemplate,
//                      CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS, kSidePanelId))
//       delete panel;
#pragma once

#include "platform/framework/DialogBar.h"

// The panel's dialog template and its control-bar id.
constexpr UINT kSidePanelTemplate = 550;
constexpr UINT kSidePanelId = 550;

class CVellunaRemoteControl : public CDialogBar {
    VL_RUNTIME_CLASS(CVellunaRemoteControl, CDialogBar)
public:
    CVellunaRemoteControl() = default;
    ~CVellunaRemoteControl() override;
};

// Brackets the creation of the panel's controls (and every page switch of
// the panel): on systems before version 4 the framework's three-dimensional
// control support would subclass those controls and is kept out of the way
// meanwhile. The window system here answers version 4 and its controls draw
// their own edges, so the scope has nothing to suspend.
class Ctl3dSuspendScope {
public:
    Ctl3dSuspendScope();
    ~Ctl3dSuspendScope();
    Ctl3dSuspendScope(const Ctl3dSuspendScope&) = delete;
    Ctl3dSuspendScope& operator=(const Ctl3dSuspendScope&) = delete;
};
