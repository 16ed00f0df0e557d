#include "services/EngineServices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"

namespace {

constexpr size_t kNameCapacity = 260;
constexpr int kHalfBuffer = 256; // each half of a box's text: the message and the detail

struct EngineServicesState {
    HINSTANCE resourceInstance = nullptr;
    char applicationName[kNameCapacity] = "";
    char programFolder[kNameCapacity] = "";
    HWND ownerWindow = nullptr; // null: the main window
    HWND modeless[kModelessWindowSlots] = {};
    int32_t modalUiFlag = 1; // 1 while no engine box or modal dialog is up
    int32_t boxLimitSwitch = 0;
    int16_t boxLimitCount = 0;
};

EngineServicesState g_state;
ReportErrorCodeHandler g_reportCode = nullptr;
ReportErrorWithArgsHandler g_reportWithArgs = nullptr;

void CopyName(char (&target)[kNameCapacity], const char* source)
{
    std::snprintf(target, sizeof target, "%s", source != nullptr ? source : "");
}

// One count of the box limit. False when the limit is on and used up; the
// count goes down whether or not the limit is on.
bool TakeBoxAllowance()
{
    if (g_state.boxLimitSwitch != 0 && g_state.boxLimitCount == 0)
        return false;
    g_state.boxLimitCount = static_cast<int16_t>(g_state.boxLimitCount - 1);
    return true;
}

// " (detail)" after the text; nothing for a detail of 0, which says nothing.
void AppendDetail(std::string& text, int16_t detail)
{
    if (detail == 0)
        return;
    char buffer[kHalfBuffer];
    std::snprintf(buffer, sizeof buffer, " (%d)", static_cast<int>(detail));
    text += buffer;
}

// The box bracket shared with the dialog kit's modal runner: the owner and
// the modeless windows take no input while the box is up.
int RunEngineBox(const std::string& text, UINT style)
{
    // A box raised while a modal dialog is up leaves the windows held and
    // the modal state on for that dialog.
    const EngineWindowsHold hold = HoldEngineWindows();
    const int answer = MessageBox(GetEngineOwnerWindow(), text.c_str(), g_state.applicationName, style);
    ReleaseEngineWindows(hold);
    return answer;
}

// Formats a resource text with the two numbers of a spill-space box. Only
// the integer conversions %d, %i, %u (optionally with 'l') and %% are
// understood; each takes the next of the two numbers. Anything else is
// copied as it stands, so a damaged text can never read past the numbers.
std::string FormatTwoNumbers(const char* format, int32_t first, int32_t second)
{
    std::string out;
    const int32_t numbers[2] = {first, second};
    int used = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* q = p + 1;
        if (*q == '%') {
            out += '%';
            p = q;
            continue;
        }
        if (*q == 'l')
            ++q;
        if ((*q == 'd' || *q == 'i' || *q == 'u') && used < 2) {
            char buffer[16];
            if (*q == 'u')
                std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(numbers[used]));
            else
                std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(numbers[used]));
            ++used;
            out += buffer;
            p = q;
            continue;
        }
        out += *p;
    }
    return out;
}

} // namespace

void InitEngineServices(HINSTANCE resourceInstance, const char* applicationName, const char* programFolder)
{
    g_state.resourceInstance = resourceInstance;
    CopyName(g_state.applicationName, applicationName);
    CopyName(g_state.programFolder, programFolder);
    for (HWND& slot : g_state.modeless)
        slot = nullptr;
}

UINT StatusStringId(int16_t code)
{
    if (code == kStatusFileEnded)
        return kGeneralFailureString + 2;
    if (code < 0 && code > -100)
        return kGeneralFailureString;
    return static_cast<uint16_t>(-code);
}

void ReportErrorCode(int16_t code, int16_t detail)
{
    if (code == kStatusAlreadyReported || detail == kStatusAlreadyReported)
        return;
    // errno is read before anything else can change it.
    const int lastError = errno;
    // Told, in a box or to the installed handler (or past the box limit):
    // a caller above that compares the count says nothing more of it.
    vl::platform::NoteUserTold();
    if (!TakeBoxAllowance())
        return;
    if (g_reportCode != nullptr) {
        g_reportCode(code, detail);
        return;
    }

    UINT stringId = StatusStringId(code);
    // A file that may grow no further (a size limit, a quota) is a full disk too.
    const bool diskFull = lastError == ENOSPC || lastError == EFBIG || lastError == EDQUOT;
    if ((code == kStatusWriteFailed && (diskFull || lastError == EBADF)) || detail == kStatusWriteFailed)
        stringId = kWriteFailedDiskString;
    char message[kHalfBuffer] = "";
    if (LoadResourceString(stringId, message, kHalfBuffer) <= 0) {
        // Never a bare number: the general text, and the code it stands for.
        LoadResourceString(kGeneralFailureString, message, kHalfBuffer);
        if (detail == 0)
            detail = code;
    }
    std::string text = message;
    AppendDetail(text, detail);
    RunEngineBox(text, MB_OK);
}


int ReportErrorWithArgs(int16_t code, int16_t detail, int32_t first, int32_t second)
{
    if (!TakeBoxAllowance())
        return 0;
    if (g_reportWithArgs != nullptr)
        return g_reportWithArgs(code, detail, first, second);
    if (code != kStatusSpillSpaceInfo && code != kStatusSpillSpaceQuestion)
        return -1;

    char format[kHalfBuffer] = "";
    LoadResourceString(static_cast<uint16_t>(-code), format, kHalfBuffer);
    std::string text = FormatTwoNumbers(format, first, second);
    AppendDetail(text, detail);
    const UINT style = code == kStatusSpillSpaceInfo ? MB_OK : MB_OKCANCEL;
    return RunEngineBox(text, style) == IDOK ? 0 : -1;
}

void SetMessageBoxLimit(int32_t limitSwitch, int16_t count)
{
    g_state.boxLimitSwitch = limitSwitch;
    g_state.boxLimitCount = count;
}

MessageBoxLimit GetMessageBoxLimit() { return MessageBoxLimit{g_state.boxLimitSwitch, g_state.boxLimitCount}; }

int ShowEngineMessage(const char* text)
{
    return MessageBox(GetFocus(), text != nullptr ? text : "", g_state.applicationName, MB_OK);
}

int LoadResourceString(UINT id, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    return LoadString(g_state.resourceInstance, id, buffer, size);
}

std::string LoadResourceText(UINT id, int size)
{
    if (size <= 0)
        return {};
    std::string text(static_cast<size_t>(size), '\0');
    const int copied = LoadResourceString(id, text.data(), size);
    text.resize(copied > 0 ? std::strlen(text.c_str()) : 0);
    return text;
}

std::string FormatResourceText(const char* format, const char* text, int number)
{
    std::string out;
    if (format == nullptr)
        return out;
    bool textUsed = text == nullptr, numberUsed = false;
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !textUsed) {
            out += text;
            textUsed = true;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && !numberUsed) {
            out += std::to_string(number);
            numberUsed = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

HINSTANCE GetEngineResourceInstance() { return g_state.resourceInstance; }

const char* GetApplicationName() { return g_state.applicationName; }

const char* GetProgramFolder() { return g_state.programFolder; }

void SetEngineOwnerWindow(HWND window) { g_state.ownerWindow = window; }

HWND GetEngineOwnerWindow()
{
    return g_state.ownerWindow != nullptr ? g_state.ownerWindow : vl::platform::GetMainWindow();
}

HWND RegisterModelessWindow(HWND window)
{
    for (HWND& slot : g_state.modeless) {
        if (slot == nullptr) {
            slot = window;
            return window;
        }
    }
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(kModelessWindowSlots));
}

int UnregisterModelessWindow(HWND window)
{
    for (int i = 0; i < kModelessWindowSlots; ++i) {
        if (g_state.modeless[i] == window && window != nullptr) {
            g_state.modeless[i] = nullptr;
            return i;
        }
    }
    return -1;
}

int CountModelessWindows()
{
    int count = 0;
    for (HWND slot : g_state.modeless)
        count += slot != nullptr ? 1 : 0;
    return count;
}

HWND GetModelessWindow(int n)
{
    for (HWND slot : g_state.modeless) {
        if (slot != nullptr && n-- == 0)
            return slot;
    }
    return nullptr;
}

void DisableEngineWindows()
{
    EnableWindow(GetEngineOwnerWindow(), FALSE);
    for (HWND slot : g_state.modeless) {
        if (slot != nullptr)
            EnableWindow(slot, FALSE);
    }
}

void EnableEngineWindows()
{
    EnableWindow(GetEngineOwnerWindow(), TRUE);
    for (HWND slot : g_state.modeless) {
        if (slot != nullptr)
            EnableWindow(slot, TRUE);
    }
}

EngineWindowsHold HoldEngineWindows()
{
    EngineWindowsHold hold;
    HWND owner = GetEngineOwnerWindow();
    hold.ownerWasEnabled = owner == nullptr || IsWindowEnabled(owner);
    hold.wasModal = IsModalUiActive() != 0;
    DisableEngineWindows();
    BeginModalUi();
    return hold;
}

void ReleaseEngineWindows(const EngineWindowsHold& hold)
{
    if (!hold.wasModal)
        EndModalUi();
    if (hold.ownerWasEnabled)
        EnableEngineWindows();
}

void BeginModalUi() { g_state.modalUiFlag = 0; }

void EndModalUi() { g_state.modalUiFlag = 1; }

int IsModalUiActive() { return g_state.modalUiFlag == 0 ? 1 : 0; }

int32_t Add808(int32_t value) { return value + 808; }

void SetReportErrorCodeHandler(ReportErrorCodeHandler handler) { g_reportCode = handler; }

void SetReportErrorWithArgsHandler(ReportErrorWithArgsHandler handler) { g_reportWithArgs = handler; }
