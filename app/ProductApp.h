// The product's application object: the class of the program's one
// application object. It registers the product's command objects, starts the
// program through the imaging layer's start-up and adds the product's own
// steps before the message loop and at exit.
#pragma once

#include "app/ImagingAppBase.h"

// "Direct Catalog" / "Download Option": 100 to 103.
constexpr int32_t kDefaultDownloadOption = 100;

class CProductApp : public CImagingAppBase {
public:
    CProductApp();

    BOOL InitInstance() override;
    int ExitInstance() override;
    void RegisterCommandObjects() override;
    void SetActiveViewKind(int kind) override;

    int32_t DownloadOption() const { return downloadOption_; }
    int32_t ActiveViewKind() const { return activeViewKind_; }

private:
    int32_t downloadOption_ = kDefaultDownloadOption;
    int32_t activeViewKind_ = 0;
};
