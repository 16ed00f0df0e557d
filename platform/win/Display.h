// The screen as the window system sees it: its size follows the display
// (the presenter's window), and everything waiting to be painted can be
// painted before a frame is shown.
#pragma once

#include "platform/win/WinTypes.h"

namespace vl::platform {

// Re-makes the screen at a new size (bits 0 keeps the depth). The desktop
// and the work area take the new size; maximised top-level windows fill it
// and the others are moved back within reach where they now stick out past
// the right or bottom edge; every top-level window hears WM_DISPLAYCHANGE
// and the whole screen is repainted.
bool ResizeScreen(int width, int height, int bits = 0);

// Sends WM_PAINT to every window with something to paint, now.
void PaintAllWindows();
// The same for everything but what lies inside MDI child windows (the
// documents' views): while long work changes a document, the desktop, the
// frames, bars and dialogs around it can be brought up to date safely.
void PaintOutsideDocuments();

// After a modal window has gone (a dialog, a message box, a menu whose
// command was chosen): paints what it uncovered now, documents included.
// The caller may start long work at once, whose frames leave the documents
// alone (PaintOutsideDocuments), and the modal window's image would stay
// over them until that work ends. Only where someone looks (an interactive
// presenter); headless, windows paint when the queue asks.
void PaintUncoveredByModal();

// The device contexts of windows taken (GetDC, GetWindowDC, GetDCEx) and not
// given back yet: what a drawing routine leaves behind shows here.
int HeldWindowDCs();

} // namespace vl::platform
