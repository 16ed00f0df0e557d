// For tests that run the program's own dialogs on real windows: the
// program's resource library installed for the engine services and the
// dialog kit, the common controls registered (the program does both at
// start-up) and a top-level window as the engine owner. Its end takes all
// of it back, every window included.
#pragma once

#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"

namespace vl::test {

class ProgramDialogHost {
public:
    explicit ProgramDialogHost(int ownerWidth = 400, int ownerHeight = 300)
    {
        resources_ = LoadProgramResources();
        if (resources_ == nullptr)
            return;
        InitEngineServices(resources_, "Velluna", "");
        InitDialogKit(resources_, "Velluna");
        InitCommonControls();
        owner_ = MakeOwnerWindow("Main", 20, 20, ownerWidth, ownerHeight);
        SetEngineOwnerWindow(owner_);
    }
    ~ProgramDialogHost()
    {
        SetEngineOwnerWindow(nullptr);
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        InitEngineServices(nullptr, "Velluna", "");
        if (resources_ != nullptr)
            FreeLibrary(resources_);
    }
    ProgramDialogHost(const ProgramDialogHost&) = delete;
    ProgramDialogHost& operator=(const ProgramDialogHost&) = delete;

    // Null when the resource library could not be loaded.
    HMODULE Resources() const { return resources_; }
    HWND Owner() const { return owner_; }

private:
    HMODULE resources_ = nullptr;
    HWND owner_ = nullptr;
};

} // namespace vl::test
