// The engine's process-wide state and its message boxes. Every engine routine
// reports failure as a signed 16-bit status; this is the one place where a
// status becomes a message for the user. The state here (resource library,
// application name, program folder, registered modeless windows) is filled
// once at start-up and only read afterwards; the owner window follows the
// main window.
//
// The statuses themselves are listed in services/Status.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"
#include "services/Status.h"

// The text shown for a write failure caused by a full disk or a bad handle.
constexpr UINT kWriteFailedDiskString = 266;
// The text of a status whose own string is missing: the box then shows the
// status as its detail.
constexpr UINT kGeneralFailureString = 7000;

// The string that says `code`: -code for the engine's statuses; the small
// statuses of the lower layers (-1 to -99), whose numbers the library's own
// strings take, have theirs from 7000 up (-2, a file that ends inside a part
// it announced, is 7002; the others share 7000).
UINT StatusStringId(int16_t code);

// Slots of the modeless-window table.
constexpr int kModelessWindowSlots = 30;

// Stores the resource library, copies the application name and the program
// folder (each cut to 259 characters) and clears the modeless-window table.
// Called once by start-up after the resource library is loaded; the engine's
// image tables are brought up beside it by the engine layer.
void InitEngineServices(HINSTANCE resourceInstance, const char* applicationName, const char* programFolder);

// Shows the text of status `code` (StatusStringId) followed by " (detail)"
// when the detail is not 0, in a box with OK, owned by the engine owner
// window and captioned with the application name. A write failure (-7003)
// caused by a full disk or a bad handle (errno 28 or 9), and any code whose
// detail is -7003, shows string 266 instead. A code without a text shows the
// general failure text with the code as its detail. Nothing is shown when
// code or detail is -12345, nor once the box limit is used up. Every
// report, shown or not, counts as told (vl::platform::UserToldCount).
void ReportErrorCode(int16_t code, int16_t detail);

// The two spill-space boxes: -7049 informs (OK), -7050 asks (OK and Cancel);
// their texts take `first` and `second` (KB needed, KB free). Answers 0 for
// OK, or when the box limit suppressed the box, and -1 otherwise. Any other
// code shows nothing and answers -1.
int ReportErrorWithArgs(int16_t code, int16_t detail, int32_t first, int32_t second);

// The box limit: with the switch on, boxes are counted down from `count` and
// none is shown once the count is 0.
void SetMessageBoxLimit(int32_t limitSwitch, int16_t count);
// The limit in force, for a caller that puts it back afterwards.
struct MessageBoxLimit {
    int32_t limitSwitch = 0;
    int16_t count = 0;
};
MessageBoxLimit GetMessageBoxLimit();
// While it lives no box is shown (a count of 0); the limit in force before
// comes back at its end.
class ScopedNoMessageBoxes {
public:
    ScopedNoMessageBoxes() : saved_(GetMessageBoxLimit()) { SetMessageBoxLimit(1, 0); }
    ~ScopedNoMessageBoxes() { SetMessageBoxLimit(saved_.limitSwitch, saved_.count); }
    ScopedNoMessageBoxes(const ScopedNoMessageBoxes&) = delete;
    ScopedNoMessageBoxes& operator=(const ScopedNoMessageBoxes&) = delete;

private:
    MessageBoxLimit saved_;
};

// A box with a literal text, owned by the window with the focus; it neither
// disables the engine windows nor counts against the box limit.
int ShowEngineMessage(const char* text);

// String `id` of the resource library into `buffer` of `size` bytes; the
// bytes copied, 0 when the string is absent.
int LoadResourceString(UINT id, char* buffer, int size);
// The same string as text, as much of it as a buffer of `size` bytes holds
// (size - 1 characters); "" when it is absent.
std::string LoadResourceText(UINT id, int size = 1024);
// A resource text used as a format: its first "%s" takes `text` (when not
// null), its first "%d" takes `number`, "%%" is a percent sign, and every
// other conversion stays as text, so that no text can steer the formatting.
std::string FormatResourceText(const char* format, const char* text, int number);

HINSTANCE GetEngineResourceInstance();
const char* GetApplicationName();
// Ends with '/'.
const char* GetProgramFolder();

// The owner of engine boxes and dialog-kit dialogs: the program's main
// window (vl::platform::GetMainWindow) unless a window has been set here.
// Other windows take the part for a while (the window with the focus around
// an edit dialog, a view's frame while it is active in place), which is why
// the owner is kept apart from the main window; setting null hands the part
// back to the main window.
void SetEngineOwnerWindow(HWND window);
HWND GetEngineOwnerWindow();

// The modeless windows that an engine box or modal dialog disables while it
// is up. Register stores the window in the first free slot and answers it;
// with every slot taken nothing is stored and 30 is answered. Unregister
// clears the first slot holding the window and answers its index (-1 when
// the window is absent).
HWND RegisterModelessWindow(HWND window);
int UnregisterModelessWindow(HWND window);
int CountModelessWindows();
// The n-th occupied slot's window in slot order, null when fewer are taken.
HWND GetModelessWindow(int n);

// Disable or enable the owner window and every registered modeless window.
// Enabling is unconditional, whatever each window's state was before;
// a nested modal window uses HoldEngineWindows below instead.
void DisableEngineWindows();
void EnableEngineWindows();

// The modal-UI flag: cleared while an engine box or modal dialog is up.
void BeginModalUi();
void EndModalUi();
int IsModalUiActive();

// A window run modally from wherever the program stands (an error box, a
// print dialog, a print job) holds the engine windows and the modal state
// while it is up, then puts back what it found: one raised inside another
// modal dialog leaves that dialog's hold in place.
struct EngineWindowsHold {
    bool ownerWasEnabled = true;
    bool wasModal = false;
};
EngineWindowsHold HoldEngineWindows();
void ReleaseEngineWindows(const EngineWindowsHold& hold);

int32_t Add808(int32_t value);

// Test seams: with a handler installed a report goes to it instead of a box
// (after the -12345 and box-limit rules); null goes back to the boxes.
using ReportErrorCodeHandler = void (*)(int16_t code, int16_t detail);
using ReportErrorWithArgsHandler = int (*)(int16_t code, int16_t detail, int32_t first, int32_t second);
void SetReportErrorCodeHandler(ReportErrorCodeHandler handler);
void SetReportErrorWithArgsHandler(ReportErrorWithArgsHandler handler);
