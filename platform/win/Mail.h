// The mail system's simple "send documents" call. On this system the new
// message is handed to the desktop's mail hand-off program, xdg-email, with
// one "--attach <path>" pair per file: every path is an argument of its own,
// so no character in a file name (";" and blanks included) can split or join
// attachments, and no shell ever sees them.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

// Results of MAPISendDocuments, in the numbering of the simple mail call.
constexpr ULONG SUCCESS_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_FAILURE = 2;
constexpr ULONG MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;
// No mail hand-off program: it is missing, or it found no mail tool to hand
// the message to. Callers treat it as a mail system that cannot be loaded.
constexpr ULONG MAPI_E_NO_MAIL_SYSTEM = 0x7FFF0001;

namespace vl::platform {

// The program the message goes to; "xdg-email", looked up in PATH.
constexpr const char* kMailHandOffProgram = "xdg-email";

// "Loads" the mail system: true when the hand-off program is an executable
// file in PATH.
bool LoadMailSystem();

// Starts a new message with the files attached, in their order, and waits
// until the hand-off program ends. Meanwhile the owner window is disabled
// and the windows keep being painted. xdg-email cannot tell a cancelled
// message from a sent one, so MAPI_USER_ABORT is never answered. Exit 0 is
// SUCCESS_SUCCESS; a missing program or exit 3 (no mail tool)
// MAPI_E_NO_MAIL_SYSTEM; exit 2 or 5 (a file missing or unreadable)
// MAPI_E_ATTACHMENT_OPEN_FAILURE; anything else MAPI_E_FAILURE.
ULONG MAPISendDocuments(HWND owner, const std::vector<std::string>& paths);

// Runs the messages of every window while the process started by
// LaunchProcess runs (the owner disabled meanwhile); its exit code, or -1.
int WaitForProcessWhilePainting(int pid, HWND owner);

} // namespace vl::platform
