#include "imagedoc/ClipboardContent.h"

#include "platform/present/Presenter.h"
#include "platform/win/User.h"

void ClipboardContent::Release() { EmptyAppClipboard(); }

void EmptyAppClipboard()
{
    HWND mainWindow = vl::platform::GetMainWindow();
    if (mainWindow == nullptr || !IsWindow(mainWindow))
        return;
    // The clipboard is held by the platform layer for the main window; with
    // no formats put there by this program there is nothing to empty yet.
}
