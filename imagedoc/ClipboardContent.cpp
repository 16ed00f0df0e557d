#include "imagedoc/ClipboardContent.h"

#include "platform/win/Clipboard.h"
#include "platform/win/MainWindow.h"
#include "platform/win/User.h"

void ClipboardContent::Release() { EmptyAppClipboard(); }

void EmptyAppClipboard()
{
    HWND mainWindow = vl::platform::GetMainWindow();
    if (mainWindow == nullptr || !IsWindow(mainWindow))
        return;
    if (!OpenClipboard(mainWindow))
        return;
    EmptyClipboard();
    CloseClipboard();
}
