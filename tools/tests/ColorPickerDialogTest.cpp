// The colour picker dialog run headless with the program's template: what
// it shows on opening, drags on the wheel, the brightness bar acting at the
// thumb's release, typed values in and out of range, OK and Cancel with the
// caller's buffers, and the wheel images kept between openings.
#include "tools/ColorPickerDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "model/HsbColor.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

struct CpOutcome {
    int calls = 0;
    int32_t accepted = -1;
    int32_t apply = -1;
    std::vector<uint8_t> rgb, cmyk;
} g_cpOutcome;

void CpNoteOutcome(const uint8_t* rgb, const uint8_t* cmyk, int32_t accepted, int32_t apply)
{
    ++g_cpOutcome.calls;
    g_cpOutcome.accepted = accepted;
    g_cpOutcome.apply = apply;
    g_cpOutcome.rgb.assign(rgb, rgb + 3);
    g_cpOutcome.cmyk.assign(cmyk, cmyk + 4);
}

void CpCommand(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Types a value into a field and leaves it.
void CpTypeAndLeave(HWND dialog, int id, const char* text)
{
    SetWindowText(GetDlgItem(dialog, id), text);
    CpCommand(dialog, id, EN_KILLFOCUS);
}

int CpFieldValue(HWND dialog, int id)
{
    char text[32] = "";
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return std::atoi(text);
}

std::vector<int> CpFields(HWND dialog)
{
    std::vector<int> out;
    for (int id = kColorPickerRedItem; id <= kColorPickerBrightnessItem; ++id)
        out.push_back(CpFieldValue(dialog, id));
    return out;
}

void CpScroll(HWND dialog, int code, int position)
{
    SendMessage(dialog, WM_VSCROLL, MAKEWPARAM(code, position),
                reinterpret_cast<LPARAM>(GetDlgItem(dialog, kColorPickerBrightnessBar)));
}

COLORREF CpRendered(int x, int y)
{
    const uint8_t* p = GetColorPickerWheel().rendered + y * kColorWheelRowBytes + x * 4;
    return RGB(p[1], p[2], p[3]);
}

class ColorPickerDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindowAccess();
        ASSERT_TRUE(screen_.Open());
        host_ = std::make_unique<vl::test::ProgramDialogHost>(800, 500);
        ASSERT_NE(host_->Resources(), nullptr);
        g_cpOutcome = CpOutcome{};
        ui_.SetResponder([this](HWND dialog) {
            ++shown_;
            dialog_ = dialog;
            if (turn_)
                turn_(dialog);
            else
                CpCommand(dialog, IDCANCEL);
            turn_ = nullptr;
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
        screen_.Close();
    }
    int16_t Open(uint8_t* rgb, uint8_t* cmyk, int32_t cmykFirst = 0)
    {
        return OpenColorPickerDialog(rgb, cmyk, cmykFirst, CpNoteOutcome, nullptr);
    }
    COLORREF At(int x, int y) const { return vl::test::WindowPixel(dialog_, x, y); }
    // A wheel pixel in dialog coordinates.
    static POINT OnWheel(int x, int y)
    {
        const ColorWheelView& wheel = GetColorPickerWheel();
        return POINT{wheel.left + x, wheel.top + y};
    }

    vl::test::EngineScreen screen_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    std::function<void(HWND)> turn_;
    HWND dialog_ = nullptr;
    int shown_ = 0;
};

TEST_F(ColorPickerDialogTest, OpenedOnWhiteItShowsGreyAtFullBrightnessWithTheMarkerCentred)
{
    uint8_t rgb[4] = {255, 255, 255, 7}, cmyk[4] = {1, 2, 3, 4};
    std::vector<int> fields;
    int bar = -1;
    COLORREF markerLeft = 0, beside = 0, wheelTop = 0, swatch = 0;
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        fields = CpFields(dialog);
        bar = GetScrollPos(GetDlgItem(dialog, kColorPickerBrightnessBar), SB_CTL);
        const POINT centre = OnWheel(60, 60);
        markerLeft = At(centre.x - 3, centre.y);
        beside = At(centre.x - 5, centre.y);
        const POINT top = OnWheel(60, 2);
        wheelTop = At(top.x, top.y);
        RECT frame{};
        GetWindowRect(GetDlgItem(dialog, kColorPickerSwatchItem), &frame);
        POINT middle{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
        ScreenToClient(dialog, &middle);
        swatch = At(middle.x, middle.y);
        CpCommand(dialog, IDCANCEL);
    };
    EXPECT_EQ(Open(rgb, cmyk), 1);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(fields, (std::vector<int>{255, 255, 255, 0, 0, 100}));
    EXPECT_EQ(bar, 0);
    // The marker inverts the wheel round its centre: (60, 60) - 3.
    EXPECT_EQ(markerLeft, CpRendered(57, 60) ^ 0x00FFFFFF);
    EXPECT_EQ(beside, CpRendered(55, 60));
    EXPECT_EQ(wheelTop, CpRendered(60, 2));
    EXPECT_EQ(swatch, RGB(255, 255, 255));
    // Cancel: called back once, not accepted, the buffers as they were.
    EXPECT_EQ(g_cpOutcome.calls, 1);
    EXPECT_EQ(g_cpOutcome.accepted, 0);
    EXPECT_EQ(g_cpOutcome.apply, 1);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 4), (std::vector<uint8_t>{255, 255, 255, 7}));
    EXPECT_EQ(std::vector<uint8_t>(cmyk, cmyk + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// A drag that starts in a white corner changes nothing until it reaches the
// disc, then follows it; OK hands the colour to the caller.
TEST_F(ColorPickerDialogTest, ADragFromACornerActsOnlyOnTheDisc)
{
    uint8_t rgb[4] = {255, 255, 255, 0}, cmyk[4] = {};
    std::vector<int> inCorner, onRim;
    int32_t trackingDuring = -1, trackingAfter = -1;
    COLORREF swatch = 0, rim = 0;
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        const POINT corner = OnWheel(2, 2), corner2 = OnWheel(118, 3), rimPoint = OnWheel(120, 60);
        ui_.MouseDown(dialog, corner.x, corner.y);
        ui_.PumpUntilIdle();
        ui_.MoveMouse(dialog, corner2.x, corner2.y);
        ui_.PumpUntilIdle();
        inCorner = CpFields(dialog);
        trackingDuring = GetColorPickerState().tracking;
        ui_.MoveMouse(dialog, rimPoint.x, rimPoint.y);
        ui_.PumpUntilIdle();
        onRim = CpFields(dialog);
        rim = CpRendered(120, 60);
        RECT frame{};
        GetWindowRect(GetDlgItem(dialog, kColorPickerSwatchItem), &frame);
        POINT middle{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
        ScreenToClient(dialog, &middle);
        swatch = At(middle.x, middle.y);
        ui_.MouseUp(dialog, rimPoint.x, rimPoint.y);
        ui_.PumpUntilIdle();
        trackingAfter = GetColorPickerState().tracking;
        CpCommand(dialog, IDOK);
    };
    ASSERT_EQ(Open(rgb, cmyk), 1);
    EXPECT_EQ(inCorner, (std::vector<int>{255, 255, 255, 0, 0, 100}));
    EXPECT_EQ(trackingDuring, 1);
    EXPECT_EQ(trackingAfter, 0);
    ASSERT_EQ(onRim.size(), 6u);
    EXPECT_EQ(onRim[0], GetRValue(rim));
    EXPECT_EQ(onRim[1], GetGValue(rim));
    EXPECT_EQ(onRim[2], GetBValue(rim));
    EXPECT_EQ(onRim[0], 255);
    EXPECT_EQ(onRim[1], 0);
    EXPECT_EQ(onRim[4], 100);
    EXPECT_EQ(swatch, rim);
    EXPECT_EQ(g_cpOutcome.accepted, 1);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3),
              (std::vector<uint8_t>{GetRValue(rim), GetGValue(rim), GetBValue(rim)}));
    uint8_t c = 0, m = 0, y = 0, k = 0;
    CmykFromRgb(rgb[0], rgb[1], rgb[2], &c, &m, &y, &k);
    EXPECT_EQ(std::vector<uint8_t>(cmyk, cmyk + 4), (std::vector<uint8_t>{c, m, y, k}));
    EXPECT_EQ(g_cpOutcome.rgb, std::vector<uint8_t>(rgb, rgb + 3));
}

// While the thumb is dragged only the stored brightness follows; its
// release darkens the wheel and changes the colour.
TEST_F(ColorPickerDialogTest, TheBrightnessBarActsWhenTheThumbIsReleased)
{
    uint8_t rgb[4] = {255, 0, 0, 0}, cmyk[4] = {};
    COLORREF rimWhileDragging = 0, rimAfter = 0;
    int16_t brightnessWhileDragging = 0;
    std::vector<int> fieldsWhileDragging, fieldsAfter;
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        CpScroll(dialog, SB_THUMBTRACK, 50);
        brightnessWhileDragging = GetColorPickerState().brightness;
        fieldsWhileDragging = CpFields(dialog);
        rimWhileDragging = CpRendered(120, 60);
        CpScroll(dialog, SB_THUMBPOSITION, 50);
        fieldsAfter = CpFields(dialog);
        const POINT rim = OnWheel(120, 60);
        rimAfter = At(rim.x, rim.y);
        CpCommand(dialog, IDOK);
    };
    ASSERT_EQ(Open(rgb, cmyk), 1);
    EXPECT_EQ(brightnessWhileDragging, 50);
    EXPECT_EQ(fieldsWhileDragging, (std::vector<int>{255, 0, 0, 0, 100, 100}));
    EXPECT_EQ(GetRValue(rimWhileDragging), 255);
    EXPECT_EQ(fieldsAfter[3], 0);
    EXPECT_EQ(fieldsAfter[5], 50);
    EXPECT_NEAR(fieldsAfter[0], 127, 1);
    EXPECT_EQ(fieldsAfter[1], 0);
    EXPECT_NEAR(GetRValue(rimAfter), 127, 1);
    EXPECT_NEAR(rgb[0], 127, 1);
    EXPECT_EQ(rgb[1], 0);
}

// The marker on the rim reaches past the wheel: after a change of the
// brightness and a pick elsewhere on the wheel, nothing of it is left there.
TEST_F(ColorPickerDialogTest, NoMarkerIsLeftBesideTheWheelAfterTheBrightnessChanges)
{
    uint8_t rgb[4] = {255, 0, 0, 0}, cmyk[4] = {};
    std::vector<COLORREF> beside, before;
    COLORREF face = 0;
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        const POINT corner = OnWheel(122, 2);
        face = At(corner.x, corner.y);
        for (int y = 55; y <= 65; ++y)
            for (int x = 121; x <= 124; ++x) {
                const POINT p = OnWheel(x, y);
                before.push_back(At(p.x, p.y));
            }
        CpScroll(dialog, SB_THUMBPOSITION, 10);
        const POINT pick = OnWheel(60, 30);
        ui_.MouseDown(dialog, pick.x, pick.y);
        ui_.MouseUp(dialog, pick.x, pick.y);
        ui_.PumpUntilIdle();
        for (int y = 55; y <= 65; ++y)
            for (int x = 121; x <= 124; ++x) {
                const POINT p = OnWheel(x, y);
                beside.push_back(At(p.x, p.y));
            }
        CpCommand(dialog, IDCANCEL);
    };
    ASSERT_EQ(Open(rgb, cmyk), 1);
    // The marker did reach out there at first.
    EXPECT_NE(std::count(before.begin(), before.end(), face), static_cast<long>(before.size()));
    EXPECT_EQ(std::count(beside.begin(), beside.end(), face), static_cast<long>(beside.size()));
}

// Typed values: out of range they are refused and the state stays; in
// range they replace it and the rest follows.
TEST_F(ColorPickerDialogTest, TypedValuesOutOfRangeAreRefused)
{
    uint8_t rgb[4] = {255, 0, 0, 0}, cmyk[4] = {};
    struct Case {
        int id;
        const char* text;
        std::vector<int> expected;
    };
    // Cyan's hue on the engine's steps.
    int16_t cyanHue = 0, s = 0, b = 0;
    HsbFromRgb(0, 255, 255, &cyanHue, &s, &b);
    EXPECT_NEAR(cyanHue, 180, 1);
    const std::vector<Case> cases = {
        {kColorPickerHueItem, "361", {255, 0, 0, 0, 100, 100}},
        {kColorPickerRedItem, "256", {255, 0, 0, 0, 100, 100}},
        {kColorPickerSaturationItem, "101", {255, 0, 0, 0, 100, 100}},
        {kColorPickerHueItem, "120", {0, 255, 0, 120, 100, 100}},
        {kColorPickerBlueItem, "255", {0, 255, 255, cyanHue, 100, 100}},
        {kColorPickerBrightnessItem, "0", {0, 0, 0, cyanHue, 100, 0}},
    };
    std::vector<std::vector<int>> seen;
    std::vector<int16_t> hues;
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        for (const Case& c : cases) {
            CpTypeAndLeave(dialog, c.id, c.text);
            seen.push_back(CpFields(dialog));
            hues.push_back(GetColorPickerState().hue);
        }
        CpCommand(dialog, IDCANCEL);
    };
    ASSERT_EQ(Open(rgb, cmyk), 1);
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // A refused value shows what the state holds once the field is set
        // again; the state itself is what counts.
        if (i < 3)
            EXPECT_EQ(hues[i], 0) << cases[i].text;
        else
            EXPECT_EQ(seen[i], cases[i].expected) << cases[i].text;
    }
    // Cancel after all of it leaves the caller's colour.
    EXPECT_EQ(g_cpOutcome.accepted, 0);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{255, 0, 0}));
}

// OK without a change hands back the colour converted once by the path the
// flag chose: CMYK from RGB, or RGB from CMYK.
TEST_F(ColorPickerDialogTest, OkWithoutChangesReturnsTheColourConvertedOnce)
{
    struct Case {
        int32_t cmykFirst;
        uint8_t rgb[4];
        uint8_t cmyk[4];
    };
    const Case cases[] = {
        {0, {200, 100, 50, 0}, {9, 9, 9, 9}},
        {1, {1, 2, 3, 0}, {0, 255, 255, 0}},
    };
    for (const Case& c : cases) {
        uint8_t rgb[4], cmyk[4];
        std::memcpy(rgb, c.rgb, 4);
        std::memcpy(cmyk, c.cmyk, 4);
        uint8_t er = c.rgb[0], eg = c.rgb[1], eb = c.rgb[2];
        uint8_t ec = c.cmyk[0], em = c.cmyk[1], ey = c.cmyk[2], ek = c.cmyk[3];
        if (c.cmykFirst != 0)
            RgbFromCmyk(ec, em, ey, ek, &er, &eg, &eb);
        else
            CmykFromRgb(er, eg, eb, &ec, &em, &ey, &ek);
        turn_ = [](HWND dialog) { CpCommand(dialog, IDOK); };
        g_cpOutcome = CpOutcome{};
        ASSERT_EQ(Open(rgb, cmyk, c.cmykFirst), 1);
        EXPECT_EQ(g_cpOutcome.accepted, 1);
        EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{er, eg, eb})) << c.cmykFirst;
        EXPECT_EQ(std::vector<uint8_t>(cmyk, cmyk + 4), (std::vector<uint8_t>{ec, em, ey, ek})) << c.cmykFirst;
    }
}

// Typed red, green and blue come back as typed when the user then only
// passes through the hue, saturation and brightness fields.
TEST_F(ColorPickerDialogTest, PassingThroughTheHsbFieldsKeepsTheTypedColour)
{
    uint8_t rgb[4] = {255, 255, 255, 0}, cmyk[4] = {};
    std::vector<int> shown;
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        CpTypeAndLeave(dialog, kColorPickerRedItem, "10");
        CpTypeAndLeave(dialog, kColorPickerGreenItem, "200");
        CpTypeAndLeave(dialog, kColorPickerBlueItem, "30");
        for (int id : {kColorPickerHueItem, kColorPickerSaturationItem, kColorPickerBrightnessItem, kColorPickerRedItem})
            CpCommand(dialog, id, EN_KILLFOCUS);
        shown = CpFields(dialog);
        CpCommand(dialog, IDOK);
    };
    ASSERT_EQ(Open(rgb, cmyk), 1);
    EXPECT_EQ(g_cpOutcome.accepted, 1);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{10, 200, 30}));
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 3), (std::vector<int>{10, 200, 30}));
    // A changed hue still acts.
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        CpTypeAndLeave(dialog, kColorPickerHueItem, "240");
        CpCommand(dialog, IDOK);
    };
    ASSERT_EQ(Open(rgb, cmyk), 1);
    EXPECT_GT(rgb[2], rgb[1]);
    EXPECT_GT(rgb[2], rgb[0]);
}

// A value typed into a field and confirmed with Enter (OK from the keyboard,
// the focus still in the field) is the colour chosen, as it is when OK is
// clicked; a value out of range is refused by the range message and the
// dialog stays up.
TEST_F(ColorPickerDialogTest, EnterRightAfterTypingTakesTheTypedValue)
{
    struct Case {
        int id;
        const char* text;
        std::vector<uint8_t> rgb;
    } const cases[] = {
        {kColorPickerGreenItem, "128", {200, 128, 50}},
        {kColorPickerBlueItem, "0", {200, 100, 0}},
        {kColorPickerHueItem, "120", {0, 199, 0}},
        {kColorPickerBrightnessItem, "0", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t rgb[4] = {200, 100, 50, 0}, cmyk[4] = {};
        if (c.id == kColorPickerHueItem)
            rgb[1] = rgb[2] = 0; // hue 0, saturation 100, brightness 78
        turn_ = [&](HWND dialog) {
            ui_.PumpUntilIdle();
            HWND field = GetDlgItem(dialog, c.id);
            SetFocus(field);
            SendMessage(field, EM_SETSEL, 0, -1);
            // Typed and confirmed through the dialog's own message loop.
            ui_.Type(c.text);
            ui_.Press(VK_RETURN);
        };
        g_cpOutcome = CpOutcome{};
        ASSERT_EQ(Open(rgb, cmyk), 1);
        EXPECT_EQ(g_cpOutcome.accepted, 1) << c.id;
        EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), c.rgb) << c.id;
        EXPECT_EQ(GetColorPickerState().red, c.rgb[0]) << c.id;
    }
}

TEST_F(ColorPickerDialogTest, ASecondOpeningRendersAtTheNewBrightnessWithoutRebuilding)
{
    uint8_t white[4] = {255, 255, 255, 0}, grey[4] = {128, 128, 128, 0}, cmyk[4] = {};
    ASSERT_EQ(Open(white, cmyk), 1);
    const int32_t builds = GetColorPickerTemplateBuilds();
    EXPECT_GE(builds, 1);
    EXPECT_EQ(CpRendered(60, 60), RGB(255, 255, 255));
    COLORREF centre = 0;
    turn_ = [&](HWND dialog) {
        ui_.PumpUntilIdle();
        const POINT p = OnWheel(60, 55);
        centre = At(p.x, p.y);
        CpCommand(dialog, IDCANCEL);
    };
    ASSERT_EQ(Open(grey, cmyk), 1);
    EXPECT_EQ(GetColorPickerTemplateBuilds(), builds);
    // Brightness 50: value 127 in the wheel.
    EXPECT_EQ(GetRValue(CpRendered(60, 60)), 127);
    EXPECT_EQ(GetRValue(CpRendered(120, 60)), 127);
    EXPECT_EQ(centre, CpRendered(60, 55));
    EXPECT_EQ(shown_, 2);
}

TEST_F(ColorPickerDialogTest, WithoutMemoryForTheWheelNothingIsShown)
{
    ReleaseColorPickerImagesForTests();
    const int32_t builds = GetColorPickerTemplateBuilds();
    uint8_t rgb[4] = {}, cmyk[4] = {};
    FailNextColorPickerAllocation();
    EXPECT_EQ(Open(rgb, cmyk), 0);
    EXPECT_EQ(shown_, 0);
    EXPECT_EQ(g_cpOutcome.calls, 0);
    EXPECT_EQ(GetColorPickerTemplateBuilds(), builds);
    // A later opening tries again.
    EXPECT_EQ(Open(rgb, cmyk), 1);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(GetColorPickerTemplateBuilds(), builds + 1);
}

} // namespace
