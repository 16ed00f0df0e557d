/*
 * Checks the status-line texts built from a view, a point in image pixels and the unit preference,
 * and what reaches the shell that displays them. The fixture installs a fake shell and an image
 * whose two resolutions differ, so that a swapped axis changes the expected text. Format functions
 * are compared by the string they return, Show functions by what the fake shell recorded. The
 * units are a global setting, so a test that measures sets them before it formats.
 */
#include "app/StatusTexts.h"
#include "app/tests/FakeEngineShell.h"
#include "prefs/PreferencesBlock.h"

#include <gtest/gtest.h>

namespace {

class StatusTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplyLayoutDefaults();
        image_.xResolution = 72;
        image_.yResolution = 144;
        view_.image = &image_;
        SetEngineShell(&shell_);
    }
    void TearDown() override
    {
        // The shell is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        SetEngineShell(nullptr);
        ApplyLayoutDefaults();
    }

    ImageDescriptorRecord image_{};
    ImageWindowRecord view_{};
    vl::test::FakeEngineShell shell_;
};

TEST_F(StatusTextsTest, PositionInEachUnit)
{
    struct Case {
        int units;
        POINT point;
        const char* text;
    };
    // Units 1 to 4 divide by the dpi of their own axis and then scale: for units 4, 72 / 72 * 6 =
    // 6.000 across and 72 / 144 * 6 = 3.000 down. In the 16-bit row, 70000 - 65536 = 4464.
    const Case cases[] = {
        {7, {10, 20}, "(10,20)"},
        {7, {-3, 70000}, "(-3,4464)"}, // coordinates travel as 16-bit values
        {2, {36, 72}, "(0.500,0.500)"}, // x at 72 dpi, y at 144 dpi
        {3, {72, 144}, "(2.540,2.540)"},
        {4, {72, 72}, "(6.000,3.000)"},
        {1, {36, 36}, "(36.000,18.000)"},
        {5, {36, 36}, "(36.000,36.000)"}, // left as pixels, still with decimals
        {0, {1, 2}, "(1.000,2.000)"},
    };
    for (const Case& c : cases) {
        SetPreferenceUnits(c.units);
        EXPECT_EQ(FormatPointerPosition(&view_, c.point), c.text) << c.units;
    }
    image_.yResolution = 72;
    SetPreferenceUnits(2);
    ShowPointerPosition(&view_, POINT{36, 72});
    ASSERT_EQ(shell_.statusTexts.size(), 1u);
    EXPECT_EQ(shell_.statusTexts[0], "(0.500,1.000)");
}

TEST_F(StatusTextsTest, ColourFallsBackToThePositionWhenUnreadable)
{
    // Units 7 print the red value as it is, units 2 pad it to three places.
    SetPreferenceUnits(7);
    ShowPointerColour(&view_, POINT{5, 6});
    SetPreferenceUnits(2);
    ShowPointerColour(&view_, POINT{36, 36});
    shell_.colourReadable = false;
    ShowPointerColour(&view_, POINT{36, 36});
    ASSERT_EQ(shell_.statusTexts.size(), 3u);
    EXPECT_EQ(shell_.statusTexts[0], "(5,6)  RGB(12,34,255)");
    EXPECT_EQ(shell_.statusTexts[1], "(0.500,0.250)  RGB( 12,34,255)");
    EXPECT_EQ(shell_.statusTexts[2], "(0.500,0.250)");
}

TEST_F(StatusTextsTest, RectangleShowsTheSecondPointFirst)
{
    SetPreferenceUnits(7);
    EXPECT_EQ(FormatRectangleStatus(&view_, POINT{1, 2}, POINT{11, 22}, SIZE{10, 20}), "(11,22)-(1,2)  (10 x 20)");
    SetPreferenceUnits(2);
    // The size is an argument of its own, not the distance between the points: 36 / 72 and 72 /
    // 144 both give 0.500.
    EXPECT_EQ(FormatRectangleStatus(&view_, POINT{0, 0}, POINT{72, 144}, SIZE{36, 72}),
              "(1.000,1.000)-(0.000,0.000)  (0.500,0.500)");
}

TEST_F(StatusTextsTest, LineAngleIsBroughtIntoOneTurn)
{
    SetPreferenceUnits(7);
    // -90 + 360 = 270, and a full 360 below becomes 0. In pixels the length 9.6 is rounded to 10.
    EXPECT_EQ(FormatLineStatus(&view_, POINT{0, 0}, POINT{0, 10}, 9.6, -90), "(0,10)-(0,0) 10 270.00\xC2\xB0");
    EXPECT_EQ(FormatLineStatus(&view_, POINT{0, 0}, POINT{3, 4}, 5, 360), "(3,4)-(0,0) 5 0.00\xC2\xB0");
    EXPECT_EQ(FormatLineStatus(&view_, POINT{0, 0}, POINT{3, 4}, 5, 45.5), "(3,4)-(0,0) 5 45.50\xC2\xB0");
    SetPreferenceUnits(2);
    // The length is measured with the horizontal resolution: 36 / 72 = 0.50, where the vertical
    // one would give 0.25.
    EXPECT_EQ(FormatLineStatus(&view_, POINT{0, 0}, POINT{72, 144}, 36, -90),
              "(1.000,1.000)-(0.000,0.000) (0.50) (270.00\xC2\xB0)");
}

TEST_F(StatusTextsTest, NoResolutionKeepsPixels)
{
    // An image without a resolution cannot be measured in real units; the
    // text shows pixels instead of dividing by zero.
    image_.xResolution = 0;
    image_.yResolution = 0;
    SetPreferenceUnits(2);
    EXPECT_EQ(FormatPointerPosition(&view_, POINT{3, 4}), "(3.000,4.000)");
    EXPECT_EQ(FormatPointerPosition(nullptr, POINT{3, 4}), "(3.000,4.000)");
}

TEST_F(StatusTextsTest, MessagesAndForwardedTexts)
{
    // Only the part after the line break is shown; a string without a break is shown whole.
    shell_.strings[32771] = "Open\nOpens an existing picture";
    shell_.strings[57600] = "No break here";
    ShowStatusMessage(32771);
    ShowStatusMessage(57600);
    ShowStatusString("direct");
    ShowStatusString(nullptr);
    RestoreStatusText();
    EXPECT_EQ(shell_.pane0,
              (std::vector<std::string>{"Opens an existing picture", "No break here", "direct", "", "<idle>"}));

    ClearStatusText();
    ASSERT_EQ(shell_.statusTexts.size(), 1u);
    EXPECT_EQ(shell_.statusTexts[0], " ");
    ShowModifierIndicator(1);
    ShowStatusIcon(4);
    ShowToolStatus(5);
    EXPECT_EQ(shell_.modifier, 1);
    EXPECT_EQ(shell_.icon, 4);
    EXPECT_EQ(shell_.toolStatus, 5);

    // Without a shell nothing is shown and nothing fails.
    SetEngineShell(nullptr);
    ShowStatusMessage(32771);
    ShowPointerColour(&view_, POINT{1, 1});
}

} // namespace
