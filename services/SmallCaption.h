// Small captions of floating palettes (the editing tools' tool box, kit
// dialogs on shells without tool windows of their own): a caption about half
// as high as a normal one, along the top of the window or down its left
// side, with a system box at its start and minimise and maximise boxes at
// its end. The window answers its non-client messages through
// SmallCaptionNonClientProc, which draws and tracks the caption.
//
//   LRESULT ToolBoxProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
//   {
//       switch (msg) { ... }
//       return SmallCaptionNonClientProc(w, msg, wp, lp, 1);   // its default
//   }
//
// The window keeps its caption size in the property "ibSize" and, in
// "ibFlag", whether the system popup was just opened by a click on the
// system box, so that the click that closes it does not open it again.
#pragma once

#include "platform/win/User.h"
#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"

// Window style bits of small captions (kSmallCaptionStyle, 0x4000, is the
// horizontal one along the top).
constexpr LONG_PTR kSmallCaptionVerticalStyle = 0x8000;
constexpr const char* kSmallCaptionFlagProperty = "ibFlag";

// The parts of a small caption in screen coordinates; every rectangle is
// empty for a window without a small-caption bit or a part it does not
// have. Boxes leave out the separator line between them and the rest.
struct SmallCaptionParts {
    bool vertical = false;
    int size = 0;
    RECT caption{};
    RECT systemBox{};
    RECT minimizeBox{};
    RECT maximizeBox{};
};
SmallCaptionParts GetSmallCaptionParts(HWND window);

// The non-client messages of a small-caption window. With `passToDefault`
// 1 it calls DefWindowProc where the window would have it (a window using it
// as its default procedure); with 0 it leaves the default handling to its
// caller.
LRESULT SmallCaptionNonClientProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, int passToDefault);

// The height window sizing adds for the small caption ("ibSize" + 1).
int GetSmallCaptionSize(HWND window);
// A new caption size; the frame is recalculated. 0 (nothing stored) for
// size 0, else 1.
int SetSmallCaptionSize(HWND window, int size);
// Grows a client rectangle to the window rectangle: the frame on every side
// and the caption on the left (vertical) or at the top.
void SmallCaptionAdjustRect(HWND window, RECT* rect);

// The window procedure the kit puts on its small-caption dialogs, passing
// what the caption does not take to the dialog's own procedure.
LRESULT SmallCaptionSubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// Gives a kit dialog the small caption where the shell has no tool windows:
// marks it, puts SmallCaptionSubclassProc in front of its procedure, sets
// the caption's properties and shortens the window by what the caption
// saves.
void AttachSmallCaption(HWND dialog);

// Whether captions show their title (1 wherever the platform is known, set
// at WM_NCCREATE); without it inactive captions also keep the active text
// colour.
int SmallCaptionShowsText();

// Drawing, in the window's own context; nothing for a window without a small
// caption or while its parent is minimised.
void DrawSmallCaption(HWND window, bool active);
void DrawSmallCaptionSystemBox(HWND window, bool inverted);
// `hit` is HTMINBUTTON or HTMAXBUTTON.
void DrawSmallCaptionButton(HWND window, int hit, bool pressed);
