// The hue and saturation wheel: the disc's shape and its hue and saturation
// bytes, the octant angle, the brightness, the rendered colours, and the
// shared wheel drawn in a window with its inverting marker and hit test.
#include "tools/ColorWheel.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/tests/EngineScreen.h"
#include "model/HsbColor.h"
#include "platform/testsupport/OwnerWindow.h"

namespace {

std::vector<uint8_t> CwBuiltTemplate()
{
    std::vector<uint8_t> t(kColorWheelBytes);
    BuildColorWheelTemplate(t.data());
    return t;
}

const uint8_t* CwPixel(const std::vector<uint8_t>& image, int x, int y)
{
    return image.data() + y * kColorWheelRowBytes + x * 4;
}

// Columns of a template row that are inside the disc, as first and last.
std::pair<int, int> CwRowSpan(const std::vector<uint8_t>& t, int row)
{
    int first = -1, last = -1;
    for (int x = 0; x < kColorWheelSize; ++x) {
        if (CwPixel(t, x, row)[0] == 0)
            continue;
        if (first < 0)
            first = x;
        last = x;
    }
    return {first, last};
}

TEST(ColorWheelTest, TheOctantAngleIsLinearInTheRatio)
{
    struct Case {
        int16_t x, y, degrees;
    };
    const Case cases[] = {
        {60, 1, 1},   {42, 42, 45}, {30, 10, 15},  {0, 0, 0},    {1, 0, 360},  {0, 60, 90},
        {-60, 0, 180}, {0, -60, 270}, {-42, 42, 135}, {-42, -42, 225}, {42, -42, 315},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WheelAngle(c.x, c.y), c.degrees) << c.x << ", " << c.y;
}

TEST(ColorWheelTest, TheTemplateHoldsTheDiscWithHueAndSaturation)
{
    const std::vector<uint8_t> t = CwBuiltTemplate();
    struct Case {
        int x, y;
        uint8_t inside, hue, saturation;
    };
    const Case cases[] = {
        {60, 60, 1, 0, 0},     // centre: grey
        {120, 60, 1, 251, 255}, // right rim: 360 degrees
        {60, 0, 1, 63, 255},    // top: 90 degrees
        {0, 60, 1, 126, 255},   // left: 180
        {60, 120, 1, 188, 255}, // bottom: 270
        {90, 60, 1, 251, 127},  // half way out
        {0, 0, 0, 0, 0},        // a corner
    };
    for (const Case& c : cases) {
        const uint8_t* p = CwPixel(t, c.x, c.y);
        EXPECT_EQ(p[0], c.inside) << c.x << ", " << c.y;
        EXPECT_EQ(p[1], c.hue) << c.x << ", " << c.y;
        EXPECT_EQ(p[2], c.saturation) << c.x << ", " << c.y;
        EXPECT_EQ(p[3], 255) << c.x << ", " << c.y;
    }
    EXPECT_EQ(CwRowSpan(t, 0), std::make_pair(53, 67));
    EXPECT_EQ(CwRowSpan(t, 120), std::make_pair(53, 67));
    EXPECT_EQ(CwRowSpan(t, 60), std::make_pair(0, 120));
    // Offsets 0 to 7 from the centre are full width, 8 one pixel in.
    EXPECT_EQ(CwRowSpan(t, 53), std::make_pair(0, 120));
    EXPECT_EQ(CwRowSpan(t, 52), std::make_pair(1, 119));
    // The disc is symmetric about both axes.
    for (int r = 0; r < kColorWheelSize; ++r) {
        const auto span = CwRowSpan(t, r);
        EXPECT_EQ(span.first + span.second, 120) << r;
        EXPECT_EQ(span, CwRowSpan(t, 120 - r)) << r;
    }
}

TEST(ColorWheelTest, BrightnessSetsTheValueInsideAndRenderingFollowsIt)
{
    std::vector<uint8_t> t = CwBuiltTemplate();
    std::vector<uint8_t> image(kColorWheelBytes, 0);
    struct Case {
        int16_t percent;
        uint8_t value;
    };
    for (const Case c : {Case{100, 255}, Case{50, 127}, Case{0, 0}}) {
        SetWheelBrightness(t.data(), c.percent);
        EXPECT_EQ(CwPixel(t, 60, 60)[3], c.value);
        EXPECT_EQ(CwPixel(t, 0, 0)[3], 255); // outside stays at full value
        RenderColorWheel(t.data(), image.data());
        // The rim at 0 degrees is red of the brightness (engine hue 251,
        // a step short of the full turn, keeps a trace of blue), the centre
        // grey, a corner white.
        const uint8_t* rim = CwPixel(image, 120, 60);
        EXPECT_EQ(rim[1], c.value);
        EXPECT_EQ(rim[2], 0);
        EXPECT_LE(rim[3], c.value / 40 + 1);
        const uint8_t* centre = CwPixel(image, 60, 60);
        EXPECT_EQ(centre[1], c.value);
        EXPECT_EQ(centre[2], c.value);
        EXPECT_EQ(centre[3], c.value);
        const uint8_t* corner = CwPixel(image, 0, 0);
        EXPECT_EQ(corner[1], 255);
        EXPECT_EQ(corner[2], 255);
        EXPECT_EQ(corner[3], 255);
    }
    // The top of the disc is the hue of 90 degrees.
    SetWheelBrightness(t.data(), 100);
    RenderColorWheel(t.data(), image.data());
    const uint8_t* top = CwPixel(image, 60, 0);
    int16_t h = 0, s = 0, b = 0;
    HsbFromRgb(top[1], top[2], top[3], &h, &s, &b);
    EXPECT_NEAR(h, 90, 2);
    EXPECT_EQ(s, 100);
}

TEST(ColorWheelTest, PlacementCentresTheDiscWithAtLeastOnePixelOfMargin)
{
    ColorWheelView view;
    struct Case {
        ShortRect item;
        int16_t left, top;
    };
    const Case cases[] = {
        {ShortRect(10, 20, 110, 120), 11, 21}, // narrower than the wheel
        {ShortRect(10, 20, 131, 141), 11, 21}, // the wheel's width: margin 0
        {ShortRect(10, 20, 141, 141), 15, 25},
        {ShortRect(10, 20, 142, 40), 15, 25},  // the horizontal margin serves both
    };
    for (const Case& c : cases) {
        PlaceWheelView(view, nullptr, c.item);
        EXPECT_EQ(view.left, c.left);
        EXPECT_EQ(view.top, c.top);
    }
    PlaceWheelView(view, nullptr, ShortRect(29, 39, 150, 160)); // wheel at (30, 40)
    struct Marker {
        int16_t hue, saturation, x, y;
    };
    const Marker markers[] = {
        {0, 100, 30 + 120, 40 + 60}, {90, 50, 30 + 60, 40 + 30}, {180, 100, 30 + 0, 40 + 60}, {0, 0, 90, 100},
    };
    for (const Marker& m : markers) {
        const ShortPoint at = WheelMarkerCentre(view, m.hue, m.saturation);
        EXPECT_EQ(at.x, m.x) << m.hue << " " << m.saturation;
        EXPECT_EQ(at.y, m.y) << m.hue << " " << m.saturation;
    }
}

class SharedWheelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The marker reaches the window through the image window access.
        InstallImageWindowAccess();
        ASSERT_TRUE(screen_.Open());
        window_ = screen_.OpenOwner("Wheel", 10, 10, 300, 220);
        ASSERT_EQ(CreateColorWheel(), 0);
        PlaceColorWheel(window_, 20, 10, 145, 135); // margin 2
        DrawColorWheel();
    }
    void TearDown() override
    {
        FreeColorWheel();
        screen_.Close();
    }
    COLORREF At(int x, int y) const { return vl::test::WindowPixel(window_, x, y); }

    vl::test::EngineScreen screen_;
    HWND window_ = nullptr;
};

COLORREF CwInverted(COLORREF c) { return c ^ 0x00FFFFFF; }

TEST_F(SharedWheelTest, TheWheelIsDrawnAtItsPlace)
{
    const ColorWheelView& wheel = SharedColorWheel();
    ASSERT_EQ(wheel.left, 22);
    ASSERT_EQ(wheel.top, 12);
    for (const POINT p : {POINT{0, 0}, POINT{120, 60}, POINT{60, 60}, POINT{0, 60}, POINT{60, 0}, POINT{30, 100}}) {
        const uint8_t* rendered = wheel.rendered + p.y * kColorWheelRowBytes + p.x * 4;
        EXPECT_EQ(At(22 + p.x, 12 + p.y), RGB(rendered[1], rendered[2], rendered[3])) << p.x << ", " << p.y;
    }
    EXPECT_EQ(At(22, 12), RGB(255, 255, 255));
    EXPECT_EQ(At(22 + 60, 12 + 60), RGB(255, 255, 255));
    EXPECT_EQ(GetRValue(At(22 + 120, 12 + 60)), 255);
    EXPECT_EQ(GetGValue(At(22 + 120, 12 + 60)), 0);
}

// The marker inverts: drawn once it shows, drawn again it is gone.
TEST_F(SharedWheelTest, TheMarkerIsTakenAwayByDrawingItAgain)
{
    const int cx = 22 + 60, cy = 12 + 60;
    const COLORREF left = At(cx - 3, cy), top = At(cx, cy - 3), centre = At(cx, cy);
    DrawColorWheelMarker(0, 0);
    EXPECT_EQ(At(cx - 3, cy), CwInverted(left));
    EXPECT_EQ(At(cx, cy - 3), CwInverted(top));
    EXPECT_EQ(At(cx, cy), centre); // the inside is left alone
    DrawColorWheelMarker(0, 0);
    EXPECT_EQ(At(cx - 3, cy), left);
    EXPECT_EQ(At(cx, cy - 3), top);
}

TEST_F(SharedWheelTest, AHitOnTheDiscMovesTheMarkerAndAHitElsewhereChangesNothing)
{
    const COLORREF centreLeft = At(22 + 57, 12 + 60), rimLeft = At(22 + 117, 12 + 60);
    int16_t hue = 0, saturation = 0;
    DrawColorWheelMarker(hue, saturation);
    // A white corner and points beyond the box leave everything.
    for (const ShortPoint miss : {ShortPoint(23, 13), ShortPoint(22 + 121, 12 + 60), ShortPoint(21, 72)}) {
        EXPECT_EQ(HitTestColorWheel(miss, &hue, &saturation), 0);
        EXPECT_EQ(hue, 0);
        EXPECT_EQ(saturation, 0);
        EXPECT_EQ(At(22 + 57, 12 + 60), CwInverted(centreLeft));
    }
    // The right rim: red at full saturation, its hue on the wheel's scale.
    EXPECT_EQ(HitTestColorWheel(ShortPoint(22 + 120, 12 + 60), &hue, &saturation), 1);
    EXPECT_TRUE(hue <= 1 || hue >= 358) << hue;
    EXPECT_NE(hue, 360);
    EXPECT_EQ(saturation, 100);
    EXPECT_EQ(At(22 + 57, 12 + 60), centreLeft); // the old marker went
    // The new one sits round (left + 120, top + 60).
    EXPECT_EQ(At(22 + 117, 12 + 60), CwInverted(rimLeft));
    // The top of the disc: about 90 degrees; the rim marker goes.
    EXPECT_EQ(HitTestColorWheel(ShortPoint(22 + 60, 12 + 1), &hue, &saturation), 1);
    EXPECT_NEAR(hue, 90, 2);
    EXPECT_GE(saturation, 97);
    EXPECT_EQ(At(22 + 117, 12 + 60), rimLeft);
}

} // namespace
