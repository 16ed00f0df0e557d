// The emulated screen's place in the display's window: the scale, the size
// at start and after a resize, where the screen is drawn and where a window
// point lands on it.
#include "platform/present/DisplayLayout.h"
#include "platform/testsupport/SettingsHome.h"

#include <gtest/gtest.h>

namespace {

using vl::platform::ChooseDisplayScale;

TEST(DisplayLayout, ScaleFollowsTheDisplaysDensityUnlessAsked)
{
    struct Case {
        const char* name;
        const char* requested;
        float dpi;
        int usableWidth, usableHeight;
        int scale;
    };
    // Room is judged by what the scale leaves of the usable area: 2560 x 1440 at 2 would leave
    // 1280 x 720, under the 768 lines of the smallest screen, so 1 is expected. 3840 x 2160 at 3
    // would leave the same, so it drops to 2. The request is read as a whole: "22" is refused
    // although it starts with a valid digit, and "4" falls back to the density's 2.
    const Case cases[] = {
        {"unknown density", nullptr, 0, 3840, 2160, 1},
        {"ordinary display", nullptr, 96, 1920, 1080, 1},
        {"a little denser", nullptr, 120, 1920, 1080, 1},
        {"half again as dense", nullptr, 144, 3840, 2160, 1},
        {"three quarters of a step more", nullptr, 168, 3840, 2160, 2},
        {"twice as dense", nullptr, 192, 3840, 2160, 2},
        {"three times", nullptr, 288, 5120, 2880, 3},
        {"denser still, held at three", nullptr, 480, 7680, 4320, 3},
        {"twice as dense but too small for it", nullptr, 192, 2560, 1440, 1},
        {"three times but room for two", nullptr, 288, 3840, 2160, 2},
        {"asked for 2", "2", 96, 1024, 768, 2},
        {"asked for 3", "3", 0, 800, 600, 3},
        {"asked for 1 on a dense display", "1", 192, 3840, 2160, 1},
        {"asked for 4: out of range", "4", 192, 3840, 2160, 2},
        {"asked for 0", "0", 96, 1920, 1080, 1},
        {"asked for 22", "22", 96, 1920, 1080, 1},
        {"asked for nothing", "", 192, 3840, 2160, 2},
        {"asked for words", "big", 96, 1920, 1080, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseDisplayScale(c.requested, c.dpi, c.usableWidth, c.usableHeight), c.scale);
    }
}

TEST(DisplayLayout, ScreenSizeAtStartAndForAWindow)
{
    struct Case {
        const char* name;
        // The usable area is in display pixels, the remembered and expected sizes in logical ones.
        // A remembered 0 x 0 means that there is none.
        int usableWidth, usableHeight, scale, rememberedWidth, rememberedHeight;
        LONG width, height;
    };
    // The margin is 64 display pixels, taken off before dividing by the scale: (3840 - 64) / 2 =
    // 1888. A remembered size loses no margin and is only held between 1024 x 768 and the usable
    // area.
    const Case cases[] = {
        {"full HD less the margin", 1920, 1080, 1, 0, 0, 1856, 1016},
        {"with a panel", 1920, 1053, 1, 0, 0, 1856, 989},
        {"scaled", 3840, 2160, 2, 0, 0, 1888, 1048},
        {"short display: never below the smallest screen", 1280, 720, 1, 0, 0, 1216, 768},
        {"remembered", 1920, 1080, 1, 1400, 900, 1400, 900},
        {"remembered, larger than the display now", 1920, 1080, 1, 2560, 1400, 1920, 1080},
        {"remembered, smaller than allowed", 1920, 1080, 1, 640, 480, 1024, 768},
        {"remembered in logical pixels", 3840, 2160, 2, 1400, 900, 1400, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SIZE s = vl::platform::InitialScreenSize(c.usableWidth, c.usableHeight, c.scale, c.rememberedWidth,
                                                       c.rememberedHeight);
        EXPECT_EQ(s.cx, c.width);
        EXPECT_EQ(s.cy, c.height);
    }

    struct Resize {
        int windowWidth, windowHeight, scale;
        LONG width, height;
    };
    // The division rounds down, 2801 / 2 = 1400, and width and height are raised to the minimum
    // separately, so 1600 x 600 becomes 1600 x 768.
    for (const Resize& r : {Resize{1400, 900, 1, 1400, 900}, Resize{2801, 1801, 2, 1400, 900},
                            Resize{800, 600, 1, 1024, 768}, Resize{1600, 600, 1, 1600, 768},
                            Resize{2048, 1536, 2, 1024, 768}}) {
        SCOPED_TRACE(r.windowWidth);
        const SIZE s = vl::platform::ScreenSizeForWindow(r.windowWidth, r.windowHeight, r.scale);
        EXPECT_EQ(s.cx, r.width);
        EXPECT_EQ(s.cy, r.height);
    }
}

TEST(DisplayLayout, WindowPointsLandOnTheScreen)
{
    // The screen (1024 x 768 here) is drawn from the window's top-left
    // corner, `scale` times its size; in a window too small for that it is
    // shrunk, proportions kept. Points outside it are held at its edge.
    struct Case {
        const char* name;
        int windowWidth, windowHeight, scale;
        LONG drawnWidth, drawnHeight;
        POINT window, screen;
    };
    // A window too small shrinks the screen by the lesser of its two ratios: 800 x 800 gives 800 /
    // 1024, so the height is 600 and x = 400 lands on 400 * 1024 / 800 = 512. In the wide window x
    // = 1500 would land on 1920 and is held at 1023, the last column.
    const Case cases[] = {
        {"scale 2", 2048, 1536, 2, 2048, 1536, {200, 100}, {100, 50}},
        {"scale 2, an odd pixel left over", 2049, 1537, 2, 2048, 1536, {2048, 1536}, {1023, 767}},
        {"scale 1", 1024, 768, 1, 1024, 768, {1023, 0}, {1023, 0}},
        {"too small, square", 800, 800, 1, 800, 600, {400, 300}, {512, 384}},
        {"too small, wide", 2000, 600, 1, 800, 600, {1500, -20}, {1023, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT p = vl::platform::ScreenPlacement(c.windowWidth, c.windowHeight, 1024, 768, c.scale);
        EXPECT_EQ(p.left, 0);
        EXPECT_EQ(p.top, 0);
        EXPECT_EQ(p.right, c.drawnWidth);
        EXPECT_EQ(p.bottom, c.drawnHeight);
        // The mapping works from the rectangle just checked, not from the scale, so a shrunk
        // screen needs no case of its own.
        const POINT s = vl::platform::WindowToScreen(c.window, p, 1024, 768);
        EXPECT_EQ(s.x, c.screen.x);
        EXPECT_EQ(s.y, c.screen.y);
    }
}

TEST(DisplayLayout, TheScreenSizeIsRememberedInTheConfigurationFolder)
{
    vl::test::SettingsHome home;
    int width = -1, height = -1;
    EXPECT_FALSE(vl::platform::RememberedScreenSize(&width, &height));
    vl::platform::RememberScreenSize(1400, 900);
    ASSERT_TRUE(vl::platform::RememberedScreenSize(&width, &height));
    EXPECT_EQ(width, 1400);
    EXPECT_EQ(height, 900);
    EXPECT_NE(vl::test::SettingsHome::ReadFile(home.Folder() + "display.ini").find("Width=1400"), std::string::npos);
    // A damaged file reads as nothing remembered.
    vl::test::SettingsHome::WriteFile(home.Folder() + "display.ini", "[Screen]\nWidth=wide\nHeight=-5\n");
    // The file was changed behind the settings layer, so it has to be loaded again before the next
    // question.
    vl::test::SettingsHome::Reload();
    EXPECT_FALSE(vl::platform::RememberedScreenSize(&width, &height));
}

} // namespace
