// The product's application object: the class of the program's one
// application object. It registers the product's command objects, starts the
// program through the imaging layer's start-up and adds the product's own
// steps before the message loop and at exit.
#pragma once

#include "app/ImagingAppBase.h"

class CVellunaRemoteControl;

// "Direct Catalog" / "Download Option": 100 to 103.
constexpr int32_t kDefaultDownloadOption = 100;

class CProductApp : public CImagingAppBase {
public:
    CProductApp();

    BOOL InitInstance() override;
    int ExitInstance() override;
    void RegisterCommandObjects() override;
    void SetActiveViewKind(int kind) override;
    // The product's main frame, with the side panel.
    CFrameWnd* CreateMainFrame() override;

    // The side panel, which the main frame makes and owns.
    void SetControlPanel(CVellunaRemoteControl* panel) { controlPanel_ = panel; }
    CVellunaRemoteControl* GetControlPanel() const { return controlPanel_; }
    // The splash window while it is up, else none; the main frame repaints
    // it when the system palette changes.
    virtual HWND GetSplashWindow();
    bool IsSplashUp() const { return SplashUp() != 0; }

    int32_t DownloadOption() const { return downloadOption_; }
    int32_t ActiveViewKind() const { return activeViewKind_; }

private:
    int32_t downloadOption_ = kDefaultDownloadOption;
    int32_t activeViewKind_ = 0;
    CVellunaRemoteControl* controlPanel_ = nullptr;
};
