// The dialog kit's drawing wrappers and palette questions reach the imaging
// layer through the readers it installs: the engine palette on an 8-bit
// screen, the flag of a prepared window palette, the palette-window table
// and the default image window.
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Display.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKitTable.h"
#include "services/DrawingWrappers.h"
#include "services/ImageWindowAccess.h"
#include "services/WindowHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(KitImagingReaders, TheKitRealisesTheEnginePaletteAndWalksThePaletteWindows)
{
    vl::platform::test::UiDriver ui;
    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768, 8));
    InitScreenPalettes();
    InstallImageWindowAccess();

    HWND window = vl::test::MakeOwnerWindow("Preview", 10, 10, 200, 150);
    const WindowRef ref = OpenDialogRecord(0, 300, nullptr);
    ASSERT_NE(ref, kNoWindowRef);
    GetDialogRecord(ref)->window = window;
    // No engine palette yet: nothing to realise.
    EXPECT_EQ(BeginDialogDrawing(ref), 0);
    EndDialogDrawing(ref);

    // An image window's palette makes the engine palette; the first bracket
    // realises it and changes the system palette.
    ImageWindowRecord image;
    image.viewMask = kViewAllColorChannels;
    image.color = 0xFFFFFF;
    PrepareWindowPalette(&image);
    ASSERT_NE(GetEnginePalette(), nullptr);
    EXPECT_EQ(WasWindowPaletteSetUp(), 1);
    EXPECT_EQ(BeginDialogDrawing(ref), 1);
    EndDialogDrawing(ref);
    EXPECT_EQ(BeginDialogDrawing(ref), 0); // realised already
    EndDialogDrawing(ref);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), 0);

    // The palette-window table, walked in slot order.
    HWND a = vl::test::MakeOwnerWindow("A", 0, 0, 50, 50);
    HWND b = vl::test::MakeOwnerWindow("B", 0, 0, 50, 50);
    RegisterPaletteWindow(a);
    RegisterPaletteWindow(b);
    EXPECT_EQ(GetNextPaletteWindow(nullptr), a);
    EXPECT_EQ(GetNextPaletteWindow(a), b);
    EXPECT_EQ(GetNextPaletteWindow(b), nullptr);
    UnregisterPaletteWindow(a);
    EXPECT_EQ(GetNextPaletteWindow(nullptr), b);
    EXPECT_EQ(GetNextPaletteWindow(a), nullptr);
    UnregisterPaletteWindow(b);

    // The default image window record, and its drawing context: the
    // screen's while the record has no window.
    EXPECT_EQ(GetImageWindowRefKind(GetDefaultImageWindow()), kRefKindDefaultImageWindow);
    EXPECT_EQ(GetImageWindowRefKind(&image), kRefKindImageWindow);
    const WindowRef fallback = WindowRef{kRefKindDefaultImageWindow} << 16;
    HDC dc = GetDrawDC(fallback);
    EXPECT_NE(dc, nullptr);
    ReleaseDrawDC(fallback, dc);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), 0);

    GetDialogRecord(ref)->window = nullptr;
    CloseDialogRecord(ref);
    FreeScreenPalettes();
    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768, 32));
    InitScreenPalettes();
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
