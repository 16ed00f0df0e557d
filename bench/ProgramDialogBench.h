// The program's own dialogs in a benchmark: a 1024 x 768 screen of 32 bits
// with its palettes and blitter, the resource library beside the program
// with the engine services, the dialog kit and the framework on it, the
// product's command objects, and an owner window that is also the main
// window. Its end takes all of it back, every window included.
#pragma once

#include "app/ProductCommandObjects.h"
#include "bench/BenchCommandObjects.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/framework/Module.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Controls.h"
#include "platform/win/Folders.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace vl::bench {

struct ProgramDialogBench {
    ProgramDialogBench(int ownerLeft, int ownerTop, int ownerWidth, int ownerHeight)
    {
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
        InitDisplayBlit();
        SetProgressSuppressed(1);
        resources = LoadLibrary((vl::platform::ProgramFolder() + "../bin/KESTROVA.DLL").c_str());
        if (resources == nullptr)
            return;
        InitEngineServices(resources, "Velluna", "");
        InitDialogKit(resources, "Velluna");
        SetBitmapResourceInstance(resources);
        AfxSetResourceHandle(resources);
        vl::platform::RegisterControlClasses();
        owner = vl::test::MakeOwnerWindow("Main", ownerLeft, ownerTop, ownerWidth, ownerHeight);
        SetEngineOwnerWindow(owner);
        vl::platform::SetMainWindow(owner);
        RegisterProductCommandObjects(app.registry);
    }
    ~ProgramDialogBench()
    {
        app.registry.DeleteObjects();
        app.registry.FreeNodes();
        vl::platform::SetMainWindow(nullptr);
        SetEngineOwnerWindow(nullptr);
        vl::platform::test::ResetWindowSystem();
        SetBitmapResourceInstance(nullptr);
        InitDialogKit(nullptr, "");
        InitEngineServices(nullptr, "Velluna", "");
        if (resources != nullptr)
            FreeLibrary(resources);
        SetProgressSuppressed(0);
        EndDisplayBlit();
        FreeScreenPalettes();
    }
    ProgramDialogBench(const ProgramDialogBench&) = delete;
    ProgramDialogBench& operator=(const ProgramDialogBench&) = delete;

    BenchCommandApp app;
    HMODULE resources = nullptr;
    HWND owner = nullptr;
};

} // namespace vl::bench
