// Gradient bars drawn on a dialog of the headless screen: the columns and
// rows of RGB and hue/saturation/brightness bars read back as pixels, on a
// 32-bit and an 8-bit screen; and the active image's palette replaced as
// one undoable change.
#include "operations/panels/GradientBars.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ActiveImagePalette.h"
#include "model/ColorPaletteSync.h"
#include "model/HsbColor.h"
#include "model/UndoStore.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/DialogKit.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"

namespace {

constexpr int16_t kGradientTemplate = 4901;
// Counts the sync notices sent through GradientSyncWatch. SetUp zeroes it, so a test can check the
// exact number its own calls caused.
int g_gradientSyncs = 0;

void GradientSyncWatch(ImageWindowRecord*) { ++g_gradientSyncs; }

// Fixture in which a test picks the screen depth with OpenScreen, draws on the open dialog and
// reads single pixels back. The palette test opens no screen and uses image_ and window_ instead,
// which TearDown frees when they are set.
class GradientBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Started first and released last, because images and their undo versions live in the
        // engine's memory and must be freed while it still runs.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        templates_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_effect_templates.so").c_str());
        ASSERT_NE(templates_, nullptr);
        InitDialogKit(templates_, "Velluna");
        owner_ = vl::test::MakeOwnerWindow("Main", 20, 20, 700, 500);
        SetEngineOwnerWindow(owner_);
        g_gradientSyncs = 0;
        // The watcher is how the palette test sees whether a palette change was announced to the
        // rest of the program.
        SetColorPaletteSyncWatcherForTests(GradientSyncWatch);
    }
    void TearDown() override
    {
        SetColorPaletteSyncWatcherForTests(nullptr);
        // The dialog goes before its owner window, the window system and the template library, all
        // of which it was built on. A test that opened no screen passes through here too.
        CloseScreen();
        SetEngineOwnerWindow(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        vl::platform::test::ResetWindowSystem();
        // The kit is detached from the template library before the library is unloaded on the next
        // line.
        InitDialogKit(nullptr, "");
        FreeLibrary(templates_);
        // Cleared before the record is freed, so the active window does not point at released
        // memory.
        SetActiveImageWindow(nullptr);
        if (window_ != nullptr)
            FreeImageWindowRecord(window_);
        if (image_ != nullptr)
            FreeImage(image_);
        SetReportErrorCodeHandler(nullptr);
        memory_.reset();
    }
    // A screen of the depth with the dialog open on it.
    void OpenScreen(int depth)
    {
        ASSERT_TRUE(screen_.Open(depth));
        // The screen must be open first, since the dialog is created on it. The record and the
        // window are made from the same template number.
        ref_ = OpenDialogRecord(0, kGradientTemplate, nullptr);
        ASSERT_NE(ref_, kNoWindowRef);
        HWND window = nullptr;
        CreateModelessDialog(ref_, kGradientTemplate, &window, 1);
        ASSERT_NE(window, nullptr);
        dialog_ = window;
        // Lets the dialog finish its first painting. A paint still waiting in the queue could
        // cover a bar drawn after this.
        ui_.PumpUntilIdle();
    }
    void CloseScreen()
    {
        // Zero means no dialog is open. Resetting ref_ afterwards makes a second call harmless to
        // the record.
        if (ref_ != 0)
            CloseDialogRecord(ref_);
        ref_ = 0;
        screen_.Close();
    }
    COLORREF Pixel(int x, int y) { return vl::test::WindowPixel(dialog_, x, y); }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    vl::platform::test::UiDriver ui_;
    HMODULE templates_ = nullptr;
    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
    WindowRef ref_ = 0;
    vl::test::EngineScreen screen_;
    ImageDescriptorRecord* image_ = nullptr;
    ImageWindowRecord* window_ = nullptr;
};

TEST_F(GradientBarsTest, AHorizontalRgbBarStopsOneStepShortOfItsEnd)
{
    OpenScreen(32);
    DrawRgbGradientBar(ref_, ShortRect(10, 20, 266, 30), 0, 255, 255, 0, 40, 40);
    // The bar is 256 columns wide, so red grows by 255/256 a column. Column 128 gives 127.5, cut
    // to 127, and the last column, 255, gives 254.004, cut to 254.
    for (int i : {0, 1, 128, 200, 255}) {
        SCOPED_TRACE(i);
        // Rows 20 and 29 are the first and last of the bar, since the bottom edge 30 is not part
        // of it.
        const COLORREF top = Pixel(10 + i, 20), bottom = Pixel(10 + i, 29);
        EXPECT_EQ(top, bottom);
        EXPECT_EQ(GetRValue(top), i * 255 / 256);
        EXPECT_EQ(GetGValue(top), 255 - (i * 255 + 255) / 256); // 255 + i x -255/256, truncated toward 0
        EXPECT_EQ(GetBValue(top), 40);
    }
    EXPECT_EQ(GetRValue(Pixel(265, 25)), 254);
    // Nothing is drawn outside the rectangle.
    const COLORREF face = Pixel(300, 100);
    EXPECT_EQ(Pixel(266, 25), face);
    EXPECT_EQ(Pixel(100, 30), face);
    EXPECT_EQ(Pixel(100, 19), face);
}

TEST_F(GradientBarsTest, AOnePixelBarIsOneRowAndAnEmptyOneNothing)
{
    OpenScreen(32);
    // The dialog's background, taken at a point that no bar in this test touches.
    const COLORREF face = Pixel(300, 100);
    DrawRgbGradientBar(ref_, ShortRect(10, 40, 110, 41), 100, 100, 0, 0, 0, 0);
    EXPECT_EQ(Pixel(50, 40), RGB(100, 0, 0));
    EXPECT_EQ(Pixel(50, 41), face);
    // One bar has no width and the other no height; both must return without painting even their
    // first pixel.
    DrawVerticalRgbGradient(ref_, ShortRect(10, 60, 10, 90), 0, 255, 0, 255, 0, 255);
    DrawHsbGradientBar(ref_, ShortRect(10, 60, 110, 60), 0, 360, 100, 100, 100, 100);
    EXPECT_EQ(Pixel(10, 60), face);
    EXPECT_EQ(Pixel(50, 60), face);
}

TEST_F(GradientBarsTest, VerticalAndHsbBarsRunTheirComponentsDownAndAcross)
{
    OpenScreen(32);
    // Rows of a vertical bar 64 high from (0, 0, 255) to (128, 64, 0).
    DrawVerticalRgbGradient(ref_, ShortRect(300, 10, 320, 74), 0, 128, 0, 64, 255, 0);
    // The steps per row are 2 for red, 1 for green and 255/64 = 3.984 for blue. Row 32 therefore
    // has blue 127.5, cut to 127, and row 63 has 3.98, cut to 3.
    for (int j : {0, 1, 32, 63}) {
        SCOPED_TRACE(j);
        const COLORREF left = Pixel(300, 10 + j);
        EXPECT_EQ(left, Pixel(319, 10 + j));
        EXPECT_EQ(GetRValue(left), j * 2);
        EXPECT_EQ(GetGValue(left), j);
        EXPECT_EQ(GetBValue(left), static_cast<int>(255.0 - j * (255.0 / 64)));
    }
    // Hue across 0 to 360 at full saturation and brightness: each column is
    // the colour of its truncated hue.
    DrawHsbGradientBar(ref_, ShortRect(10, 100, 370, 110), 0, 360, 100, 100, 100, 100);
    // 360 columns for 360 degrees make one degree a column, so the last one is hue 359 and 360
    // itself is not reached.
    for (int i : {0, 60, 120, 241, 359}) {
        SCOPED_TRACE(i);
        uint8_t r = 0, g = 0, b = 0;
        RgbFromHsb(static_cast<int16_t>(i), 100, 100, &r, &g, &b);
        EXPECT_EQ(Pixel(10 + i, 105), RGB(r, g, b));
    }
    // The loop takes its expected colours from RgbFromHsb. These two fixed colours, at hue 0 and
    // at hue 120, check the result independently of that function.
    EXPECT_EQ(Pixel(10, 105), RGB(255, 0, 0));
    EXPECT_EQ(Pixel(130, 105), RGB(0, 255, 0));
    // Brightness down a vertical bar: black at the bottom end's value.
    DrawVerticalHsbGradient(ref_, ShortRect(400, 10, 410, 111), 120, 120, 100, 100, 100, 0);
    EXPECT_EQ(Pixel(405, 10), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(405, 109), RGB(0, 3, 0)); // brightness 100 - 99 x 100/101 = 1.98, truncated to 1
    EXPECT_EQ(Pixel(405, 110), RGB(0, 0, 0)); // 0.99, truncated to 0
}

TEST(GradientBarsColorTest, HsbColoursGoThroughTheEngineHueSteps)
{
    // The largest component is the brightness share of 255: 78 percent is 198.9, giving 199. With
    // saturation 75 the smallest is a quarter of that, 49.7, giving 50. Without saturation the
    // three are equal: half of 255 is 127.5, giving 128.
    struct Case {
        int16_t hue, saturation, brightness;
        uint8_t red, green, blue;
    };
    // Hue 360 is the last engine step before red, so it is not red again.
    for (const Case& c : {Case{0, 100, 100, 255, 0, 0}, Case{120, 100, 100, 0, 255, 0},
                          Case{360, 100, 100, 255, 0, 6}, Case{20, 75, 78, 199, 100, 50}, Case{0, 0, 50, 128, 128, 128}}) {
        uint8_t r = 0, g = 0, b = 0;
        RgbFromHsb(c.hue, c.saturation, c.brightness, &r, &g, &b);
        EXPECT_EQ(RGB(r, g, b), RGB(c.red, c.green, c.blue)) << c.hue << " " << c.saturation << " " << c.brightness;
    }
}

TEST_F(GradientBarsTest, BarsTakeThePaletteOfAnEightBitScreen)
{
    OpenScreen(8);
    const COLORREF face = Pixel(600, 300);
    DrawRgbGradientBar(ref_, ShortRect(10, 20, 266, 40), 0, 255, 0, 0, 0, 0);
    DrawVerticalHsbGradient(ref_, ShortRect(300, 10, 320, 266), 0, 0, 100, 100, 0, 100);
    // Dithered to the screen's palette: dark at one end, red at the other.
    int leftRed = 0, rightRed = 0, topRed = 0, bottomRed = 0;
    // Dithering mixes palette colours, so one pixel proves little. Blocks of 4 x 4 are summed
    // instead, and the limits 16 x 40 and 16 x 200 stand for averages of 40 and 200. The term y -
    // 20 turns the row into an offset from 0 to 3 for the vertical bar.
    for (int y = 20; y < 24; ++y)
        for (int x = 0; x < 4; ++x) {
            leftRed += GetRValue(Pixel(10 + x, y));
            rightRed += GetRValue(Pixel(262 + x, y));
            EXPECT_EQ(GetGValue(Pixel(262 + x, y)), 0);
            topRed += GetRValue(Pixel(300 + x, 10 + y - 20));
            bottomRed += GetRValue(Pixel(300 + x, 262 + y - 20));
        }
    EXPECT_LT(leftRed, 16 * 40);
    EXPECT_GT(rightRed, 16 * 200);
    EXPECT_LT(topRed, 16 * 40);
    EXPECT_GT(bottomRed, 16 * 200);
    // Column 266 is the first one right of the bar, so dithering must not spill over the edge.
    EXPECT_EQ(Pixel(266, 30), face);
}

TEST_F(GradientBarsTest, TheActiveIndexedImageTakesAPaletteAsOneUndoableChange)
{
    // 256 entries of four bytes. Entry i holds 255 - i, 1, i and 200, so its index can be told
    // from the first and the third byte.
    std::vector<uint8_t> entries(1024);
    for (int i = 0; i < 256; ++i) {
        entries[4 * i] = static_cast<uint8_t>(255 - i);
        entries[4 * i + 1] = 1;
        entries[4 * i + 2] = static_cast<uint8_t>(i);
        entries[4 * i + 3] = 200;
    }
    // Without an active window nothing happens.
    EXPECT_EQ(SetActiveImagePalette(entries.data()), 1);
    EXPECT_EQ(g_gradientSyncs, 0);

    // A 24-bit image keeps its record and takes no undo version.
    image_ = MakeFilledImage(24, kImageTypeRgb, 4, 4, 9);
    window_ = AllocateImageWindowRecord();
    window_->image = image_;
    window_->viewMask = kViewAllColorChannels;
    SetActiveImageWindow(window_);
    // The result is 1 here as well, although nothing changes, so the tests look at the image and
    // the sync count to see whether the palette was taken.
    EXPECT_EQ(SetActiveImagePalette(entries.data()), 1);
    EXPECT_FALSE(CanUndo(image_));
    EXPECT_EQ(image_->palette.count, 0);
    EXPECT_EQ(image_->paletteChanged, 0);
    EXPECT_EQ(g_gradientSyncs, 0);

    // An indexed image of 16 colours takes 16 of them.
    FreeImage(image_);
    // The window still points at the freed image until window_->image is set again below; nothing
    // may use it in between.
    image_ = MakeFilledImage(8, kImageTypeIndexed, 4, 4, 2);
    image_->palette.count = 16;
    // A marker for the old palette: it must be gone after the change and back after the undo.
    image_->palette.tag = 3;
    window_->image = image_;
    window_->viewMask = 0x81;
    EXPECT_EQ(SetActiveImagePalette(entries.data()), 1);
    EXPECT_TRUE(CanUndo(image_));
    EXPECT_NE(image_->palette.tag, 3);
    EXPECT_EQ(image_->paletteChanged, 1);
    // Entry 15 is the last of the 16 taken: 255 - 15 = 240 in the first byte and 15 in the third.
    EXPECT_EQ(image_->palette.entries[15][0], 240);
    EXPECT_EQ(image_->palette.entries[15][2], 15);
    EXPECT_EQ(image_->palette.entries[16][0], 0); // past the count
    EXPECT_EQ(g_gradientSyncs, 1);
    ShortRect area;
    // One step back has to restore the palette's tag together with its entries, so both are
    // checked.
    ASSERT_EQ(SwitchUndoVersion(image_, &area, kUndoToOlder), 0);
    EXPECT_EQ(image_->palette.tag, 3);
    EXPECT_EQ(image_->palette.entries[15][0], 0);
}

} // namespace
