// The default frame styles, the width conversion between resolutions and
// the outline dialog, answered through the test driver.
#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "model/HsbColor.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/GdiDc.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogKitTable.h"
#include "templates/FrameStyles.h"
#include "templates/tests/TemplateTestSupport.h"
#include "tools/ColorPicker.h"

namespace {

using namespace template_test;

// Checks the default frame styles, the conversion of line widths and the outline dialog, which is
// run for real and answered by a script. A test stores its script in act and starts the dialog;
// the responder installed by StartDialogs records what the dialog shows into opened, then runs
// act, which clicks until the dialog closes. Swatch clicks reach PickColour instead of the real
// colour picker, and the two share the g_ variables with the tests. Because the dialog paints to
// the screen surface, colours are read back from there, after the messages have been pumped.
Rgb LineOf(const ShapeStyle& s) { return {s.lineColour[0], s.lineColour[1], s.lineColour[2]}; }
Rgb FillOf(const ShapeStyle& s) { return {s.fillColour[0], s.fillColour[1], s.fillColour[2]}; }

// The colour the screen shows in the middle of a dialog's control.
Rgb ControlCentreOnScreen(HWND dialog, int id)
{
    // Window rectangles are in screen coordinates, so the centre can index the screen surface
    // directly. A pixel takes 4 bytes with blue first, which is why the bytes are returned in
    // reverse.
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    const vl::platform::Surface& screen = vl::platform::ScreenSurface();
    const BYTE* p = screen.Row((r.top + r.bottom) / 2) + static_cast<size_t>((r.left + r.right) / 2) * 4;
    return {p[2], p[1], p[0]};
}

// The stand-in colour picker: picks this colour.
Rgb g_pick{0, 0, 0};
// Counts since SetUp; the other picker variables keep the values of the last run.
int g_pickerRuns = 0;
int32_t g_pickedForeground = -1;
// The colour the picker opened on, and its CMYK form.
Rgb g_openedOn{};
std::array<uint8_t, 4> g_openedCmyk{};

// Records what it was opened on, writes g_pick over the colour and reports it through the
// callback, as a user's choice would be. The CMYK bytes are read but left unchanged. Returning 1
// means a colour was chosen.
int16_t PickColour(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t isForeground, HWND)
{
    ++g_pickerRuns;
    g_pickedForeground = isForeground;
    // Has to be copied before the loop below overwrites rgb.
    g_openedOn = {rgb[0], rgb[1], rgb[2]};
    std::copy(cmyk, cmyk + 4, g_openedCmyk.begin());
    for (int i = 0; i < 3; ++i)
        rgb[i] = g_pick[i];
    if (callback != nullptr)
        callback(rgb, cmyk);
    return 1;
}

class FrameStylesTest : public TemplateTest {
protected:
    void SetUp() override
    {
        TemplateTest::SetUp();
        // The defaults outlive a test, so they are reset before and after each one.
        ResetFrameStyles();
        g_pickerRuns = 0;
        SetColorPickerForTests(PickColour);
    }
    void TearDown() override
    {
        SetColorPickerForTests(nullptr);
        ResetFrameStyles();
        // Tests that never called StartDialogs have no host to stop.
        if (dialogOwner_ != nullptr)
            StopDialogHost();
        // The driver collects its failures while a dialog is running; this makes them fail the
        // test that caused them.
        EXPECT_TRUE(ui_.Failures().empty());
        TemplateTest::TearDown();
    }
    void StartDialogs()
    {
        StartDialogHost();
        // Returns true when it has dealt with the window and false when it leaves it alone.
        ui_.SetResponder([this](HWND modal) {
            if (answered_.count(modal) != 0)
                return false;
            // Entered before act runs, because act pumps messages; should the responder be asked
            // again about the same window meanwhile, it must not run the script a second time.
            answered_.insert(modal);
            char text[16] = "";
            GetDlgItemText(modal, kOutlineWidthField, text, sizeof text);
            opened.width = text;
            opened.button = 0;
            // Relies on the button ids being consecutive from plain to double line. The result
            // stays 0 if none is checked.
            for (int id = kOutlinePlainButton; id <= kOutlineDoubleLineButton; ++id)
                if (IsDlgButtonChecked(modal, id) == BST_CHECKED)
                    opened.button = id;
            opened.locked = IsDlgButtonChecked(modal, kOutlineLockedBox) == BST_CHECKED;
            // Read before act, so these are the colours the dialog opened with.
            opened.lineSwatch = ControlCentreOnScreen(modal, kOutlineLineSwatch);
            opened.fillSwatch = ControlCentreOnScreen(modal, kOutlineFillSwatch);
            // A test may leave act unset, and calling an empty std::function throws.
            if (act)
                act(modal);
            return true;
        });
    }
    void Click(HWND dialog, int id) { ui_.Click(GetDlgItem(dialog, id), 3, 3); }

    struct Opened {
        std::string width;
        int button = 0;
        bool locked = false;
        Rgb lineSwatch{}, fillSwatch{};
    } opened;
    std::function<void(HWND)> act;
    vl::platform::test::UiDriver ui_;
    std::set<HWND> answered_;
};

TEST_F(FrameStylesTest, DefaultsAreRefreshedBeforeUse)
{
    // Straight after the reset both colours are 0, 0, 255. The Init functions below return 0, 0,
    // 128 for the line and the current background for the fill, so a stale default would be
    // noticed.
    for (ShapeStyle* style : {&DefaultRectFrameStyle(), &DefaultEllipseFrameStyle()}) {
        EXPECT_EQ(style->lineWidth, 768);
        EXPECT_EQ(LineOf(*style), (Rgb{0, 0, 255}));
        EXPECT_EQ(FillOf(*style), (Rgb{0, 0, 255}));
        EXPECT_EQ(style->fillMode, 0);
        EXPECT_EQ(style->lineStyle, 0);
        EXPECT_EQ(style->locked, 0);
    }
    const BYTE background[4] = {12, 34, 56, 0};
    SetBackgroundColor(background);
    ShapeStyle rect, ellipse;
    InitRectFrameStyle(&rect);
    InitEllipseFrameStyle(&ellipse);
    for (const ShapeStyle& style : {rect, ellipse}) {
        EXPECT_EQ(style.lineWidth, 768);
        EXPECT_EQ(LineOf(style), (Rgb{0, 0, 128}));
        EXPECT_EQ(FillOf(style), (Rgb{12, 34, 56}));
    }
}

TEST_F(FrameStylesTest, ScaleStyleWidthRoundsByTheHorizontalResolutions)
{
    struct Case {
        int16_t width, fromX, fromY, toX, toY, scaled;
    };
    // Row two is 257 x 72 / 144 = 128.5, rounded up to 129. The last two rows give 0: a negative
    // width even without a change of resolution, and 30000 x 2 = 60000, which does not fit in 16
    // bits.
    const Case cases[] = {
        {256, 72, 72, 144, 144, 512},
        {257, 144, 144, 72, 72, 129},
        {256, 72, 300, 144, 10, 512}, // the vertical resolutions do not count
        {-300, 72, 72, 72, 72, 0},
        {30000, 72, 72, 144, 144, 0},
    };
    for (const Case& c : cases) {
        ShapeStyle style;
        style.lineWidth = c.width;
        ScaleStyleWidth(&style, c.fromX, c.fromY, c.toX, c.toY);
        EXPECT_EQ(style.lineWidth, c.scaled) << c.width << " " << c.fromX << "->" << c.toX;
    }
}

TEST_F(FrameStylesTest, TheDialogShowsTheStyleAndOkStoresIt)
{
    StartDialogs();
    ShapeStyle style;
    style.lineWidth = 1280;
    style.lineColour[0] = 200;
    style.lineColour[1] = 10;
    style.lineColour[2] = 20;
    // Set to 1 so that the 0 expected after OK shows the dialog storing its own value.
    style.fillMode = 1;
    style.fillColour[0] = 30;
    style.fillColour[1] = 160;
    style.fillColour[2] = 40;
    style.lineStyle = kLineCornerMarks;
    style.locked = 1;
    // OK without any edit, so apart from the fill mode the style has to come back as it went in:
    // 1280 is shown as 5 pixels and stored as 5 x 256.
    act = [this](HWND dialog) { Click(dialog, IDOK); };
    EXPECT_EQ(RunOutlineDialog(&style, kOutlineRectDefault), 1);
    EXPECT_EQ(opened.width, "5");
    EXPECT_EQ(opened.button, kOutlineCornerMarksButton);
    EXPECT_TRUE(opened.locked);
    EXPECT_EQ(opened.lineSwatch, (Rgb{200, 10, 20}));
    EXPECT_EQ(opened.fillSwatch, (Rgb{30, 160, 40}));
    EXPECT_EQ(style.lineWidth, 1280);
    EXPECT_EQ(style.lineStyle, kLineCornerMarks);
    EXPECT_EQ(style.fillMode, 0); // always
    EXPECT_EQ(style.locked, 1);
    EXPECT_EQ(LineOf(style), (Rgb{200, 10, 20}));
    EXPECT_EQ(FillOf(style), (Rgb{30, 160, 40}));
    EXPECT_EQ(GetOpenDialogCount(), 0);
}

TEST_F(FrameStylesTest, EveryRadioButtonStoresItsLineStyleAndTheShadowDisablesTheWidth)
{
    StartDialogs();
    struct Case {
        int button;
        int32_t lineStyle;
        bool widthEnabled;
    };
    const Case cases[] = {
        {kOutlinePlainButton, kLinePlain, true},       {kOutlineShadowButton, kLineDropShadow, false},
        {kOutlineMatButton, kLineMat, true},           {kOutlineCornerMarksButton, kLineCornerMarks, false},
        {kOutlineDoubleMatButton, kLineDoubleMat, true}, {kOutlineDoubleLineButton, kLineDouble, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ShapeStyle style;
        // Each case opens on the mat button, whatever the case before it stored.
        style.lineStyle = kLineMat;
        style.lineWidth = 512;
        bool enabled = false;
        // Capturing locals by reference works because the dialog runs to its end inside
        // RunOutlineDialog.
        act = [&](HWND dialog) {
            Click(dialog, c.button);
            // The button's message must be handled before the field's state is read.
            ui_.PumpUntilIdle();
            enabled = IsWindowEnabled(GetDlgItem(dialog, kOutlineWidthField)) != FALSE;
            // Setting the text works on a disabled field too, so 7 x 256 is expected even for the
            // shadow and the corner marks.
            SetDlgItemText(dialog, kOutlineWidthField, "7");
            Click(dialog, kOutlineLockedBox);
            Click(dialog, IDOK);
        };
        EXPECT_EQ(RunOutlineDialog(&style, kOutlineEllipseDefault), 1);
        EXPECT_EQ(opened.button, kOutlineMatButton);
        EXPECT_EQ(opened.width, "2");
        EXPECT_EQ(enabled, c.widthEnabled);
        EXPECT_EQ(style.lineStyle, c.lineStyle);
        EXPECT_EQ(style.lineWidth, 7 * 256);
        EXPECT_EQ(style.locked, 1);
    }
}

TEST_F(FrameStylesTest, SwatchesPickTheirColoursAndCancelChangesNothing)
{
    StartDialogs();
    ShapeStyle style;
    style.lineColour[0] = 1;
    style.fillColour[0] = 2;
    const ShapeStyle before = style;
    Rgb lineAfterPick{}, fillAfterPick{};
    act = [&](HWND dialog) {
        g_pick = {250, 100, 0};
        Click(dialog, kOutlineLineSwatch);
        // The first picker has to finish before g_pick changes, or both swatches would get the
        // second colour.
        ui_.PumpUntilIdle();
        g_pick = {0, 90, 250};
        Click(dialog, kOutlineFillSwatch);
        ui_.PumpUntilIdle();
        // Read while the dialog is still open: the swatches show the picks although Cancel then
        // throws them away.
        lineAfterPick = ControlCentreOnScreen(dialog, kOutlineLineSwatch);
        fillAfterPick = ControlCentreOnScreen(dialog, kOutlineFillSwatch);
        Click(dialog, IDCANCEL);
    };
    EXPECT_EQ(RunOutlineDialog(&style, kOutlineRectDefault), 0);
    EXPECT_EQ(g_pickerRuns, 2);
    EXPECT_EQ(g_pickedForeground, 0); // the fill swatch picks a background colour
    EXPECT_EQ(lineAfterPick, (Rgb{250, 100, 0}));
    EXPECT_EQ(fillAfterPick, (Rgb{0, 90, 250}));
    EXPECT_EQ(LineOf(style), LineOf(before));
    EXPECT_EQ(FillOf(style), FillOf(before));

    // Picked and kept: the default of the rectangle frames, edited.
    answered_.clear();
    // This second dialog works on the stored default itself, so OK has to change what
    // DefaultRectFrameStyle returns.
    act = [&](HWND dialog) {
        g_pick = {9, 8, 7};
        Click(dialog, kOutlineLineSwatch);
        ui_.PumpUntilIdle();
        Click(dialog, IDOK);
    };
    EXPECT_EQ(EditRectFrameStyle(), 1);
    EXPECT_EQ(g_pickedForeground, 1);
    EXPECT_EQ(LineOf(DefaultRectFrameStyle()), (Rgb{9, 8, 7}));
    EXPECT_EQ(opened.lineSwatch, (Rgb{0, 0, 128})); // refreshed before the dialog
    // The picker opened on the swatch's colour in both forms, so a CMYK
    // picture's picker shows that colour too.
    EXPECT_EQ(g_openedOn, (Rgb{0, 0, 128}));
    std::array<uint8_t, 4> cmyk{};
    CmykFromRgb(0, 0, 128, &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]);
    // Guards the comparison below, which would also hold for an unfilled array if the conversion
    // gave four zeros.
    EXPECT_NE(cmyk, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(g_openedCmyk, cmyk);
}

} // namespace
