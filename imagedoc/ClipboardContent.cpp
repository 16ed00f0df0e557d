/*
 * Hands a content object to the application services and, on release, empties the system clipboard
 * before the engine's own image is let go.
 */
#include "imagedoc/ClipboardContent.h"

#include "imagedoc/EngineClipboard.h"
#include "model/ImagingAppServices.h"
#include "platform/win/Clipboard.h"
#include "platform/win/MainWindow.h"
#include "platform/win/User.h"

void ClipboardContent::MakeCurrent()
{
    if (ImagingAppServices* services = GetAppServices())
        services->SetClipboardContent(this);
}

void ClipboardContent::Release() { EmptyAppClipboard(); }

void ImageClipboardContent::Release()
{
    EmptyAppClipboard();
    ReleaseEngineClipboard();
}

void EmptyAppClipboard()
{
    HWND mainWindow = vl::platform::GetMainWindow();
    if (mainWindow == nullptr || !IsWindow(mainWindow))
        return;
    // Fails while another window has the clipboard open; its contents then stay, and the caller is
    // not told.
    if (!OpenClipboard(mainWindow))
        return;
    EmptyClipboard();
    CloseClipboard();
}
