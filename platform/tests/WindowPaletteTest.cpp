// Palette messages: a change of the system palette is told to every
// top-level window with the window that caused it.
#include "WindowTestSupport.h"

#include "platform/win/Display.h"
#include "platform/win/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

TEST(WindowPalette, ASystemPaletteChangeIsBroadcast)
{
    UiDriver ui;
    Log().Clear();
    SetHandler(nullptr);
    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768, 8));

    HWND first = MakeTopLevel("first", 10, 10, 200, 150);
    HWND second = MakeTopLevel("second", 300, 10, 200, 150);
    SetActiveWindow(first);

    // Realising a palette of fresh colours in the foreground changes the
    // system palette: both windows hear of it, naming the first.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + 16 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 16;
    for (int i = 0; i < 16; ++i)
        logical->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(17 + i * 7), static_cast<BYTE>(3 + i), 99, 0};
    HPALETTE palette = CreatePalette(logical);
    ASSERT_NE(palette, nullptr);
    Log().Clear();
    HDC dc = GetDC(first);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    EXPECT_GT(RealizePalette(dc), 0u);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(first, dc);
    ASSERT_EQ(Log().Count(WM_PALETTECHANGED, first), 1);
    ASSERT_EQ(Log().Count(WM_PALETTECHANGED, second), 1);
    EXPECT_EQ(Log().Last(WM_PALETTECHANGED)->wParam, reinterpret_cast<WPARAM>(first));

    DeleteObject(palette);
    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768, 32));
}
