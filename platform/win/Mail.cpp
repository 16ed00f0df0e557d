#include "platform/win/Mail.h"

#include "platform/win/Presenter.h"
#include "platform/win/System.h"
#include "platform/win/User.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vl::platform {

namespace {

// xdg-email's exit codes.
constexpr int kExitSyntax = 1;
constexpr int kExitFileMissing = 2;
constexpr int kExitNoTool = 3;
constexpr int kExitNoAccess = 5;

bool IsUserInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

bool ExecutableInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr || *path == '\0')
        path = "/usr/local/bin:/usr/bin:/bin";
    std::string folders(path);
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        if (::access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool LoadMailSystem() { return ExecutableInPath(kMailHandOffProgram); }

int WaitForProcessWhilePainting(int pid, HWND owner)
{
    // The window with the keyboard loses it while the owner is disabled and
    // gets it back afterwards, as from a modal window.
    const HWND focus = ::GetFocus();
    const bool disabled = owner != nullptr && ::IsWindow(owner) && ::EnableWindow(owner, FALSE) == FALSE;
    int exitCode = -1;
    while (!PollProcess(pid, &exitCode)) {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The outer loop ends the program once the wait is over.
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // The other program has the user meanwhile: what is typed or
            // clicked here would run menus and commands under the waiting
            // one (closing the very document being sent), so it is dropped.
            if (IsUserInput(msg.message))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        // The loop never waits in the queue, where the screen is shown when
        // it goes idle: what was painted (the closed menu gone, windows
        // uncovered) is shown from here.
        CurrentPresenter().Present();
        ::usleep(5000);
    }
    if (disabled && ::IsWindow(owner))
        ::EnableWindow(owner, TRUE);
    if (focus != nullptr && ::IsWindow(focus) && ::IsWindowEnabled(focus) && ::GetFocus() != focus)
        ::SetFocus(focus);
    return exitCode;
}

ULONG MAPISendDocuments(HWND owner, const std::vector<std::string>& paths)
{
    std::vector<std::string> argv{kMailHandOffProgram};
    for (const std::string& path : paths) {
        argv.push_back("--attach");
        argv.push_back(path);
    }
    const int pid = LaunchProcess(argv);
    if (pid < 0)
        return MAPI_E_NO_MAIL_SYSTEM;
    switch (WaitForProcessWhilePainting(pid, owner)) {
    case 0: return SUCCESS_SUCCESS;
    case kExitNoTool: return MAPI_E_NO_MAIL_SYSTEM;
    case kExitFileMissing:
    case kExitNoAccess: return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    case kExitSyntax:
    default: return MAPI_E_FAILURE;
    }
}

} // namespace vl::platform
