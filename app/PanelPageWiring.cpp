/*
 * Connects the panel pages to the application object through a table of function pointers. The
 * adaptors look the application up at the time of the call, not at installation, and do nothing
 * when there is none of the right type; the device name calls go into the table directly.
 */
#include "app/PanelPageWiring.h"

#include "app/ProductApp.h"
#include "panel/PanelPageCalls.h"
#include "platform/framework/WinApp.h"
#include "services/DynString.h"

namespace {

// The cast gives null both when there is no application and when it is of another class, so
// callers need one test.
CProductApp* ProductApp() { return dynamic_cast<CProductApp*>(AfxGetApp()); }

void OpenByKindThroughApp(const char* path, int kind)
{
    if (CProductApp* app = ProductApp(); app != nullptr && path != nullptr)
        app->OpenFileByKind(path, kind);
}

void OpenCollectionThroughApp()
{
    if (CProductApp* app = ProductApp())
        app->OnOpenCollection();
}

void NewCollectionThroughApp()
{
    if (CProductApp* app = ProductApp())
        app->OnNewCollection();
}

void AcquireThroughApp(int pluginFlag, const char* deviceName)
{
    if (CProductApp* app = ProductApp())
        app->AcquireWithDownloadChoice(pluginFlag, deviceName);
}

// Without the application the folder is an empty string.
std::string WorkingFolderOfApp()
{
    CProductApp* app = ProductApp();
    return app != nullptr ? app->GetWorkingFolder() : std::string();
}

void SetWorkingFolderOfApp(const char* path)
{
    if (CProductApp* app = ProductApp())
        app->SetWorkingFolder(path);
}

void SetPictureDiskFolderOfApp(const char* folder)
{
    // A null folder is passed on as empty text.
    if (CProductApp* app = ProductApp())
        app->SetPictureDiskFolder(DynString(folder != nullptr ? folder : ""));
}

} // namespace

void InstallPanelPageCalls()
{
    PanelPageCalls calls;
    calls.openFileByKind = &OpenByKindThroughApp;
    calls.openCollection = &OpenCollectionThroughApp;
    calls.newCollection = &NewCollectionThroughApp;
    calls.acquireFromDevice = &AcquireThroughApp;
    calls.getTwainDeviceName = &GetTwainDeviceName;
    calls.setTwainDeviceName = &SetTwainDeviceName;
    calls.getWorkingFolder = &WorkingFolderOfApp;
    calls.setWorkingFolder = &SetWorkingFolderOfApp;
    calls.setPictureDiskFolder = &SetPictureDiskFolderOfApp;
    SetPanelPageCalls(calls);
}
