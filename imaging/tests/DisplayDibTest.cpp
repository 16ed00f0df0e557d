// DIB resources drawn through the display path on an 8-bit screen, and
// masked bitmaps drawn on engine window records.
#include "DisplayTestScreen.h"

#include "imaging/display/ScreenDisplay.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "services/DibResources.h"
#include "services/MaskedBitmap.h"

using displaytest::Screen;

namespace {

class DisplayDib : public ::testing::Test {
protected:
    HMODULE module = nullptr;
    void SetUp() override
    {
        module = LoadLibrary((vl::platform::ProgramFolder() + "vl_dib_resources.so").c_str());
        ASSERT_NE(module, nullptr);
        SetBitmapResourceInstance(module);
        InstallDibDisplayPath();
    }
    void TearDown() override
    {
        SetDibDisplayPath(nullptr);
        SetBitmapResourceInstance(nullptr);
        if (module)
            FreeLibrary(module);
    }
};

TEST_F(DisplayDib, EightBitDibsUseTheProgramPaletteOnEightBitScreens)
{
    Screen screen(8, 16, 8);
    HGLOBAL dib = LoadBitmapResource(147);
    ASSERT_NE(dib, nullptr);
    ImageWindowRecord window;
    window.dc = screen.dc;
    SelectScreenPaletteForImage(&window);
    ASSERT_EQ(GetScreenPaletteKind(), kPaletteKindCube);
    DrawDibResource(screen.dc, dib, 2, 1, 4, 2, 0, 0);
    // Red and blue are cube colours, grey 128 is drawn from the grey map,
    // all shown through the engine palette with its gamma.
    const uint8_t* gamma = DisplayGammaTable();
    EXPECT_EQ(screen.At(2, 1), RGB(gamma[255], 0, 0));
    EXPECT_EQ(screen.At(3, 1), RGB(0, 0, gamma[255]));
    const int grey = gamma[17 * (128 >> 4)];
    EXPECT_EQ(screen.At(4, 1), RGB(grey, grey, grey));
    EXPECT_EQ(screen.At(5, 1), RGB(255, 255, 255));
    EXPECT_EQ(screen.At(5, 2), RGB(gamma[255], 0, 0));
    EXPECT_EQ(screen.At(6, 1), RGB(255, 255, 255)); // nothing beyond the picture

    // The direct drawing of the tool-box icons goes around the path: grey 128
    // then lands on the system's nearest colour, not the engine's grey.
    SetDirectDibDrawing(1);
    DrawDibResource(screen.dc, dib, 8, 1, 4, 2, 0, 0);
    SetDirectDibDrawing(0);
    EXPECT_EQ(screen.At(10, 1), RGB(128, 128, 128));
    screen.SavePng("dib-8bit.png");
}

TEST_F(DisplayDib, MaskedBitmapOnAWindowRecordAndOnNone)
{
    Screen screen(32, 8, 8);
    MaskedBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmapByName("masked"));
    ImageWindowRecord window;
    window.dc = screen.dc;
    bitmap.DrawTransparentOnWindow(&window, 2, 2, RGB(255, 0, 255));
    EXPECT_EQ(screen.At(3, 2), RGB(0, 0, 0));
    EXPECT_EQ(screen.At(2, 2), RGB(255, 255, 255));
    bitmap.DrawOnWindow(&window, 0, 4, SRCCOPY);
    EXPECT_EQ(screen.At(0, 4), RGB(255, 0, 255));
    bitmap.DrawDisabledOnWindow(nullptr, 0, 0, RGB(0, 0, 0)); // nothing to draw on
    bitmap.DrawDisabledOnWindow(&window, 4, 0, RGB(0, 0, 0));
    EXPECT_EQ(screen.At(5, 0), GetSysColor(COLOR_BTNSHADOW));
}

TEST(DisplaySetUp, ScreenDisplayComesUpAndGoesDown)
{
    ASSERT_TRUE(vl::platform::SetScreenFormat(64, 48, 8));
    InitScreenDisplay(nullptr);
    EXPECT_EQ(GetScreenDepth(), 8);
    EXPECT_EQ(GetScreenPaletteKind(), -1); // no fixed palette until a window asks
    EXPECT_EQ(GetDisplayGamma(), 140);
    FreeScreenDisplay();
    EXPECT_EQ(GetEnginePalette(), nullptr);
    vl::platform::SetScreenFormat(1024, 768, 32);
    InitScreenDisplay(nullptr);
    EXPECT_EQ(GetScreenDepth(), 32);
    EXPECT_EQ(GetDisplayGamma(), 0);
    FreeScreenDisplay();
}

} // namespace
