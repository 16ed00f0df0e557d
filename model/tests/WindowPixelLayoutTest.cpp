// How a window shows its image's planes: the reset to every channel and the
// test whether the viewed planes suit the image.
#include "model/WindowPixelLayout.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "model/ImageCommands.h"
#include "prefs/PreferencesBlock.h"

namespace {

struct WindowPlaneViewCase {
    int depth;
    uint16_t viewMask;
    int shows;
};

TEST(WindowPixelLayoutTest, ViewedPlanesMustBeTheImages)
{
    const WindowPlaneViewCase cases[] = {
        {1, 0x81, 1},  {1, 0x80, 1},  {1, 0x10, 0},  {1, 0x02, 0},  {1, 0x00, 0},  {8, 0x81, 1},
        {8, 0x20, 1},  {8, 0x02, 0},  {24, 0x87, 1}, {24, 0x04, 1}, {24, 0x08, 0}, {24, 0x280, 1},
        {32, 0x8F, 1}, {32, 0x08, 1}, {32, 0x40, 1}, {32, 0x4000, 0},
    };
    for (const WindowPlaneViewCase& c : cases) {
        ImageDescriptorRecord image;
        image.depth = static_cast<int16_t>(c.depth);
        ImageWindowRecord window;
        window.viewMask = c.viewMask;
        EXPECT_EQ(CanShowImagePlanes(&image, &window), c.shows) << c.depth << " bits, planes " << c.viewMask;
    }
    EXPECT_EQ(CanShowImagePlanes(nullptr, nullptr), 0);
}

TEST(WindowPixelLayoutTest, ResetShowsEveryChannelWithTheOverlayAsTheFlagsSay)
{
    ApplyLayoutDefaults();
    ImageDescriptorRecord image;
    image.depth = 32;
    ImageWindowRecord window;
    window.image = &image;
    window.viewMask = 0x02;
    SetSelectionDisplayFlags(1);
    UpdateWindowPixelLayout(&window);
    EXPECT_EQ(window.viewMask, 0x28F);
    SetSelectionDisplayFlags(0);
    image.depth = 8;
    UpdateWindowPixelLayout(&window);
    EXPECT_EQ(window.viewMask, 0x81);
}

// Fit in window and averaged reductions belong to the window, not to the
// picture's planes: the reset keeps them.
TEST(WindowPixelLayoutTest, TheResetKeepsTheWindowsOwnViewBits)
{
    ApplyLayoutDefaults();
    ImageDescriptorRecord image;
    image.depth = 24;
    ImageWindowRecord window;
    window.image = &image;
    window.viewMask = kViewFitInWindow | kViewAveraging | kViewMaskOverlay | 0x81;
    SetSelectionDisplayFlags(0);
    UpdateWindowPixelLayout(&window);
    EXPECT_EQ(window.viewMask, kViewFitInWindow | kViewAveraging | 0x87);
    EXPECT_EQ(WindowLayoutMatchesImage(&image, &window), 1);
    SetSelectionDisplayFlags(1);
    image.depth = 8;
    UpdateWindowPixelLayout(&window);
    EXPECT_EQ(window.viewMask, kViewFitInWindow | kViewAveraging | kViewMaskOverlay | 0x81);
    SetSelectionDisplayFlags(0);
}

// Only the exact layout of the image's depth matches: one channel alone,
// the overlay or another depth's layout do not.
TEST(WindowPixelLayoutTest, TheLayoutMatchesTheImageOnlyExactly)
{
    const WindowPlaneViewCase cases[] = {
        {1, 0x81, 1},   {8, 0x81, 1},   {24, 0x87, 1},  {32, 0x8F, 1},  {24, 0x81, 0},  {8, 0x87, 0},
        {24, 0x287, 0}, {32, 0x28F, 0}, {24, 0x07, 0},  {32, 0x87, 0},  {24, 0x1087, 1}, {8, 0x01, 0},
    };
    for (const WindowPlaneViewCase& c : cases) {
        ImageDescriptorRecord image;
        image.depth = static_cast<int16_t>(c.depth);
        ImageWindowRecord window;
        window.viewMask = c.viewMask;
        EXPECT_EQ(WindowLayoutMatchesImage(&image, &window), c.shows) << c.depth << " bits, planes " << c.viewMask;
    }
    EXPECT_EQ(WindowLayoutMatchesImage(nullptr, nullptr), 0);
}

// The new layout is announced to the image commands as the window's
// activation, so that palettes and the selection follow the image.
std::vector<std::pair<ImageWindowRecord*, int16_t>> g_layoutCommands;
int16_t RecordLayoutCommand(ImageWindowRecord* window, int16_t code)
{
    g_layoutCommands.emplace_back(window, code);
    return 0;
}

TEST(WindowPixelLayoutTest, TheResetTellsTheCommandsTheWindowIsActive)
{
    ApplyLayoutDefaults();
    SetSelectionDisplayFlags(0);
    ImageDescriptorRecord image;
    image.depth = 24;
    ImageWindowRecord window;
    window.image = &image;
    g_layoutCommands.clear();
    SetImageCommandRunner(RecordLayoutCommand);
    UpdateWindowPixelLayout(&window);
    ImageWindowRecord empty;
    UpdateWindowPixelLayout(&empty);
    SetImageCommandRunner(nullptr);
    EXPECT_EQ(window.viewMask, 0x87);
    EXPECT_EQ(WindowLayoutMatchesImage(&image, &window), 1);
    ASSERT_EQ(g_layoutCommands.size(), 1u);
    EXPECT_EQ(g_layoutCommands[0].first, &window);
    EXPECT_EQ(g_layoutCommands[0].second, kNoticeWindowActivated);
}

} // namespace
