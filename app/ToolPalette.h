// The tool palette: a self-contained child-window control written on the
// window-procedure interface alone, a horizontal strip 35 pixels high of
// 30-pixel image buttons, separators and drop-down lists in a window of class
// "CRTOOLBAR". It follows presses itself (push, toggle and radio buttons) and
// reports them to its host's callback. The host makes the palette, adds its
// items, shows and moves it, and destroys it when done.
//
//   x: 8      37     66     95  108     116                          266
//      +------+------+------+ |   +------------------------------+
//      | img  | img  | img  | |   | drop-down list          [v]  |
//      +------+------+------+ |   +------------------------------+
//   buttons share their border line (29 apart); a separator is 13 wide; a
//   drop-down list sits 8 further right and takes 160 of the strip.
//
// Each palette is one record in moveable global memory, locked for the
// palette's life; its items are a second moveable block locked only while
// an operation runs. The window keeps the record's address in its extra
// bytes. The press being followed is shared by all palettes, so one press is
// followed at a time.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

constexpr const char* kToolPaletteClass = "CRTOOLBAR";
// The items' images: 23 x 24 pixel cells on a 26-pixel grid, column by the
// item's image index, in row 0.
constexpr int kToolPaletteBitmap = 3000;
constexpr int16_t kToolPaletteHeight = 35;

// Item kinds. Any kind not listed is a toggle button.
constexpr int32_t kToolItemPush = 0;
constexpr int32_t kToolItemToggle = 1;
constexpr int32_t kToolItemRadio = 2;
constexpr int32_t kToolItemSeparator = 3;
constexpr int32_t kToolItemDropDown = 4;

// One item. The host fills id, kind, image index and, for drop-down lists,
// the string range; AddToolPaletteItem copies the whole record and sets the
// rest.
struct ToolPaletteItem {
    int16_t id = 0;               // found by the look-up operations; 0 for a separator
    int32_t kind = kToolItemPush;
    int16_t imageIndex = 0;       // column of the image in bitmap 3000
    int32_t hostState = 0;        // kept for the host (SetToolItemState); the palette never reads it
    int32_t enabled = 1;          // a disabled item ignores the mouse
    int32_t visible = 1;          // an invisible item is drawn as bare background
    int16_t x = 0;                // left edge
    int16_t width = 0;            // 30 buttons, 13 separators, 150 drop-down lists
    int32_t up = 1;               // 1 raised, 0 pressed
    int32_t stateAtPress = 1;     // the up flag before the press being followed
    int16_t firstStringId = 0;    // drop-down lists: the strings of the resource library shown
    int16_t lastStringId = 0;
    HWND dropDown = nullptr;      // the drop-down list's window
};

// The host's notification: WM_MOUSEMOVE (hovering, with the item under the
// pointer or null), WM_LBUTTONUP (a press completed on the item) or
// WM_LBUTTONDBLCLK (a double click, with the item pressed last or null). The
// item stays valid for the call only; the callback must not destroy the
// palette.
using ToolPaletteCallback = void (*)(ToolPaletteItem* item, UINT message, LPARAM userData);

struct ToolPalette {
    ToolPaletteCallback callback;
    LPARAM userData;       // passed back to the callback
    HGLOBAL ownMemory;     // the block that holds this record
    int16_t capacity;      // items the storage holds, fixed at creation
    int16_t itemCount;
    int16_t nextX;         // left edge of the next item; starts at 8
    HGLOBAL itemStorage;   // capacity items, locked only while an operation runs
    HINSTANCE module;      // the resource library
    HWND window;           // 0 once the window is destroyed
    HWND parent;
    HDC dc;                // held while items are drawn
};

// Allocates the record and the storage for `capacity` items and makes the
// palette's window in `parent` (hidden, 1 x 1 at the top left); null when
// either allocation fails. A palette whose window class cannot be
// registered has no window.
ToolPalette* CreateToolPalette(ToolPaletteCallback callback, int16_t capacity, LPARAM userData, HWND parent);
// Destroys the window when it still exists, then frees the item storage and
// the record. Destroying the window alone (with its parent, say) only
// detaches it: the palette's later calls draw nothing until this is called.
void DestroyToolPalette(ToolPalette* palette);

// Appends a copy of the item: raised, enabled, visible, placed at the next x.
// A drop-down list makes its list window with the strings of its range (a
// string that cannot be read is skipped) and the second entry selected.
// Nothing is added once the palette holds its capacity.
void AddToolPaletteItem(ToolPalette* palette, const ToolPaletteItem* item);

// The first item with `id`; an id no item has changes nothing.
void SetToolItemEnabled(ToolPalette* palette, int16_t id, int32_t enabled);
// Host state and up flag both take `value`.
void SetToolItemState(ToolPalette* palette, int16_t id, int32_t value);
// Shows the item pressed and raises the other radio buttons of its run.
void PressToolItem(ToolPalette* palette, int16_t id);
void SetToolItemVisible(ToolPalette* palette, int16_t id, int32_t visible);
// Raises every pressed item, unless a press is being followed.
void RaiseAllToolItems(ToolPalette* palette);

void ShowToolPalette(ToolPalette* palette);
// The rectangle's bottom becomes its top + 35 and the window moves there.
void MoveToolPalette(ToolPalette* palette, ShortRect* rect);
// (0, 0, next x + 2, 35).
void GetToolPaletteSize(ToolPalette* palette, ShortRect* out);

// A copy of the item at `index` (in the order added); false when there is
// none.
bool GetToolPaletteItem(ToolPalette* palette, int16_t index, ToolPaletteItem* out);
// Where an item is hit and drawn, whatever its width: (x, 2, x + 30, 32).
ShortRect ToolItemCell(int16_t x);
