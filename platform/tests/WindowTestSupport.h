// A window class that records the messages its windows receive, for tests of
// the window system.
#pragma once

#include "platform/win/TestDriver.h"
#include "platform/win/User.h"

#include <functional>
#include <string>
#include <vector>

namespace vl::platform::testing {

struct LoggedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class MessageLog {
public:
    // Messages that only add noise to sequences are left out unless asked for.
    std::vector<UINT> ignored{WM_NCHITTEST, WM_SETCURSOR, WM_GETTEXT, WM_GETTEXTLENGTH, WM_NCMOUSEMOVE};
    std::vector<LoggedMessage> entries;

    void Clear() { entries.clear(); }
    std::vector<UINT> Messages(HWND only = nullptr) const
    {
        std::vector<UINT> out;
        for (const auto& e : entries)
            if (only == nullptr || e.hwnd == only)
                out.push_back(e.message);
        return out;
    }
    int Count(UINT message, HWND only = nullptr) const
    {
        int n = 0;
        for (const auto& e : entries)
            if (e.message == message && (only == nullptr || e.hwnd == only))
                ++n;
        return n;
    }
    const LoggedMessage* Last(UINT message) const
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->message == message)
                return &*it;
        return nullptr;
    }
};

// The log all windows of the logging class write to, and an optional
// handler that may answer a message before the default handling.
MessageLog& Log();
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
void SetHandler(Handler handler);

// Registers (once) a logging class with the given class style and returns its name.
const char* LoggingClass(UINT classStyle = CS_DBLCLKS);

// A shown top-level window of the logging class.
HWND MakeTopLevel(const char* title, int x, int y, int w, int h, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE);

// A shown multi-line edit of 300 x 100 in a top-level window of its own;
// registers the control classes first.
HWND MakeEditInOwner();

std::string Names(const std::vector<UINT>& messages);

} // namespace vl::platform::testing
