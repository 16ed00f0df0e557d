// The progress service: updates, stages, texts, the progress window and its
// message pump. The status-bar side is in StatusProgress.cpp.
#include "services/ProgressWindow.h"

#include <algorithm>
#include <cstring>

#include "platform/win/Clock.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Presenter.h"
#include "platform/win/CommonControls.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiDraw.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/ProgressState.h"
#include "services/SystemEnvironment.h"

namespace {

void CopyText(char (&to)[kProgressTextSize], const char* from)
{
    if (from == nullptr)
        from = "";
    std::strncpy(to, from, kProgressTextSize - 1);
    to[kProgressTextSize - 1] = '\0';
}

HWND CancelButton(const ProgressState& p) { return p.windowExists ? GetDlgItem(p.window, IDCANCEL) : nullptr; }

// The arrow shows over the Cancel button, the wait cursor everywhere else.
bool PointerOverCancel(const ProgressState& p)
{
    HWND cancel = CancelButton(p);
    if (cancel == nullptr || !IsWindowVisible(cancel))
        return false;
    POINT at{};
    GetCursorPos(&at);
    return WindowFromPoint(at) == cancel;
}

// The window's status line: the status text, or the default text while
// neither a status text nor a title is set.
void ShownStatusLine(char (&line)[kProgressTextSize])
{
    const ProgressState& p = Progress();
    CopyText(line, p.statusText);
    if (line[0] == '\0' && !p.titleSet)
        LoadDefaultProgressText(line);
}

// An operation begins (or updates without having begun). At the outermost
// level that starts the job's wait too; an inner operation inside a stage
// starts it only when nothing began before it.
void StartWait(ProgressState& p, uint32_t now)
{
    p.startTick = now;
    if (p.depth == 0 || !p.jobStarted) {
        p.jobStartTick = now;
        p.jobStarted = 1;
    }
}

// A message box asks while an operation waits for its answer. Nothing
// moves in the progress window meanwhile, so it would only stand behind the
// box as an empty window (a titled one is up from the operation's first
// moment): it goes out of sight until the box is answered, and a window the
// operation makes meanwhile waits as well.
HWND BeforeMessageBox()
{
    ProgressState& p = Progress();
    if (p.boxDepth++ == 0) {
        p.windowHiddenForBox = nullptr;
        p.activeBeforeBox = 0;
        if (p.windowExists && IsWindowVisible(p.window)) {
            p.activeBeforeBox = GetActiveWindow() == p.window ? 1 : 0;
            ShowWindow(p.window, SW_HIDE);
            p.windowHiddenForBox = p.window;
        }
    }
    return p.windowHiddenForBox;
}

void AfterMessageBox()
{
    ProgressState& p = Progress();
    if (p.boxDepth <= 0 || --p.boxDepth > 0)
        return;
    HWND hidden = p.windowHiddenForBox;
    p.windowHiddenForBox = nullptr;
    // The operation goes on: its window comes back where it was, drawn,
    // and with the keys when it had them (Escape cancels through it).
    if (hidden != nullptr && p.windowExists && p.window == hidden && IsWindow(hidden)) {
        ShowWindow(hidden, p.activeBeforeBox ? SW_SHOW : SW_SHOWNA);
        UpdateWindow(hidden);
    }
    p.activeBeforeBox = 0;
}

bool IsTaskSwitch(WPARAM command)
{
    const UINT c = static_cast<UINT>(command) & 0xFFF0;
    return c == SC_NEXTWINDOW || c == SC_PREVWINDOW || c == SC_TASKLIST || c == SC_HOTKEY;
}

} // namespace

ProgressState& Progress()
{
    static ProgressState state;
    static const bool bracketed = [] {
        vl::platform::SetMessageBoxBracket({BeforeMessageBox, AfterMessageBox});
        return true;
    }();
    (void)bracketed;
    return state;
}

void LoadDefaultProgressText(char (&text)[kProgressTextSize])
{
    if (LoadResourceString(kProgressDefaultTextString, text, kProgressTextSize) <= 0 || text[0] == '\0')
        CopyText(text, kProgressDefaultText);
}

// ---- Updates -------------------------------------------------------------------

int16_t UpdateProgress(int16_t mode, int16_t value)
{
    ProgressState& p = Progress();
    if (p.suppressed)
        return 0;
    const bool running = mode >= kProgressBegin && mode <= kProgressUpdateCancellable;
    if (p.replacement != nullptr) {
        SetCursorShape(running ? kCursorWait : kCursorArrow);
        p.replacement(value);
        return 0;
    }
    const uint32_t now = GetTickCount();
    if (mode == kProgressEnd) {
        p.startTick = 0;
        p.escapeTick = 0;
        value = 100;
        if (p.depth == 0) {
            p.jobStarted = 0;
            p.statusText[0] = '\0';
            p.titleSet = 0;
            DestroyProgressWindow();
            SetCursorShape(kCursorArrow);
            p.cancelled = 0;
        }
        DestroyStatusProgressControl();
    }
    if (mode == kProgressBegin)
        StartWait(p, now);
    DrawStatusProgress(p.statusText, mode < kProgressUpdate, value);
    if (running)
        SetCursorShape(PointerOverCancel(p) ? kCursorArrow : kCursorWait);
    if (mode == kProgressUpdate || mode == kProgressUpdateCancellable) {
        if (p.startTick == 0)
            StartWait(p, now);
        // Inside a stage the wait runs from the outermost job's start.
        const uint32_t since = p.depth > 0 && p.jobStarted ? p.jobStartTick : p.startTick;
        if (now - since > kProgressWindowDelayMs && (p.depth > 0 || !StatusProgressBarVisible()))
            CreateProgressWindow();
        SetProgressPercent(OverallProgressPercent(value));
    }
    // The work does not wait for messages, so nothing else would show the
    // status bar, the cursor or the window on the display until it ends.
    if (running)
        vl::platform::PresentDuringWork();
    if (mode == kProgressUpdateCancellable && (p.cancelled || PumpProgressMessages() == 1))
        return kStatusAlreadyReported;
    return 0;
}

int16_t OverallProgressPercent(int16_t inner)
{
    const ProgressState& p = Progress();
    long double range = 100;
    long double sum = 0;
    for (int i = 0; i < p.depth; ++i) {
        sum += range * p.done[i] / p.parts[i];
        range /= p.parts[i];
    }
    const long double total = sum + inner * range * 0.01L;
    if (!(total > 0))
        return 0;
    if (total >= 100)
        return 100;
    return static_cast<int16_t>(total);
}

void SetProgressPercent(int16_t percent)
{
    ProgressState& p = Progress();
    if (!p.windowExists || percent == p.windowPercent)
        return;
    SendDlgItemMessage(p.window, kProgressBarItem, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    p.windowPercent = percent;
}

int PumpProgressMessages()
{
    ProgressState& p = Progress();
    MSG msg;
    if (p.windowExists) {
        if (HWND cancel = CancelButton(p))
            ShowWindow(cancel, SW_SHOW);
        if (p.passAll) {
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (!p.windowExists || !IsDialogMessage(p.window, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessage(&msg);
                }
            }
        } else {
            while (p.windowExists && PeekMessage(&msg, p.window, 0, 0, PM_REMOVE | PM_NOYIELD)) {
                if (!IsDialogMessage(p.window, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessage(&msg);
                }
            }
        }
        // A quit signal (the system shutting down) cancels the operation as
        // its Cancel button would; the program then closes.
        if (vl::platform::QuitCancelsModalWindows())
            p.cancelled = 1;
        return p.cancelled ? 1 : 0;
    }
    const uint32_t now = GetTickCount();
    if (now - p.escapeTick >= kProgressEscapePollMs) {
        p.escapeTick = now;
        // A press of Escape, not the release of the press that cancelled
        // an earlier operation.
        if (PeekMessage(&msg, GetFocus(), WM_KEYDOWN, WM_CHAR, PM_REMOVE) && msg.wParam == VK_ESCAPE &&
            msg.message != WM_KEYUP) {
            p.cancelled = 1;
            return 1;
        }
        if (vl::platform::QuitCancelsModalWindows()) {
            p.cancelled = 1;
            return 1;
        }
    }
    return 0;
}

// ---- Texts and window --------------------------------------------------------

void BeginProgress(int16_t level, unsigned stringId)
{
    if (level != 0)
        return;
    ProgressState& p = Progress();
    if (LoadResourceString(stringId, p.title, kProgressTextSize) <= 0 || p.title[0] == '\0')
        LoadDefaultProgressText(p.title);
    p.statusText[0] = '\0';
    p.titleSet = 1;
    CreateProgressWindow();
}

void SetProgressTitle(const char* text)
{
    ProgressState& p = Progress();
    CopyText(p.title, text);
    p.titleSet = 1;
    CreateProgressWindow();
}

void SetProgressTitleText(const char* text)
{
    CreateProgressWindow();
    ProgressState& p = Progress();
    if (!p.windowExists)
        return;
    SetDlgItemText(p.window, kProgressTitleItem, text != nullptr ? text : "");
    if (HWND item = GetDlgItem(p.window, kProgressTitleItem))
        UpdateWindow(item);
}

void EndProgressTitle()
{
    Progress().titleSet = 0;
    DestroyProgressWindow();
}

void SetProgressText(const char* text)
{
    ProgressState& p = Progress();
    CopyText(p.statusText, text);
    if (p.statusText[0] == '\0' && !p.titleSet)
        LoadDefaultProgressText(p.statusText);
    DrawStatusProgress(p.statusText, 1, p.windowPercent);
    if (p.windowExists) {
        SetDlgItemText(p.window, kProgressStatusItem, p.statusText);
        if (HWND item = GetDlgItem(p.window, kProgressStatusItem))
            UpdateWindow(item);
    }
}

void SetProgressTextById(unsigned id)
{
    char text[kProgressTextSize] = "";
    if (id != 0 && LoadResourceString(id, text, kProgressTextSize) <= 0)
        LoadDefaultProgressText(text);
    SetProgressText(text);
}

void SetProgressCancelText(const char* text)
{
    ProgressState& p = Progress();
    if (p.windowExists)
        SetDlgItemText(p.window, IDCANCEL, text != nullptr ? text : "");
}

void SetProgressDetailText(const char* text)
{
    ProgressState& p = Progress();
    if (!p.windowExists)
        return;
    SetDlgItemText(p.window, kProgressTitleItem, text != nullptr ? text : "");
    if (HWND item = GetDlgItem(p.window, kProgressTitleItem))
        UpdateWindow(item);
}

void CreateProgressWindow()
{
    ProgressState& p = Progress();
    if (p.windowExists || !p.windowAllowed)
        return;
    HWND window = CreateDialogParam(GetEngineResourceInstance(), MAKEINTRESOURCE(kProgressDialogId),
                                    GetEngineOwnerWindow(), ProgressDialogProc, 0);
    if (window == nullptr)
        return;
    p.window = window;
    p.windowExists = 1;
    p.windowPercent = 0;
    p.cancelled = 0;
    // Made while a message box asks: shown once it is answered.
    if (p.boxDepth > 0) {
        p.windowHiddenForBox = window;
        p.activeBeforeBox = 1;
        return;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}

void DestroyProgressWindow()
{
    ProgressState& p = Progress();
    if (!p.windowExists || p.titleSet)
        return;
    if (HWND owner = GetEngineOwnerWindow())
        SetActiveWindow(owner);
    HWND window = p.window;
    p.window = nullptr;
    p.windowExists = 0;
    DestroyWindow(window);
}

void SetProgressWindowAllowed(int32_t flag) { Progress().windowAllowed = flag; }
void SetProgressSuppressed(int32_t flag) { Progress().suppressed = flag; }
void SetProgressPassAllMessages(int32_t flag) { Progress().passAll = flag; }
void SetProgressPlacementHook(ProgressPlacementHook hook) { Progress().placementHook = hook; }
void SetProgressCallback(ProgressCallback callback) { Progress().replacement = callback; }

void ProgressHookDoesNothing(int32_t, int32_t) {}

INT_PTR ProgressDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    ProgressState& p = Progress();
    switch (msg) {
    case WM_INITDIALOG: {
        char line[kProgressTextSize];
        ShownStatusLine(line);
        SetDlgItemText(dialog, kProgressStatusItem, line);
        if (p.titleSet)
            SetDlgItemText(dialog, kProgressTitleItem, p.title);
        CenterOverMainWindow(dialog);
        // Cancel shows once messages are pumped and a press can be seen.
        if (HWND cancel = GetDlgItem(dialog, IDCANCEL))
            ShowWindow(cancel, SW_HIDE);
        return TRUE;
    }
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        RECT area{};
        if (GetClipBox(dc, &area) == NULLREGION || area.right <= area.left)
            GetClientRect(dialog, &area);
        const COLORREF face = UseNewShellLook() ? GetSysColor(COLOR_BTNFACE) : RGB(192, 192, 192);
        HBRUSH brush = CreateSolidBrush(face);
        FillRect(dc, &area, brush);
        DeleteObject(brush);
        return TRUE;
    }
    case WM_COMMAND:
        p.cancelled = 1;
        return TRUE;
    case WM_SYSCOMMAND:
        // The operation keeps the user in the program unless everything is
        // let through (printing).
        if (!p.passAll && IsTaskSwitch(wParam))
            return TRUE;
        return FALSE;
    default: return FALSE;
    }
}

// ---- Stages ------------------------------------------------------------------

int16_t PushProgressStage(int16_t parts)
{
    ProgressState& p = Progress();
    const int16_t before = p.depth;
    if (p.depth >= kProgressStageLimit)
        return before;
    // A first stage opened before anything began: the job's wait starts at
    // its first operation, not at a job that ended earlier.
    if (before == 0 && p.startTick == 0)
        p.jobStarted = 0;
    p.done[p.depth] = 0;
    p.parts[p.depth] = std::max<int16_t>(parts, 1);
    ++p.depth;
    return before;
}

void SetProgressDepth(int16_t depth)
{
    Progress().depth = static_cast<int16_t>(std::clamp<int>(depth, 0, kProgressStageLimit));
}

int16_t GetProgressDepth() { return Progress().depth; }

void SetProgressStageDone(int16_t index, int16_t done)
{
    ProgressState& p = Progress();
    if (index < 0 || index >= p.depth)
        return;
    p.done[index] = done;
}

// ---- Placement ---------------------------------------------------------------

void CenterOverMainWindow(HWND window)
{
    ProgressState& p = Progress();
    if (p.placementHook != nullptr) {
        p.placementHook(window);
        return;
    }
    RECT own{};
    if (!GetWindowRect(window, &own))
        return;
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT over{0, 0, screenWidth, screenHeight};
    HWND owner = GetEngineOwnerWindow();
    // The owner can be a window inside a frame, such as the picture view that
    // has the focus while an image dialog runs. Centring over that small
    // area would push a large dialog into the screen's corner, so a child
    // owner stands for the top-level window it belongs to.
    if (owner != nullptr && IsWindow(owner) && (GetWindowLong(owner, GWL_STYLE) & WS_CHILD) != 0) {
        HWND top = GetAncestor(owner, GA_ROOTOWNER);
        if (top != nullptr)
            owner = top;
    }
    if (owner != nullptr && IsWindow(owner))
        GetWindowRect(owner, &over);
    int left = (over.left + over.right) / 2 - width / 2;
    int top = (over.top + over.bottom) / 2 - height / 2;
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    if (left + width > screenWidth)
        left = screenWidth - width;
    if (top + height > screenHeight)
        top = screenHeight - height;
    MoveWindow(window, left, top, width, height, TRUE);
}

// ---- State -------------------------------------------------------------------

HWND GetProgressWindow() { return Progress().windowExists ? Progress().window : nullptr; }
const char* GetProgressStatusText() { return Progress().statusText; }
const char* GetProgressTitle() { return Progress().title; }
int32_t IsProgressCancelled() { return Progress().cancelled; }

bool IsProgressRunning()
{
    const ProgressState& p = Progress();
    return p.startTick != 0 || p.depth > 0;
}

void ResetProgress()
{
    ProgressState& p = Progress();
    DestroyStatusProgressControl();
    if (p.windowExists && IsWindow(p.window))
        DestroyWindow(p.window);
    p = ProgressState{};
    ForgetProgressFont();
}
