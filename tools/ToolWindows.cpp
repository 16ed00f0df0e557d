#include "tools/ToolWindows.h"

#include <algorithm>

#include "platform/win/MainWindow.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/ColorReadoutWindow.h"

// The floating colour palette and the colour read-out are made at start-up
// (ColorPaletteWindow.h, ColorReadoutWindow.h); the other tool windows
// (brush palette, named-colour picker) are made by the tools themselves
// when first used; until a tool
// has made one there is nothing to save or release, and these return at
// once. The paint engine and the selection display list the
// release of their buffers with the engine when they first make them
// (model/EngineRelease.h).

void SavePalettePosition() { SaveColorPalettePosition(); }

void CloseBrushPaletteDialogs() {}

void DestroyColorReadoutWindow() { DestroyColorReadoutWindowRecord(); }

void ReleaseNamedColorPicker() {}

namespace {

HWND g_brushPalette = nullptr;
HWND g_brushOptions = nullptr;
HWND g_colorPalette = nullptr;
HWND g_colorReadout = nullptr;
int32_t g_colorReadoutSwitch = 0;

// A recorded window that has been destroyed since counts as none.
HWND Live(HWND window) { return window != nullptr && IsWindow(window) ? window : nullptr; }

void ShowIfMade(HWND window, bool show)
{
    if (HWND live = Live(window))
        ShowWindow(live, show ? SW_SHOWNA : SW_HIDE);
}

void PlaceInsideMainWindow(HWND window)
{
    HWND live = Live(window);
    HWND main = vl::platform::GetMainWindow();
    if (live == nullptr || main == nullptr || !IsWindow(main))
        return;
    RECT area{};
    GetClientRect(main, &area);
    MapWindowPoints(main, nullptr, reinterpret_cast<POINT*>(&area), 2);
    RECT rect{};
    GetWindowRect(live, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    int left = std::min<int>(rect.left, area.right - width);
    int top = std::min<int>(rect.top, area.bottom - height);
    left = std::max<int>(left, area.left);
    top = std::max<int>(top, area.top);
    if (left == rect.left && top == rect.top)
        return;
    // A child window is placed in its parent's client coordinates; a
    // floating (pop-up) one on the screen.
    POINT corner{left, top};
    if ((GetWindowLong(live, GWL_STYLE) & WS_CHILD) != 0)
        ScreenToClient(GetParent(live), &corner);
    SetWindowPos(live, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

HWND GetBrushPaletteWindow() { return Live(g_brushPalette); }
HWND GetBrushOptionsWindow() { return Live(g_brushOptions); }
HWND GetColorPaletteWindow() { return Live(g_colorPalette); }
HWND GetColorReadoutWindow() { return Live(g_colorReadout); }

void SetBrushPaletteWindows(HWND palette, HWND options)
{
    g_brushPalette = palette;
    g_brushOptions = options;
}

void SetColorPaletteWindow(HWND palette) { g_colorPalette = palette; }
void SetColorReadoutWindow(HWND readout) { g_colorReadout = readout; }

int32_t GetColorReadoutSwitch() { return g_colorReadoutSwitch; }
void SetColorReadoutSwitch(int32_t on) { g_colorReadoutSwitch = on != 0 ? 1 : 0; }

void ShowColorReadout()
{
    if (GetColorReadoutDialogWindow() != nullptr) {
        ShowColorReadoutWindow();
        return;
    }
    ShowIfMade(g_colorReadout, g_colorReadoutSwitch != 0);
}

void ShowColorPalette()
{
    if (ColorPaletteExists()) {
        ApplyColorPaletteVisibility();
        return;
    }
    const PreferencesBlock* prefs = GetPreferences();
    ShowIfMade(g_colorPalette, prefs != nullptr && (prefs->windowSwitches & (1u << 3)) != 0);
}

void PlaceColorPalette()
{
    if (ColorPaletteExists())
        PlaceColorPaletteWindow();
    else
        PlaceInsideMainWindow(g_colorPalette);
}
void PlaceColorReadout()
{
    if (GetColorReadoutDialogWindow() != nullptr)
        PlaceColorReadoutWindow();
    else
        PlaceInsideMainWindow(g_colorReadout);
}
void PlaceBrushPalette() { PlaceInsideMainWindow(g_brushPalette); }
