/*
 * Keeps one floating dialog whose three texts follow the pixel under a given image point.
 * CreateColorReadoutWindow opens the kit's record and then the window, and the pair g_ref and
 * g_window made there is what Exists checks before the dialog is touched. UpdateColorReadout
 * passes the switch, window and bounds tests, reads one pixel with ReadPixelRgb and writes the
 * texts. Painting and the close box come back through the hooks set by InitReadout. ReadPixelRgb
 * itself needs only an image, not the read-out.
 */
#include "tools/ColorReadoutWindow.h"

#include <cstdio>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/WindowHelpers.h"
#include "tools/ToolWindows.h"

namespace {

WindowRef g_ref = kNoWindowRef;
HWND g_window = nullptr;
// 1 until the first showing has placed the window; creation and destruction set it again, so a new
// window is placed afresh.
int32_t g_firstShowing = 1;
// Counted once the bounds are checked but before the buffer is made, so a read that then fails
// counts too.
int32_t g_pixelReads = 0;

// A handle left from a destroyed window, or a record that now answers with another window, counts
// as no window.
bool Exists()
{
    return g_ref != kNoWindowRef && g_window != nullptr && IsWindow(g_window) && GetDialogWindow(g_ref) == g_window;
}

// The paint hook ends here too. While the window is still being made g_window is null, so such a
// call changes nothing.
void SetTexts(const char* red, const char* green, const char* blue)
{
    if (!Exists())
        return;
    SetDialogItemValue(g_ref, kColorReadoutRedItem, red);
    SetDialogItemValue(g_ref, kColorReadoutGreenItem, green);
    SetDialogItemValue(g_ref, kColorReadoutBlueItem, blue);
}

// The close box hides the window and turns its switch off.
void OnCloseBox()
{
    // Window and record stay alive, so ShowColorReadoutWindow can bring them back at the place the
    // user left them.
    SetColorReadoutSwitch(0);
    if (Exists())
        HideWindow(g_window);
}

void InitReadout()
{
    DialogRecord* record = GetDialogRecord(g_ref);
    if (record == nullptr)
        return;
    record->closeHook = OnCloseBox;
    // Painted (shown again, uncovered) the window shows no pixel until the
    // pointer next moves over a picture, rather than one it has left.
    record->paintHook = ClearColorReadout;
    // Relies on the three item numbers being consecutive, 626 to 628.
    for (int16_t id = kColorReadoutRedItem; id <= kColorReadoutBlueItem; ++id)
        BindStaticText(g_ref, id, " ", 0, 0);
}

// The planes a read takes: one viewed plane alone, else all of the image's.
uint8_t PlanesToRead(const ImageWindowRecord* window, int depth)
{
    // p & (p - 1) clears the lowest set bit, so it is 0 for one plane only: 0x04 gives 0, 0x07
    // gives 0x06. An empty mask falls through to the choice by depth.
    const uint8_t p = static_cast<uint8_t>(window->viewMask & 0xFF);
    if (p != 0 && (p & (p - 1)) == 0)
        return p;
    return depth < 24 ? 0x01 : depth == 24 ? 0x07 : 0x0F;
}

} // namespace

void CreateColorReadoutWindow()
{
    if (Exists())
        return;
    g_ref = kNoWindowRef;
    g_window = nullptr;
    g_firstShowing = 1;
    const WindowRef ref = OpenDialogRecord(0, kColorReadoutDialog, InitReadout);
    if (ref == kNoWindowRef)
        return;
    // InitReadout finds its record through g_ref, so this must be stored before the hook runs.
    g_ref = ref;
    HWND window = nullptr;
    CreateModelessDialog(ref, kColorReadoutDialog, &window, 0);
    if (window == nullptr) {
        CloseDialogRecord(ref);
        g_ref = kNoWindowRef;
        return;
    }
    g_window = window;
    MoveWindowTo(window, 100, 100);
    RegisterModelessWindow(window);
    // The client area reaches 4 pixels beyond the last text, whatever frame
    // and caption the window system gave the window.
    RECT last{}, frame{}, client{};
    // Screen coordinates, turned into the window's client coordinates by mapping both corners.
    GetWindowRect(GetDlgItem(window, kColorReadoutBlueItem), &last);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&last), 2);
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    // SetWindowPos takes the outer size. With a 200 pixel frame round a 184 pixel client area
    // extraX is 16, and a last text ending at 100 makes the window 120 wide.
    const int extraX = (frame.right - frame.left) - (client.right - client.left);
    const int extraY = (frame.bottom - frame.top) - (client.bottom - client.top);
    SetWindowPos(window, nullptr, 0, 0, last.right + 4 + extraX, last.bottom + 4 + extraY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetColorReadoutWindow(window);
}

HWND GetColorReadoutDialogWindow() { return Exists() ? g_window : nullptr; }

void ShowColorReadoutWindow()
{
    if (!Exists())
        return;
    // Placed once only, so later showings keep the position the user chose.
    if (g_firstShowing != 0) {
        PlaceColorReadoutWindow();
        g_firstShowing = 0;
    }
    if (GetColorReadoutSwitch() != 0)
        RevealWindow(g_window, 0);
    else
        HideWindow(g_window);
}

void PlaceColorReadoutWindow()
{
    if (!Exists())
        return;
    HWND main = GetEngineOwnerWindow();
    RECT client{}, frame{};
    if (main != nullptr)
        GetClientRect(main, &client);
    GetWindowRect(g_window, &frame);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    // A client area 1000 wide and a window 120 wide give x = 872, y = 170. Without a main window
    // the client rectangle is empty, x is negative and the limit below makes it 0.
    POINT corner{client.right - 8 - w, client.top + 170};
    if (main != nullptr)
        ClientToScreen(main, &corner);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (corner.x < 0)
        corner.x = 0;
    if (corner.y < 0)
        corner.y = 0;
    if (corner.x + w > screenWidth)
        corner.x = screenWidth - w;
    if (corner.y + h > screenHeight)
        corner.y = screenHeight - h;
    MoveWindowTo(g_window, static_cast<int16_t>(corner.x), static_cast<int16_t>(corner.y));
}

void ClearColorReadout() { SetTexts(" ", " ", " "); }

void UpdateColorReadout(ImageWindowRecord* window, int16_t x, int16_t y)
{
    if (GetColorReadoutSwitch() == 0 || !Exists() || window == nullptr || window->image == nullptr)
        return;
    const ImageDescriptorRecord* image = window->image;
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        ClearColorReadout();
        return;
    }
    uint8_t rgb[3] = {};
    // A failed read leaves the previous texts standing; only a point outside the image blanks
    // them.
    if (ReadPixelRgb(window, x, y, &rgb[0], &rgb[1], &rgb[2]) == 0)
        return;
    char texts[3][8];
    for (int i = 0; i < 3; ++i)
        std::snprintf(texts[i], sizeof texts[i], "%d", rgb[i]);
    SetTexts(texts[0], texts[1], texts[2]);
}

int16_t ReadPixelRgb(const ImageWindowRecord* window, int16_t x, int16_t y, uint8_t* red, uint8_t* green,
                     uint8_t* blue)
{
    // On every return of 0 the three outputs are left as they were.
    if (window == nullptr || window->image == nullptr)
        return 0;
    const ImageDescriptorRecord* image = window->image;
    if (x < 0 || y < 0 || x >= image->width || y >= image->height)
        return 0;
    ++g_pixelReads;
    const int depth = image->depth;
    // Four bytes hold a pixel of any depth.
    ScopedTmmRegionBuffer buffer(image->planes[0].tmmImage, 4, kRegionStoredLayout);
    if (!buffer || buffer->status < 0)
        return 0;
    const uint8_t planes = PlanesToRead(window, depth);
    buffer->requestedPlanes = planes;
    // Right and bottom are exclusive, so this is exactly one pixel.
    SetTmmRegionRect(buffer.get(), x, y, x + 1, y + 1);
    if (ReadTmmRegion(buffer.get()) < 0)
        return 0;
    const uint8_t* p = buffer->data;
    const bool single = (planes & (planes - 1)) == 0;
    // Must come before the single plane test: 0x01 is a single plane too, and the palette number
    // would be shown as a grey level.
    if (image->type == kImageTypeIndexed && planes == 0x01) {
        // An indexed picture's byte is the number of a palette entry.
        *red = image->palette.entries[p[0]][0];
        *green = image->palette.entries[p[0]][1];
        *blue = image->palette.entries[p[0]][2];
    } else if (single || depth < 24) {
        *red = *green = *blue = p[0];
    } else if (depth == 24) {
        *red = p[0];
        *green = p[1];
        *blue = p[2];
    } else {
        // Only images deeper than 24 bits with several planes requested get here, so all four ink
        // bytes were read.
        ConvertCmykToRgbPlanar(1, 1, p, p + 1, p + 2, p + 3, 1, red, green, blue);
    }
    return 1;
}

void DestroyColorReadoutWindowRecord()
{
    // The globals are cleared before the record is closed, so a hook called during closing finds
    // no window through Exists.
    const WindowRef ref = g_ref;
    HWND window = g_window;
    g_ref = kNoWindowRef;
    g_window = nullptr;
    g_firstShowing = 1;
    SetColorReadoutWindow(nullptr);
    if (ref == kNoWindowRef || window == nullptr)
        return;
    UnregisterModelessWindow(window);
    // The record is closed only while it is still the read-out's.
    if (GetDialogWindow(ref) == window)
        CloseDialogRecord(ref);
}

int32_t GetColorReadoutPixelReads() { return g_pixelReads; }
