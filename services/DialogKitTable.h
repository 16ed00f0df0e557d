// The dialog kit's table of open dialogs. Every kit dialog has one record
// here from OpenDialogRecord to CloseDialogRecord: its window, template,
// bound items, the hooks through which its owner takes part in painting,
// mouse and keyboard handling, and its result. Callers never hold a record;
// they hold a WindowRef naming its slot and pass it to every kit call.
//
//   WindowRef ref = OpenDialogRecord(0, 136, BindMyItems);   // kNoWindowRef: give up
//   int16_t answer = RunModalDialog(ref, 136);               // 1 OK, 2 Cancel
//   // the OK and Cancel callbacks end with CloseDialogRecord(ref)
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

// A 32-bit reference: the kind in the high word, an index in the low word.
using WindowRef = uint32_t;

// Kinds of references. Kind 6 reaches the same records as kind 1; the
// program itself only makes kind 1. Kinds 3 and 5 name image windows and are
// only accepted by the drawing wrappers.
constexpr uint16_t kRefKindDialog = 1;
constexpr uint16_t kRefKindImageWindow = 3;
constexpr uint16_t kRefKindDefaultImageWindow = 5;
constexpr uint16_t kRefKindDialogAlias = 6;

// OpenDialogRecord's answer when no record could be opened.
constexpr WindowRef kNoWindowRef = 0xFFFFFFFFu;

constexpr int kDialogKitSlots = 40;
// The kit's off-screen drawing record has no window of its own to end.
constexpr int16_t kOffscreenDrawingTemplate = 31456;

// On shells without small captions of their own, the window style bit that
// marks a floating palette's small caption and the window property that
// holds its height.
constexpr LONG_PTR kSmallCaptionStyle = 0x4000;
constexpr const char* kSmallCaptionSizeProperty = "ibSize";

constexpr uint16_t WindowRefKind(WindowRef ref) { return static_cast<uint16_t>(ref >> 16); }
constexpr uint16_t WindowRefIndex(WindowRef ref) { return static_cast<uint16_t>(ref & 0xFFFFu); }
constexpr WindowRef MakeDialogRef(int slot) { return (WindowRef{kRefKindDialog} << 16) | static_cast<uint16_t>(slot); }

// Hooks of a record. Each learns which dialog it serves from the reference
// its owner keeps.
using DialogHook = void (*)();
using DialogControlColorHook = HBRUSH (*)(HWND dialog, HDC dc, HWND control, int type);
// Key flags (MK_*) and the pointer in the dialog's client coordinates.
using DialogMouseHook = void (*)(uint32_t keyFlags, ShortPoint point);
// 1 up, 2 down, 3 left, 4 right.
using DialogKeyHook = void (*)(int16_t direction);

struct DialogRecord {
    // Set when the window receives WM_INITDIALOG, null before.
    HWND window;
    int16_t templateId;
    // 1 when run by RunModalDialog, 0 when made by CreateModelessDialog.
    int32_t modal;
    // The first argument of OpenDialogRecord, kept for its caller.
    int16_t callerWord;
    // Sent with help requests; starts as the template id.
    int32_t helpContext;
    // The context the drawing wrappers draw into while a drawing bracket or
    // an item's painting is open.
    HDC drawingContext;
    // The window's screen rectangle, renewed on every move.
    ShortRect placement;
    // The user item that took the last button-down, 0 when none.
    int16_t capturedItem;
    // The bound items, back to back in bind order (DialogItems.h).
    HGLOBAL itemBlock;
    BYTE* items;
    int32_t itemsLength;
    // Given to EndDialog: 0 at WM_INITDIALOG, then the id of each push
    // button pressed.
    int16_t result;

    // Called once at WM_INITDIALOG, when the record knows its window; the
    // owner binds its items here.
    DialogHook initHook;
    // Called for WM_ERASEBKGND instead of the kit's background painting.
    DialogHook eraseHook;
    // Asked first on WM_CTLCOLORSTATIC.
    DialogControlColorHook controlColorHook;
    // Called at the end of every WM_PAINT, after the items.
    DialogHook paintHook;
    DialogHook moveHook;
    DialogMouseHook mouseMoveHook;
    DialogKeyHook keyHook;
    // Called for minimise and maximise instead of the default action.
    DialogHook sizeHook;
    // Called for WM_CLOSE and the close command instead of the default.
    DialogHook closeHook;
    DialogHook timerHook;
};

// ---- Records ------------------------------------------------------------------

// Opens a record in the lowest free slot and answers its kind-1 reference;
// kNoWindowRef (-1) when 40 are open or memory is short (nothing changes
// then).
WindowRef OpenDialogRecord(int16_t callerWord, int16_t templateId, DialogHook initHook);
// Kinds 1 and 6, or a bare slot number (a value below 65536); null for any
// other reference and for a slot outside the table or free.
DialogRecord* GetDialogRecord(WindowRef ref);
// The record's window, the low word taken as a signed slot; the kind is not
// looked at. Null for a slot outside the table or free.
HWND GetDialogWindow(WindowRef ref);
// The same with the low word taken as an unsigned slot.
HWND GetDialogWindowOfRef(WindowRef ref);
// The kind-1 reference of the open record whose window this is, 0 when none.
WindowRef FindDialogByWindow(HWND window);
// Releases what the items own, ends the window (EndDialog with the result
// for a modal record, DestroyWindow otherwise) and frees the slot. Kinds 1
// and 6; the strict form kind 1 only. A slot already free changes nothing.
void CloseDialogRecord(WindowRef ref);
void CloseDialogRecordStrict(WindowRef ref);

// The dialog addressed by item operations and the dialog procedure when they
// are given no reference.
void SetCurrentDialogIndex(int16_t slot);
int16_t GetCurrentDialogIndex();
// The current dialog's record, null when its slot is free.
DialogRecord* GetCurrentDialogRecord();

int16_t GetOpenDialogCount();
void GetOpenDialogCount(int16_t* count);

// ---- Placement and size ---------------------------------------------------------

void GetDialogRect(WindowRef ref, ShortRect* out);
// Replaces the kept placement; the window does not move.
void SetDialogRect(WindowRef ref, const ShortRect& rect);
// Moves and sizes the window and keeps (x, y, x + width, y + height).
void MoveDialogWindow(WindowRef ref, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
// Sizes the window for a client area of width x height (SizeWindowForClient)
// and moves the kept right and bottom edges to match.
void ResizeDialogClient(WindowRef ref, int16_t width, int16_t height);
// Resizes a window in place, its top-left corner kept, so that its client
// area is width x height: two vertical borders across, one horizontal border
// down, plus the caption when it has one (the small caption of a tool
// window). A null window is ignored.
void SizeWindowForClient(HWND window, int16_t width, int16_t height);
// Whether a window carries a floating palette's small caption: the tool
// window style on the newer shell, the small-caption style bit elsewhere.
bool IsSmallCaptionWindow(HWND window);

void SetDialogHelpContext(WindowRef ref, int32_t helpContext);

// Stores the reference in `refOut` and, for kinds 1 and 6, the record's
// window in `windowOut`.
void ResolveWindowRef(WindowRef ref, HWND* windowOut, WindowRef* refOut);
