/*
 * Windows created here share one window procedure, which appends each message to a single
 * process-wide log, offers it to an optional test handler, and falls back to the default
 * procedure. The log and the handler outlive individual tests, so a fixture clears both before it
 * creates windows. Window classes are registered on demand, one for each class style, and a
 * recorded sequence can be turned into readable text for comparison.
 */
#include "WindowTestSupport.h"

#include "platform/win/Controls.h"

#include <cstdio>
#include <map>

namespace vl::platform::testing {
namespace {

// Empty until SetHandler stores something, and empty again after SetHandler(nullptr).
Handler& CurrentHandler()
{
    static Handler h;
    return h;
}

// Logging comes before the handler runs, so a message the handler answers is still recorded. An
// ignored message is kept out of the log only; the handler and the default procedure still get it.
LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MessageLog& log = Log();
    bool ignored = false;
    for (UINT m : log.ignored)
        ignored = ignored || m == msg;
    // Growing the vector can move its entries, so a pointer from Last() holds only until the next
    // message is logged.
    if (!ignored)
        log.entries.push_back(LoggedMessage{hwnd, msg, wParam, lParam});
    // Calling an empty std::function throws, hence the test first.
    if (CurrentHandler()) {
        LRESULT r = 0;
        // On false, whatever the handler put in r is dropped and the default result is returned.
        if (CurrentHandler()(hwnd, msg, wParam, lParam, &r))
            return r;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

MessageLog& Log()
{
    static MessageLog log;
    return log;
}

void SetHandler(Handler handler) { CurrentHandler() = std::move(handler); }

// The returned pointer stays valid for later calls, because map nodes don't move when other styles
// are added.
const char* LoggingClass(UINT classStyle)
{
    static std::map<UINT, std::string> names;
    auto it = names.find(classStyle);
    if (it != names.end())
        return it->second.c_str();
    // CS_DBLCLKS is 8, so the default class is "TestLogging8".
    std::string name = "TestLogging" + std::to_string(classStyle);
    WNDCLASS wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = name.c_str();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClass(&wc);
    // Returns the map's copy of the name, since the local string dies here.
    return names.emplace(classStyle, name).first->second.c_str();
}

HWND MakeTopLevel(const char* title, int x, int y, int w, int h, DWORD style)
{
    return CreateWindowEx(0, LoggingClass(), title, style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
}

HWND MakeEditInOwner()
{
    vl::platform::RegisterControlClasses();
    HWND owner = MakeTopLevel("Owner", 100, 100, 400, 300);
    // The edit has its own class, so its messages bypass the log; only its owner's are recorded.
    // Destroying the owner destroys the edit too.
    return CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 300, 100, owner, nullptr,
                          nullptr, nullptr);
}

// Keeps order and repeats: WM_CREATE then 0x0400 gives "CREATE 0x0400", and an empty list gives an
// empty string.
std::string Names(const std::vector<UINT>& messages)
{
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_MOVE, "MOVE"}, {WM_SIZE, "SIZE"},
        {WM_ACTIVATE, "ACTIVATE"}, {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"}, {WM_ENABLE, "ENABLE"},
        {WM_PAINT, "PAINT"}, {WM_CLOSE, "CLOSE"}, {WM_ERASEBKGND, "ERASEBKGND"}, {WM_SHOWWINDOW, "SHOWWINDOW"},
        {WM_ACTIVATEAPP, "ACTIVATEAPP"}, {WM_CANCELMODE, "CANCELMODE"}, {WM_MOUSEACTIVATE, "MOUSEACTIVATE"},
        {WM_GETMINMAXINFO, "GETMINMAXINFO"}, {WM_WINDOWPOSCHANGING, "WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WINDOWPOSCHANGED"}, {WM_NCCREATE, "NCCREATE"}, {WM_NCDESTROY, "NCDESTROY"},
        {WM_NCCALCSIZE, "NCCALCSIZE"}, {WM_NCPAINT, "NCPAINT"}, {WM_NCACTIVATE, "NCACTIVATE"},
        {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"}, {WM_NCLBUTTONDBLCLK, "NCLBUTTONDBLCLK"}, {WM_KEYDOWN, "KEYDOWN"},
        {WM_KEYUP, "KEYUP"}, {WM_CHAR, "CHAR"}, {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSKEYUP, "SYSKEYUP"},
        {WM_SYSCHAR, "SYSCHAR"}, {WM_SYSCOMMAND, "SYSCOMMAND"}, {WM_TIMER, "TIMER"}, {WM_MOUSEMOVE, "MOUSEMOVE"},
        {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"}, {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "RBUTTONDOWN"}, {WM_RBUTTONUP, "RBUTTONUP"}, {WM_PARENTNOTIFY, "PARENTNOTIFY"},
        {WM_CAPTURECHANGED, "CAPTURECHANGED"}, {WM_MOVING, "MOVING"}, {WM_SIZING, "SIZING"},
        {WM_ENTERSIZEMOVE, "ENTERSIZEMOVE"}, {WM_EXITSIZEMOVE, "EXITSIZEMOVE"}, {WM_STYLECHANGING, "STYLECHANGING"},
        {WM_STYLECHANGED, "STYLECHANGED"}, {WM_SETTEXT, "SETTEXT"}, {WM_ENTERIDLE, "ENTERIDLE"}, {WM_SETCURSOR, "SETCURSOR"},
        {WM_QUERYNEWPALETTE, "QUERYNEWPALETTE"}};
    std::string out;
    for (UINT m : messages) {
        if (!out.empty())
            out += ' ';
        auto it = names.find(m);
        if (it != names.end()) {
            out += it->second;
        } else {
            // Four digits is a minimum; a 32-bit value needs at most eight, plus "0x" and the
            // terminator, 11 in all.
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%04X", m);
            out += buf;
        }
    }
    return out;
}

} // namespace vl::platform::testing
