#include "app/ProductApp.h"

#include "app/CommandRegistry.h"
#include "app/VellunaFrame.h"
#include "prefs/PreferencesBlock.h"

#include <new>

CProductApp::CProductApp() : CImagingAppBase("Velluna") {}

BOOL CProductApp::InitInstance()
{
    if (InitializeApplication() == 0)
        return FALSE;
    const BYTE red[4] = {255, 0, 0, 0};
    SetForegroundColor(red);
    downloadOption_ = kDefaultDownloadOption;
    downloadOption_ = static_cast<int32_t>(GetProfileInt("Direct Catalog", "Download Option", kDefaultDownloadOption));
    activeViewKind_ = 0;
    return TRUE;
}

int CProductApp::ExitInstance()
{
    // A copy that ended before its settings were opened writes none.
    if (!m_pszRegistryKey.IsEmpty())
        WriteProfileInt("Direct Catalog", "Download Option", downloadOption_);
    ShutdownEngine();
    return CImagingAppBase::ExitInstance();
}

void CProductApp::RegisterCommandObjects()
{
    commandRegistry_ = new (std::nothrow) CommandRegistry();
    if (commandRegistry_ != nullptr)
        RegisterProductCommandObjects(*commandRegistry_);
}

void CProductApp::SetActiveViewKind(int kind)
{
    activeViewKind_ = kind;
    CImagingAppBase::SetActiveViewKind(kind);
}

CFrameWnd* CProductApp::CreateMainFrame() { return LoadMainFrame(new (std::nothrow) CVellunaFrame()); }

// No splash window is made yet.
HWND CProductApp::GetSplashWindow() { return nullptr; }
