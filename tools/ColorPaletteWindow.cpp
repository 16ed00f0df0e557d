/*
 * Runs the floating palette of 32 by 8 colour cells with a swatch of the current colours. One
 * global state holds the window, the layout and the saved colour tables, while the cells on show
 * live in the model's entry table. Creation lays out the grid before the window is sized, and the
 * active image then decides which table is copied into the entries. A click goes from point to
 * cell to current colour, then through the picker record, which writes the colour back in the form
 * the mode needs. Visibility and position live in the preferences, so showing, hiding and placing
 * all read them there.
 */
#include "tools/ColorPaletteWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ColorPaletteEntries.h"
#include "model/ColorPaletteSync.h"
#include "model/HsbColor.h"
#include "platform/framework/WinApp.h"
#include "platform/win/MainWindow.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/WindowHelpers.h"
#include "tools/ColorPicker.h"
#include "tools/CurrentColors.h"
#include "tools/ToolWindows.h"

namespace {

constexpr int kColumns = 32;
constexpr int kRows = 8;
// Bit of the preferences' windowSwitches that says whether the palette is shown; hiding the window
// through the close box clears it.
constexpr uint32_t kVisibleBit = 1u << 3;
// The ten in-between levels of the greys and of the pure ramps.
constexpr uint8_t kSteps[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};

using Table = uint8_t[kColorPaletteEntryCount][kColorPaletteEntryBytes];

// Creation, a failed creation and destruction all assign a fresh PaletteState, so these defaults
// are the real starting values and any new field needs one that means "not set up yet".
struct PaletteState {
    WindowRef ref = kNoWindowRef;
    HWND window = nullptr;
    // The colour cube (the RGB cells, kept while another mode is shown)
    // and the grey ramp; the current entries are the model's table.
    Table cube = {};
    // Grey ramp in which a cell's index is its level, so cell 128 holds 128 in all three
    // components.
    Table grey = {};
    // Client coordinates of the cells; right and bottom lie just outside for hit testing, although
    // the closing black line is drawn in the column at right.
    ShortRect grid;
    ShortRect swatch;
    // Side of a square cell in pixels, separator line included. Zero means there is no usable
    // layout, and both drawing and hit testing stop on it.
    int16_t cell = 0;
    ImageWindowRecord display;
    // Cells 0 and 215 are the black and white ends of the colour cube.
    int16_t foregroundCell = 0;
    int16_t backgroundCell = 215;
    // Nonzero until ApplyColorPaletteVisibility has run once, which places the window even if it
    // is to stay hidden.
    int16_t firstPlacement = 1;
    // The stored position starts as a place in the main window's client
    // area; once the palette was placed (or moved) it is a screen position.
    int16_t storedInClient = 1;
    // The colour picked through the swatch.
    uint8_t pickRgb[4] = {};
    uint8_t pickCmyk[4] = {};
    // Set by the picker's callback, which only an accepted pick calls.
    bool pickAccepted = false;
};
PaletteState g_palette;

// Views the model's entry table as rows of entries. It is a reference to the live table, so
// writing through it changes the palette at once but repaints nothing.
Table& Current() { return *reinterpret_cast<Table*>(ColorPaletteEntryTable()); }

// Fills the cube table with 216 colours and four ramps of ten, 256 cells in all, and the grey
// table with its ramp.
void BuildTables()
{
    Table& cube = g_palette.cube;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Red changes slowest and blue fastest, in steps of 51. Red 5, green 2, blue 1
                // lands in cell 36 * 5 + 6 * 2 + 1 = 193 and holds 255, 102, 51.
                uint8_t* e = cube[36 * r + 6 * g + b];
                e[0] = static_cast<uint8_t>(51 * r);
                e[1] = static_cast<uint8_t>(51 * g);
                e[2] = static_cast<uint8_t>(51 * b);
                e[3] = 0;
            }
    for (int i = 0; i < 10; ++i) {
        const uint8_t v = kSteps[i];
        // One row per ramp: grey, blue, green, red. With k = 1 and i = 0 the cell is 216 + 10 + 0
        // = 226, holding 0, 0, 17.
        const uint8_t rows[4][3] = {{v, v, v}, {0, 0, v}, {0, v, 0}, {v, 0, 0}};
        for (int k = 0; k < 4; ++k) {
            uint8_t* e = cube[216 + 10 * k + i];
            std::memcpy(e, rows[k], 3);
            e[3] = 0;
        }
    }
    for (int i = 0; i < kColorPaletteEntryCount; ++i) {
        uint8_t* e = g_palette.grey[i];
        e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
        e[3] = 0;
    }
}

PreferencesBlock* Prefs() { return GetPreferences(); }

// Missing preferences count as hidden.
bool VisibleFlag()
{
    const PreferencesBlock* prefs = Prefs();
    return prefs != nullptr && (prefs->windowSwitches & kVisibleBit) != 0;
}

// Writes one 32-bit pixel as 255, red, green, blue. The caller keeps x inside the row, as nothing
// is checked here.
void PutPixel(uint8_t* row, int x, const uint8_t* colour)
{
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    p[0] = 255;
    p[1] = colour[0];
    p[2] = colour[1];
    p[3] = colour[2];
}

// Eight bands of one cell row: black lines between the cells and closing
// the grid on the right and between the rows; no line on the top, left or
// bottom edge.
void DrawColorPaletteGrid()
{
    const int cell = g_palette.cell;
    if (g_palette.window == nullptr || cell <= 0)
        return;
    // The extra column holds the line that closes the grid on the right: cells of 10 pixels give a
    // width of 321.
    const int width = kColumns * cell + 1;
    std::vector<uint8_t> band;
    try {
        // One band buffer serves all eight rows, each drawn before the next overwrites it. If the
        // memory is not there, the grid is left undrawn.
        band.resize(static_cast<size_t>(width) * cell * 4);
    } catch (const std::bad_alloc&) {
        return;
    }
    static const uint8_t black[3] = {0, 0, 0};
    const bool greyMode = GetColorPaletteMode() == kColorPaletteGrey;
    const Table& entries = Current();
    const int32_t rowBytes = width * 4;
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(width);
    rows.rows = static_cast<uint16_t>(cell);
    rows.rowBytes = rowBytes;
    rows.depth = 32;
    rows.pixels = band.data();
    ImageDisplaySession session(&g_palette.display, &rows, 0);
    if (session.Status() != 0)
        return;
    for (int r = 0; r < kRows; ++r) {
        for (int line = 0; line < cell; ++line) {
            uint8_t* row = band.data() + static_cast<size_t>(line) * rowBytes;
            // The first scan line of each row but the top one is the separator, so a cell's colour
            // fills one line less than its side there.
            if (line == 0 && r != 0) {
                for (int x = 0; x < width; ++x)
                    PutPixel(row, x, black);
                continue;
            }
            int index = kColumns * r;
            for (int x = 0; x < width; ++x) {
                // A column at a multiple of the cell size is a separator and moves on to the next
                // entry. With cells of 10, x 0 to 9 shows the first entry, x = 10 is black and x
                // 11 to 19 shows the second.
                if (x != 0 && x % cell == 0) {
                    PutPixel(row, x, black);
                    ++index;
                    continue;
                }
                // The closing line of the last row raises index to 256, one past the last cell;
                // the limit keeps a lookup inside the table whatever the layout.
                const uint8_t* e = entries[std::min(index, kColorPaletteEntryCount - 1)];
                // Grey mode takes the level from the first byte alone, as the clicks in that mode
                // do.
                if (greyMode) {
                    const uint8_t g[3] = {e[0], e[0], e[0]};
                    PutPixel(row, x, g);
                } else {
                    PutPixel(row, x, e);
                }
            }
        }
        session.Draw(&rows, g_palette.grid.left, g_palette.grid.top + r * cell);
    }
}

// Has the paint run at once instead of waiting for the message queue, and without erasing the
// background first. A hidden window gets no paint from this.
void Repaint()
{
    if (g_palette.window == nullptr)
        return;
    InvalidateRect(g_palette.window, nullptr, FALSE);
    UpdateWindow(g_palette.window);
}

void SetCellCursor(uint32_t keyFlags)
{
    // Shift restores a cell only outside grey mode, so the restore cursor is not offered there.
    // This must agree with OnColorPaletteGridButtonDown.
    const bool restore = (keyFlags & MK_SHIFT) != 0 && GetColorPaletteMode() != kColorPaletteGrey;
    SetCursorShape(restore ? kColorPaletteRestoreCursor : kColorPalettePickCursor);
}

void OnGridMouseMove(uint32_t keyFlags, ShortPoint point)
{
    if (ColorPaletteCellFromPoint(point) >= 0)
        SetCellCursor(keyFlags);
    else
        SetCursorShape(kCursorArrow);
}

// Forwards moves over the grid only; elsewhere in the window the cursor is left as it is.
void OnWindowMouseMove(uint32_t keyFlags, ShortPoint point)
{
    if (point.x >= g_palette.grid.left && point.x < g_palette.grid.right && point.y >= g_palette.grid.top &&
        point.y < g_palette.grid.bottom)
        OnGridMouseMove(keyFlags, point);
}

// Records the window's new place in the preferences as a screen position. Moves that arrive before
// CreateColorPaletteWindow has stored the window are ignored, so creating it does not overwrite
// the saved place.
void OnMoved()
{
    RECT rect{};
    if (g_palette.window == nullptr || !GetWindowRect(g_palette.window, &rect))
        return;
    if (PreferencesBlock* prefs = Prefs()) {
        prefs->colorPaletteX = rect.left;
        prefs->colorPaletteY = rect.top;
        g_palette.storedInClient = 0;
    }
}

// The close box only hides the palette: the flag is cleared first because
// ApplyColorPaletteVisibility reads it to choose between showing and hiding.
void OnCloseBox()
{
    if (PreferencesBlock* prefs = Prefs())
        prefs->windowSwitches &= ~kVisibleBit;
    ApplyColorPaletteVisibility();
}

// Both buffers must hold four bytes. The values are only kept here; PickColorFromPaletteSwatch
// applies them once the picker has returned.
void OnPickerCallback(const uint8_t* rgb, const uint8_t* cmyk)
{
    std::memcpy(g_palette.pickRgb, rgb, 4);
    std::memcpy(g_palette.pickCmyk, cmyk, 4);
    g_palette.pickAccepted = true;
}

// In RGB mode the new entries also become the saved cube, so they come back after another mode and
// are what a Shift click restores. In other modes the cube is left alone.
void OnEntriesSet()
{
    if (GetColorPaletteMode() == kColorPaletteRgb)
        std::memcpy(g_palette.cube, Current(), sizeof g_palette.cube);
    if (g_palette.window != nullptr) {
        RealizeViewPalette(&g_palette.display);
        DrawColorPaletteGrid();
    }
}

// Binds the hooks, builds the tables and lays out swatch and grid. It reads g_palette.ref, so the
// reference must be stored before this runs.
void InitColorPalette()
{
    DialogRecord* record = GetDialogRecord(g_palette.ref);
    if (record == nullptr)
        return;
    record->paintHook = PaintColorPalette;
    record->moveHook = OnMoved;
    record->mouseMoveHook = OnWindowMouseMove;
    record->closeHook = OnCloseBox;
    BindUserItem(g_palette.ref, kColorPaletteSwatchItem, nullptr, nullptr, nullptr, PickColorFromPaletteSwatch,
                 nullptr, nullptr);
    ShortRect swatch;
    GetDialogItemRect(g_palette.ref, kColorPaletteSwatchItem, &swatch);
    swatch.Deflate(1, 1);
    g_palette.swatch = swatch;
    ShowDialogItem(g_palette.ref, kColorPaletteSwatchItem, 0);

    BuildTables();
    std::memcpy(Current(), g_palette.cube, sizeof g_palette.cube);

    BindUserItem(g_palette.ref, kColorPaletteGridItem, nullptr, nullptr, nullptr, OnColorPaletteGridButtonDown,
                 nullptr, OnGridMouseMove);
    ShortRect area;
    GetDialogItemRect(g_palette.ref, kColorPaletteGridItem, &area);
    area.Deflate(1, 1);
    const int width = area.right - area.left, height = area.bottom - area.top;
    // The cell is the largest square that fits both ways, and the grid is centred in what is left.
    // An area of 330 by 90 gives min(10, 11) = 10, a grid of 320 by 80 and a margin of 5 on each
    // side.
    const int cell = std::max(0, std::min(width / kColumns, height / kRows));
    g_palette.cell = static_cast<int16_t>(cell);
    ShortRect grid;
    grid.left = static_cast<int16_t>(area.left + (width - kColumns * cell) / 2);
    grid.top = static_cast<int16_t>(area.top + (height - kRows * cell) / 2);
    grid.right = static_cast<int16_t>(grid.left + kColumns * cell);
    grid.bottom = static_cast<int16_t>(grid.top + kRows * cell);
    g_palette.grid = grid;
    ShortRect control = grid;
    control.Inflate(1, 1);
    MoveDialogItem(g_palette.ref, kColorPaletteGridItem, control);
    // The window paints the cells itself; the control only takes the mouse
    // area, which the kit finds by the item's rectangle.
    ShowDialogItem(g_palette.ref, kColorPaletteGridItem, 0);
}

// Sizes the window for the client area by its own frame, whatever the
// caption and borders the window system gave it.
void SizeForClient(HWND window, int width, int height)
{
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    const int extraX = (frame.right - frame.left) - (client.right - client.left);
    const int extraY = (frame.bottom - frame.top) - (client.bottom - client.top);
    SetWindowPos(window, nullptr, 0, 0, width + extraX, height + extraY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window with 4 pixels or fewer left inside an edge counts as off the screen: with the screen
// starting at 0, a right edge at 4 is off and one at 5 is not.
bool IsOffScreen(const RECT& r, const ShortRect& s)
{
    return r.right - 4 <= s.left || r.left + 4 >= s.right || r.top + 4 >= s.bottom || r.bottom - 4 <= s.top;
}

// Takes the stored numbers as screen coordinates, so PlaceColorPaletteWindow must have converted a
// place in the client area before this is called.
void MoveToStoredPosition()
{
    const PreferencesBlock* prefs = Prefs();
    if (prefs == nullptr)
        return;
    SetWindowPos(g_palette.window, nullptr, prefs->colorPaletteX, prefs->colorPaletteY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// ---- Life -----------------------------------------------------------------------------

void CreateColorPaletteWindow(int32_t)
{
    if (ColorPaletteExists())
        return;
    // A palette whose window went without it is forgotten, not closed: its
    // record may belong to another dialog by now.
    g_palette = PaletteState{};
    const WindowRef ref = OpenDialogRecord(0, kColorPaletteDialog, InitColorPalette);
    if (ref == kNoWindowRef)
        return;
    // Stored before the dialog is created, because InitColorPalette looks up its record and items
    // through it.
    g_palette.ref = ref;
    HWND window = nullptr;
    CreateModelessDialog(ref, kColorPaletteDialog, &window, 0);
    if (window == nullptr) {
        CloseDialogRecord(ref);
        g_palette = PaletteState{};
        return;
    }
    g_palette.window = window;
    RegisterModelessWindow(window);
    RegisterPaletteWindow(window);
    // The grid must be laid out by now, as the client area is measured from it: 4 pixels beyond
    // its right edge and 14 below it.
    const int16_t clientWidth = static_cast<int16_t>(g_palette.grid.right + 4);
    const int16_t clientHeight = static_cast<int16_t>(g_palette.grid.bottom + 14);
    SizeForClient(window, clientWidth, clientHeight);
    g_palette.display.window = window;
    g_palette.display.clientRect = ShortRect(0, 0, clientWidth, clientHeight);
    g_palette.display.viewMask = kViewAllColorChannels;
    PrepareWindowPalette(&g_palette.display);
    RealizeViewPalette(&g_palette.display);
    SetColorPaletteWindow(window);
    SetColorPaletteMode(kColorPaletteRgb);
    // The window starts hidden, and so does its flag (and the menu check).
    if (PreferencesBlock* prefs = Prefs())
        prefs->windowSwitches &= ~kVisibleBit;
    // Connected last, when the window, display record and mode are ready for the calls.
    // DestroyColorPaletteForTests disconnects both.
    SetColorPaletteAdapter(AdaptColorPaletteToWindow);
    SetColorPaletteEntriesChangedHook(OnEntriesSet);
}

// The palette's window may have gone without it (the window system torn
// down under it): then there is none, and its record is no longer ours.
bool ColorPaletteExists()
{
    return g_palette.ref != kNoWindowRef && g_palette.window != nullptr && IsWindow(g_palette.window) &&
           GetDialogWindow(g_palette.ref) == g_palette.window;
}

// Writes visibility, x and y as one text, such as "1 40 300", and then takes the palette down, so
// it belongs at the end of the palette's life. Without a palette nothing is written.
void SaveColorPalettePosition()
{
    // The window may already have gone with its owner at the end of the
    // program: what is written does not need it.
    if (g_palette.ref == kNoWindowRef || g_palette.window == nullptr)
        return;
    const PreferencesBlock* prefs = Prefs();
    char text[48];
    std::snprintf(text, sizeof text, "%d %d %d", VisibleFlag() ? 1 : 0, prefs != nullptr ? prefs->colorPaletteX : 0,
                  prefs != nullptr ? prefs->colorPaletteY : 0);
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString("Settings", "PalettePos", text);
    DestroyColorPaletteForTests();
}

// Disconnects the hooks and clears the state before the record is closed, so a callback that
// arrives during the closing finds no palette. Calling it without a palette only resets the shared
// mode, window and hooks.
void DestroyColorPaletteForTests()
{
    SetColorPaletteAdapter(nullptr);
    SetColorPaletteEntriesChangedHook(nullptr);
    const WindowRef ref = g_palette.ref;
    HWND window = g_palette.window;
    g_palette = PaletteState{};
    SetColorPaletteWindow(nullptr);
    SetColorPaletteMode(kColorPaletteRgb);
    if (ref == kNoWindowRef || window == nullptr)
        return;
    UnregisterModelessWindow(window);
    UnregisterPaletteWindow(window);
    // The record is closed only while it is still the palette's.
    if (GetDialogWindow(ref) == window)
        CloseDialogRecord(ref);
}

// ---- Following the active window ---------------------------------------------------

void AdaptColorPaletteToWindow(ImageWindowRecord* window)
{
    if (!ColorPaletteExists() || window == nullptr)
        return;
    // Read before the mode is changed below, since it tells whether the current entries are RGB
    // cells that must be saved.
    const int16_t previous = GetColorPaletteMode();
    const ImageDescriptorRecord* image = window->image;
    const bool fullColour = image != nullptr && image->depth >= 24 &&
                            (window->viewMask & kViewAllColorChannels) == kViewAllColorChannels;
    Table& current = Current();
    if (fullColour) {
        SetColorPaletteMode(kColorPaletteRgb);
        std::memcpy(current, g_palette.cube, sizeof current);
    } else {
        // RGB edits of the cells survive another mode.
        if (previous == kColorPaletteRgb)
            std::memcpy(g_palette.cube, current, sizeof g_palette.cube);
        if (image != nullptr && image->type == kImageTypeIndexed) {
            // Cells beyond the image's own colours stay white: a palette of 16 entries leaves
            // cells 16 to 255 at 255, 255, 255.
            std::memset(current, 255, sizeof current);
            const int count = std::min<int>(image->palette.count, kColorPaletteEntryCount);
            for (int i = 0; i < count; ++i)
                std::memcpy(current[i], image->palette.entries[i], 3);
            SetImagePaletteCopy(image->palette);
            SetColorPaletteMode(kColorPaletteIndexed);
            // An empty palette offers nothing to snap to, so the current colours are then kept.
            if (count > 0) {
                bool moved = false;
                for (int which = 0; which < 2; ++which) {
                    uint8_t colour[4];
                    std::memcpy(colour, which == 0 ? GetForegroundColor() : GetBackgroundColor(), 4);
                    const int16_t nearest = FindNearestColor(colour);
                    std::memcpy(colour, image->palette.entries[nearest], 3);
                    // Compared before the colour is set; afterwards the two would be equal and a
                    // change would go unnoticed.
                    moved = moved || std::memcmp(colour, which == 0 ? GetForegroundColor() : GetBackgroundColor(), 3) != 0;
                    if (which == 0)
                        SetForegroundColor(colour);
                    else
                        SetBackgroundColor(colour);
                    // The flag is 1 for the foreground and 0 for the background, the reverse of
                    // which.
                    SetCurrentCmykFromColor(which == 0 ? 1 : 0);
                }
                // The palette's own paint redraws the swatches only while
                // it is shown; the swatches and the tools page's colour cell
                // must show the snapped colours at once all the same, or
                // they would show a colour that the tools no longer lay.
                if (moved) {
                    RedrawColorPaletteSwatch();
                    NotifyColorListeners(0);
                }
            }
        } else {
            std::memcpy(current, g_palette.grey, sizeof current);
            SetColorPaletteMode(kColorPaletteGrey);
        }
    }
    SetCurrentDialogIndex(static_cast<int16_t>(WindowRefIndex(g_palette.ref)));
    RealizeViewPalette(&g_palette.display);
    Repaint();
}

// ---- Painting -------------------------------------------------------------------------

void PaintColorPalette()
{
    if (!ColorPaletteExists())
        return;
    RealizeViewPalette(&g_palette.display);
    DrawColorPaletteGrid();
    SyncPickerColorFromForeground();
    RedrawColorPaletteSwatch();
}

void RedrawColorPaletteSwatch()
{
    if (!ColorPaletteExists())
        return;
    RedrawColorSwatches();
    uint8_t colour[4];
    std::memcpy(colour, GetForegroundColor(), 4);
    // In grey mode the foreground is an index, so the swatch gets that level in all three
    // components instead of the stored RGB colour.
    if (GetColorPaletteMode() == kColorPaletteGrey)
        colour[0] = colour[1] = colour[2] = GetForegroundIndex();
    DrawCurrentColorsSwatch(g_palette.window, g_palette.swatch, colour);
}

// ---- Picks ------------------------------------------------------------------------------

int16_t ColorPaletteCellFromPoint(ShortPoint point)
{
    const ShortRect& grid = g_palette.grid;
    const int cell = g_palette.cell;
    if (cell <= 0 || point.x < grid.left || point.x >= grid.right || point.y < grid.top || point.y >= grid.bottom)
        return -1;
    const int row = std::min((point.y - grid.top) / cell, kRows - 1);
    const int column = std::min((point.x - grid.left) / cell, kColumns - 1);
    return static_cast<int16_t>(kColumns * row + column);
}

// Shift copies a cell back from the saved cube and picks nothing; otherwise the right button sets
// the background and any other press the foreground.
void OnColorPaletteGridButtonDown(uint32_t keyFlags, ShortPoint point)
{
    const int16_t cell = ColorPaletteCellFromPoint(point);
    // The item's one-pixel margin round the grid picks nothing.
    if (cell < 0)
        return;
    SetCellCursor(keyFlags);
    const bool grey = GetColorPaletteMode() == kColorPaletteGrey;
    Table& current = Current();
    if ((keyFlags & MK_SHIFT) != 0) {
        if (!grey)
            std::memcpy(current[cell], g_palette.cube[cell], kColorPaletteEntryBytes);
        Repaint();
        return;
    }
    if ((keyFlags & MK_RBUTTON) != 0) {
        g_palette.backgroundCell = cell;
        if (grey) {
            SetCurrentGreyLevel(current[cell][0], 0);
        } else {
            SetBackgroundColor(current[cell]);
            SetCurrentGreyFromColor(0);
            SetCurrentCmykFromColor(0);
        }
    } else {
        // Only the colour itself is set here; its grey and CMYK forms follow in
        // ApplyPickerColorToCurrent below.
        g_palette.foregroundCell = cell;
        if (grey)
            SetCurrentGreyLevel(current[cell][0], 1);
        else
            SetForegroundColor(current[cell]);
    }
    // The picker record must take the new foreground first, because ApplyPickerColorToCurrent
    // writes that record back; a stale record would undo the pick. After a right click this simply
    // applies the existing foreground again.
    SyncPickerColorFromForeground();
    RedrawColorPaletteSwatch();
    ApplyPickerColorToCurrent(0, 1);
    // What else shows the current colours (the tools grid) follows the pick.
    NotifyColorListeners(0);
}

// Moves the picker record into the current foreground or background. Grey mode uses its red
// component as the level; the other modes set colour, CMYK and grey together so the forms stay in
// step.
void ApplyPickerColorToCurrent(int32_t isBackground, int32_t updateText)
{
    PickerColorRecord& picked = PickerColorState();
    if (GetColorPaletteMode() == kColorPaletteGrey) {
        if (isBackground != 0)
            SetBackgroundIndex(picked.red);
        else
            SetForegroundIndex(picked.red);
    } else {
        uint8_t colour[4];
        // Starting from the present colour keeps its fourth byte, as only the first three are
        // replaced.
        std::memcpy(colour, isBackground != 0 ? GetBackgroundColor() : GetForegroundColor(), 4);
        colour[0] = picked.red;
        colour[1] = picked.green;
        colour[2] = picked.blue;
        // An indexed image can show only its own colours, so the pick is snapped before it is
        // stored.
        if (GetColorPaletteMode() == kColorPaletteIndexed)
            SnapToImagePalette(colour);
        const uint8_t cmyk[4] = {picked.cyan, picked.magenta, picked.yellow, picked.black};
        if (isBackground != 0) {
            SetBackgroundColor(colour);
            SetBackgroundCmyk(cmyk);
        } else {
            SetForegroundColor(colour);
            SetForegroundCmyk(cmyk);
        }
        SetCurrentGreyFromColor(isBackground == 0 ? 1 : 0);
    }
    RedrawColorPaletteSwatch();
    if (updateText != 0)
        ApplyCurrentColorsToText();
}

// Lets the user pick a new foreground in the colour picker. Grey mode has no use for a full colour
// and ignores the click.
void PickColorFromPaletteSwatch(uint32_t, ShortPoint)
{
    if (GetColorPaletteMode() == kColorPaletteGrey)
        return;
    std::memcpy(g_palette.pickRgb, GetForegroundColor(), 4);
    // A CMYK picture opens the picker on the CMYK form.
    std::memcpy(g_palette.pickCmyk, GetForegroundCmyk(), 4);
    // Cleared before the picker opens, so an acceptance left from an earlier pick cannot be taken
    // for this one.
    g_palette.pickAccepted = false;
    RunColorPicker(g_palette.pickRgb, g_palette.pickCmyk, OnPickerCallback, 1, g_palette.window);
    // Cancelled (or not opened): the current colours, the picked colour,
    // the selected text box and the listeners stay as they were.
    if (!g_palette.pickAccepted)
        return;
    g_palette.pickAccepted = false;
    PickerColorRecord& picked = PickerColorState();
    picked.red = g_palette.pickRgb[0];
    picked.green = g_palette.pickRgb[1];
    picked.blue = g_palette.pickRgb[2];
    // Hue, saturation, brightness and CMYK are worked out from the picked RGB, so all forms in the
    // record describe one colour.
    HsbFromRgb(picked.red, picked.green, picked.blue, &picked.hue, &picked.saturation, &picked.brightness);
    CmykFromRgb(picked.red, picked.green, picked.blue, &picked.cyan, &picked.magenta, &picked.yellow, &picked.black);
    ApplyPickerColorToCurrent(0, 1);
    NotifyColorListeners(0);
}

// These hold the numbers of the picked cells, not colours. Setting one neither changes a current
// colour nor repaints, and the range is not checked.
int16_t GetPaletteForegroundIndex() { return g_palette.foregroundCell; }
int16_t GetPaletteBackgroundIndex() { return g_palette.backgroundCell; }
void SetPaletteForegroundIndex(int16_t index) { g_palette.foregroundCell = index; }
void SetPaletteBackgroundIndex(int16_t index) { g_palette.backgroundCell = index; }

ShortRect GetColorPaletteGridRect() { return g_palette.grid; }
ShortRect GetColorPaletteSwatchRect() { return g_palette.swatch; }
int16_t GetColorPaletteCellSize() { return g_palette.cell; }

// Table 0 is the current entries, 1 the saved cube and 2 the grey ramp; other numbers give null.
// The pointers lead to live storage, so the contents change with the mode.
const uint8_t* GetColorPaletteTable(int table)
{
    switch (table) {
    case 0: return &Current()[0][0];
    case 1: return &g_palette.cube[0][0];
    case 2: return &g_palette.grey[0][0];
    default: return nullptr;
    }
}

// ---- Visibility and place -------------------------------------------------------------

void ApplyColorPaletteVisibility()
{
    if (!ColorPaletteExists())
        return;
    const bool visible = VisibleFlag();
    if (g_palette.firstPlacement != 0) {
        PlaceColorPaletteWindow();
        g_palette.firstPlacement = 0;
    } else if (visible) {
        RECT rect{};
        GetWindowRect(g_palette.window, &rect);
        ShortRect screen;
        GetScreenRectWithoutTaskbar(&screen);
        if (IsOffScreen(rect, screen))
            PlaceColorPaletteWindow();
    }
    // SW_SHOWNA shows the palette without activating it, so the window being worked in keeps the
    // focus.
    ShowWindow(g_palette.window, visible ? SW_SHOWNA : SW_HIDE);
    MoveToStoredPosition();
}

// Works out a screen position that fits, stores it in the preferences and moves the window there.
// Without a palette or preferences it does nothing.
void PlaceColorPaletteWindow()
{
    PreferencesBlock* prefs = Prefs();
    if (!ColorPaletteExists() || prefs == nullptr)
        return;
    RECT rect{};
    GetWindowRect(g_palette.window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HWND main = vl::platform::GetMainWindow();
    if (main == nullptr || !IsWindow(main))
        main = GetEngineOwnerWindow();
    bool inClient = g_palette.storedInClient != 0;
    // An x of 0 or less counts as no stored place and gives the lower left of the client area. A
    // client height of 700 and a palette height of 130 put y at 700 - 130 - 24 = 546.
    if (prefs->colorPaletteX <= 0) {
        RECT client{};
        if (main != nullptr)
            GetClientRect(main, &client);
        prefs->colorPaletteX = 2;
        prefs->colorPaletteY = (client.bottom - client.top) - height - 24;
        inClient = true;
    }
    // Only a place in the main window's client area is turned into screen
    // terms: turning a screen position again would walk the palette away by
    // the client area's offset at every placement.
    POINT corner{prefs->colorPaletteX, prefs->colorPaletteY};
    if (inClient && main != nullptr)
        ClientToScreen(main, &corner);
    // From here on the stored numbers are screen coordinates, so the next placement must not
    // convert them again.
    g_palette.storedInClient = 0;
    corner.x = std::max<LONG>(corner.x, 0);
    corner.y = std::max<LONG>(corner.y, 0);
    ShortRect screen;
    GetScreenRectWithoutTaskbar(&screen);
    const int screenWidth = screen.right - screen.left + 1, screenHeight = screen.bottom - screen.top + 1;
    // Pulls the window back by its overhang: at x 1000 with a width of 330 on a screen 1280 wide,
    // it moves to 950.
    if (corner.x + width > screenWidth)
        corner.x = screenWidth - width;
    if (corner.y + height > screenHeight)
        corner.y = screenHeight - height;
    prefs->colorPaletteX = corner.x;
    prefs->colorPaletteY = corner.y;
    SetWindowPos(g_palette.window, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
