// The colour read-out window on the program's template: made hidden and
// sized to its items, silent while hidden, the pixel under the pointer as
// the view shows it (grey, RGB, one viewed plane, CMYK), blanks outside the
// image, placed at the main window's right edge on its first showing, and
// hidden by its close box.
#include "tools/ColorReadoutWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ToolWindows.h"

namespace {

std::string CrText(HWND dialog, int id)
{
    char text[32] = "";
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

std::vector<std::string> CrTexts(HWND dialog)
{
    return {CrText(dialog, kColorReadoutRedItem), CrText(dialog, kColorReadoutGreenItem),
            CrText(dialog, kColorReadoutBlueItem)};
}

class ColorReadoutWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(memory_.Started());
        ASSERT_TRUE(screen_.Open());
        host_ = std::make_unique<vl::test::ProgramDialogHost>(600, 400);
        ASSERT_NE(host_->Resources(), nullptr);
        SetColorReadoutSwitch(0);
        CreateColorReadoutWindow();
        dialog_ = GetColorReadoutDialogWindow();
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override
    {
        DestroyColorReadoutWindow();
        SetColorReadoutSwitch(0);
        for (ImageDescriptorRecord* image : images_)
            FreeImageDescriptor(image);
        host_.reset();
        screen_.Close();
    }
    // A view of a 4 x 3 image of the depth whose pixel (1, 2) holds the bytes.
    ImageWindowRecord View(int depth, int type, std::vector<uint8_t> pixel, uint16_t viewMask)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, 4, 3, 0);
        images_.push_back(image);
        const uint8_t channels = PlaneColourChannels(image->planes[0]);
        std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0], channels);
        const size_t per = pixel.size();
        std::copy(pixel.begin(), pixel.end(), bytes.begin() + (2 * 4 + 1) * per);
        WritePlanePixels(image->planes[0], bytes, channels);
        ImageWindowRecord view;
        view.image = image;
        view.viewMask = viewMask;
        return view;
    }
    void TurnOn()
    {
        SetColorReadoutSwitch(1);
        ShowColorReadout();
    }

    vl::test::TempFolder temp_{"vlreadout."};
    ScopedEngineMemory memory_{temp_.Path("spill"), 64};
    vl::test::EngineScreen screen_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    std::vector<ImageDescriptorRecord*> images_;
    HWND dialog_ = nullptr;
};

TEST_F(ColorReadoutWindowTest, ItIsMadeHiddenAndSizedToItsItems)
{
    EXPECT_FALSE(IsWindowVisible(dialog_));
    EXPECT_EQ(GetColorReadoutWindow(), dialog_);
    EXPECT_EQ(CrTexts(dialog_), (std::vector<std::string>{" ", " ", " "}));
    RECT client{}, last{};
    GetClientRect(dialog_, &client);
    GetWindowRect(GetDlgItem(dialog_, kColorReadoutBlueItem), &last);
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&last), 2);
    EXPECT_EQ(client.right, last.right + 4);
    EXPECT_EQ(client.bottom, last.bottom + 4);
    // A second start-up keeps the window.
    CreateColorReadoutWindow();
    EXPECT_EQ(GetColorReadoutDialogWindow(), dialog_);
}

TEST_F(ColorReadoutWindowTest, WhileHiddenAMoveReadsNoPixel)
{
    ImageWindowRecord view = View(8, kImageTypeGrey, {200}, kViewAllColorChannels);
    const int32_t reads = GetColorReadoutPixelReads();
    UpdateColorReadout(&view, 1, 2);
    EXPECT_EQ(GetColorReadoutPixelReads(), reads);
    EXPECT_EQ(CrTexts(dialog_), (std::vector<std::string>{" ", " ", " "}));
}

TEST_F(ColorReadoutWindowTest, ThePixelIsShownAsTheViewShowsIt)
{
    TurnOn();
    struct Case {
        const char* what;
        int depth, type;
        std::vector<uint8_t> pixel;
        uint16_t viewMask;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"grey", 8, kImageTypeGrey, {200}, kViewAllColorChannels, {"200", "200", "200"}},
        {"rgb", 24, kImageTypeRgb, {10, 150, 30}, kViewAllColorChannels, {"10", "150", "30"}},
        {"green plane", 24, kImageTypeRgb, {10, 150, 30}, 0x02, {"150", "150", "150"}},
        {"blue plane", 24, kImageTypeRgb, {10, 150, 30}, 0x04, {"30", "30", "30"}},
        {"two planes", 24, kImageTypeRgb, {10, 150, 30}, 0x03, {"10", "150", "30"}},
        // Without print settings CMYK converts as the plain complement.
        {"cmyk", 32, kImageTypeFourChannel, {0, 255, 255, 0}, 0x8F, {"255", "0", "0"}},
    };
    for (const Case& c : cases) {
        ImageWindowRecord view = View(c.depth, c.type, c.pixel, c.viewMask);
        UpdateColorReadout(&view, 0, 0);
        EXPECT_NE(CrTexts(dialog_), c.shown) << c.what; // the neighbour is black
        UpdateColorReadout(&view, 1, 2);
        EXPECT_EQ(CrTexts(dialog_), c.shown) << c.what;
        uint8_t rgb[3] = {};
        EXPECT_EQ(ReadPixelRgb(&view, 1, 2, &rgb[0], &rgb[1], &rgb[2]), 1) << c.what;
        EXPECT_EQ(std::to_string(rgb[1]), c.shown[1]) << c.what;
    }
}

// An indexed picture's pixel shows the colour of its palette entry, not the
// entry's number.
TEST_F(ColorReadoutWindowTest, AnIndexedPixelShowsItsPaletteColour)
{
    TurnOn();
    ImageWindowRecord view = View(8, kImageTypeIndexed, {7}, 0x81);
    ImagePalette& palette = view.image->palette;
    palette.count = 16;
    palette.entries[7][0] = 247;
    palette.entries[7][1] = 0;
    palette.entries[7][2] = 8;
    UpdateColorReadout(&view, 1, 2);
    EXPECT_EQ(CrTexts(dialog_), (std::vector<std::string>{"247", "0", "8"}));
    uint8_t rgb[3] = {};
    EXPECT_EQ(ReadPixelRgb(&view, 1, 2, &rgb[0], &rgb[1], &rgb[2]), 1);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{247, 0, 8}));
}

TEST_F(ColorReadoutWindowTest, OutsideTheImageTheTextsAreBlank)
{
    TurnOn();
    ImageWindowRecord view = View(24, kImageTypeRgb, {10, 150, 30}, kViewAllColorChannels);
    const ShortPoint outside[] = {{-1, 1}, {1, -1}, {4, 1}, {1, 3}};
    for (const ShortPoint p : outside) {
        UpdateColorReadout(&view, 1, 2);
        ASSERT_EQ(CrTexts(dialog_), (std::vector<std::string>{"10", "150", "30"}));
        UpdateColorReadout(&view, p.x, p.y);
        EXPECT_EQ(CrTexts(dialog_), (std::vector<std::string>{" ", " ", " "})) << p.x << ", " << p.y;
        uint8_t rgb[3] = {1, 2, 3};
        EXPECT_EQ(ReadPixelRgb(&view, p.x, p.y, &rgb[0], &rgb[1], &rgb[2]), 0);
        EXPECT_EQ(rgb[0], 1);
    }
}

// Painting the window clears it: shown again, or uncovered, it shows no
// pixel until the pointer next moves over a picture. A pixel shown is not
// cleared by its own drawing.
TEST_F(ColorReadoutWindowTest, APaintClearsTheTextsAndTheNextMoveShowsAPixelAgain)
{
    auto pump = [] {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    };
    TurnOn();
    pump();
    ImageWindowRecord view = View(24, kImageTypeRgb, {10, 150, 30}, kViewAllColorChannels);
    UpdateColorReadout(&view, 1, 2);
    pump();
    ASSERT_EQ(CrTexts(dialog_), (std::vector<std::string>{"10", "150", "30"}));
    // Hidden with the pointer elsewhere and shown again.
    SetColorReadoutSwitch(0);
    ShowColorReadout();
    TurnOn();
    pump();
    EXPECT_EQ(CrTexts(dialog_), (std::vector<std::string>{" ", " ", " "}));
    UpdateColorReadout(&view, 1, 2);
    pump();
    EXPECT_EQ(CrTexts(dialog_), (std::vector<std::string>{"10", "150", "30"}));
    // Uncovered.
    InvalidateRect(dialog_, nullptr, TRUE);
    UpdateWindow(dialog_);
    EXPECT_EQ(CrTexts(dialog_), (std::vector<std::string>{" ", " ", " "}));
}

TEST_F(ColorReadoutWindowTest, TheFirstShowingPlacesItAtTheMainWindowsRightEdge)
{
    TurnOn();
    ASSERT_TRUE(IsWindowVisible(dialog_));
    RECT client{}, placed{};
    GetClientRect(host_->Owner(), &client);
    MapWindowPoints(host_->Owner(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    GetWindowRect(dialog_, &placed);
    EXPECT_EQ(placed.right, client.right - 8);
    EXPECT_EQ(placed.top, client.top + 170);
    // The user moves it; hiding and showing again leave it there.
    SetWindowPos(dialog_, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetColorReadoutSwitch(0);
    ShowColorReadout();
    EXPECT_FALSE(IsWindowVisible(dialog_));
    TurnOn();
    RECT kept{};
    GetWindowRect(dialog_, &kept);
    EXPECT_EQ(kept.left, 40);
    EXPECT_EQ(kept.top, 50);
    // Bringing the floating windows back places it again.
    PlaceColorReadout();
    GetWindowRect(dialog_, &kept);
    EXPECT_EQ(kept.right, client.right - 8);
}

TEST_F(ColorReadoutWindowTest, TheCloseBoxHidesItAndTurnsTheSwitchOff)
{
    TurnOn();
    ASSERT_TRUE(IsWindowVisible(dialog_));
    SendMessage(dialog_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(dialog_));
    EXPECT_EQ(GetColorReadoutSwitch(), 0);
    EXPECT_TRUE(IsWindow(dialog_));
}

} // namespace
