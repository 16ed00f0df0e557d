// The program's main window, recorded once, here. The framework's main
// window (CWinApp::m_pMainWnd, AfxGetMainWnd), the engine's owner window
// unless something moved it, the drawing interrupt test, the single-instance
// hand-over, the application's clipboard and the display's quit request all
// read this one record, so they cannot disagree about which window it is.
//
// Requests to quit that come from outside the program (a quit signal, the
// display's close button, a lost display) go through RequestQuit. The main
// window is closed for them only by the outermost message loop: a message
// box or dialog that is up when the request comes stays up, the code that
// opened it runs to its end, and the close follows once the last modal loop
// has ended. Closing the main window from inside a modal loop would free the
// documents and frames that the code waiting on the box still uses. An open
// menu closes at once, choosing nothing. A quit signal (the system shutting
// down) does not wait for anyone to answer: each box and dialog up is
// cancelled in turn, as its Cancel (else No) button would, from the
// innermost out, and the close then asks what it always asks.
#pragma once

#include "platform/win/WinTypes.h"

namespace vl::platform {

// Names the main window; null forgets it.
void SetMainWindow(HWND hwnd);
// The window named, as it was named: null when none is, and a handle that no
// longer names a window once that window is gone (handles are never reused).
HWND GetMainWindow();

// Asks the program to quit. With no main window yet (start-up), the next
// message loop ends (WM_QUIT). Otherwise the request is held and the message
// loop is woken; ActOnQuitRequest, called by the outermost loop, closes the
// main window.
void RequestQuit();
// As RequestQuit, and every box and dialog up (and each one shown before the
// close) is cancelled instead of waiting to be answered.
void RequestQuitCancellingModalWindows();
// True while such a request is held: the modal loops cancel their windows.
bool QuitCancelsModalWindows();
// Holds a request to close the main window that came while it could not be
// acted on (WM_CLOSE reaching a disabled main window or a modal loop).
void HoldQuitRequest();
bool QuitRequestHeld();
// True while the main window may act on a close: it exists, is enabled and
// no modal loop runs.
bool MainWindowMayClose();
// Called by the outermost message loop between messages: when a request is
// held and the main window may close, sends it WM_CLOSE (as File Exit does)
// and answers true.
bool ActOnQuitRequest();

} // namespace vl::platform
