/*
 * Makes a hue and saturation disc as HSV pixels, turns it into RGB, draws it in a dialog and reads
 * picked colours back from the RGB image. Data runs one way: BuildColorWheelTemplate,
 * SetWheelBrightness, RenderColorWheel, DrawWheelView, so a new brightness shows only after
 * another render and draw. The view functions work on the ColorWheelView they are given; the later
 * ones apply them to one static wheel. That wheel has to be created first and placed second,
 * because creating it resets its display record.
 */
#include "tools/ColorWheel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/win/User.h"
#include "services/FeedbackDrawing.h"
#include "services/FixedMath.h"
#include "services/ProgressWindow.h"
#include "model/HsbColor.h"

namespace {

constexpr int kPixels = kColorWheelSize * kColorWheelSize;

// Half-widths of the disc by row offset from the centre, by the midpoint
// circle method; a later store replaces an earlier one.
void DiscHalfWidths(int16_t halfWidth[kColorWheelRadius + 1])
{
    // Walks one octant, x rising and y falling until they meet, and fills two rows a step by
    // symmetry. While y stays the same its row is stored again with a larger x, so the widest
    // survives: row 60 is stored with 0 to 7 and keeps 7.
    int x = 0, y = kColorWheelRadius, d = 3 - 2 * kColorWheelRadius;
    while (x < y) {
        halfWidth[y] = static_cast<int16_t>(x);
        halfWidth[x] = static_cast<int16_t>(y);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    // The loop stops before the diagonal, so a row where x and y meet exactly is stored here.
    if (x == y)
        halfWidth[y] = static_cast<int16_t>(x);
}

} // namespace

int16_t WheelAngle(int16_t x, int16_t y)
{
    // Besides giving the centre an angle, this keeps the divisions below from a zero divisor: the
    // larger coordinate is now at least 1.
    if (x == 0 && y == 0)
        return 0;
    const int ax = std::abs(static_cast<int>(x)), ay = std::abs(static_cast<int>(y));
    // Counts 256 units to an octant, 2048 to the full turn. For (30, 60) u = 512 - 30 * 256 / 60 =
    // 384, which becomes 68 degrees.
    int u;
    if (y > 0) {
        if (x > 0)
            u = ax > ay ? ay * 256 / ax : 512 - ax * 256 / ay;
        else
            u = ax < ay ? ax * 256 / ay + 512 : 1024 - ay * 256 / ax;
    } else {
        if (x < 0)
            u = ax > ay ? ay * 256 / ax + 1024 : 1536 - ax * 256 / ay;
        else
            u = ax < ay ? ax * 256 / ay + 1536 : 2048 - ay * 256 / ax;
    }
    const uint32_t turn = static_cast<uint16_t>(u);
    // 45 degrees per 256 units, with 128 added to round to the nearest. The product reaches 92160,
    // beyond 16 bits.
    return static_cast<int16_t>((turn * 45 + 128) >> 8);
}

void BuildColorWheelTemplate(uint8_t* wheelTemplate)
{
    int16_t halfWidth[kColorWheelRadius + 1] = {};
    DiscHalfWidths(halfWidth);
    // Every pixel starts as outside: flag 0, no saturation, full value. These render white, and
    // stay so because SetWheelBrightness skips flag 0.
    for (int i = 0; i < kPixels; ++i) {
        uint8_t* p = wheelTemplate + i * 4;
        p[0] = 0;
        p[1] = 0;
        p[2] = 0;
        p[3] = 255;
    }
    for (int r = 0; r < kColorWheelSize; ++r) {
        const int hw = halfWidth[std::abs(kColorWheelRadius - r)];
        uint8_t* row = wheelTemplate + r * kColorWheelRowBytes;
        for (int c = kColorWheelRadius - hw; c <= kColorWheelRadius + hw; ++c) {
            uint8_t* p = row + c * 4;
            const int dx = c - kColorWheelRadius, dy = kColorWheelRadius - r;
            p[0] = 1;
            // The distance is in quarter pixels, 240 for the radius of 60: a pixel 30 out has 120
            // and gets saturation 127.
            const int distance = IntegerSquareRoot(static_cast<uint32_t>(dx * dx + dy * dy), 4);
            // The midpoint circle's rim pixels lie a little beyond radius 60.
            p[2] = static_cast<uint8_t>(std::min(255, distance * 255 / 240));
            // Scales 0..360 degrees to 0..251 with rounding: 90 degrees gives 63, 360 gives 251.
            p[1] = static_cast<uint8_t>(
                (WheelAngle(static_cast<int16_t>(dx), static_cast<int16_t>(dy)) * 251 + 180) / 360);
        }
    }
}

void SetWheelBrightness(uint8_t* wheelTemplate, int16_t percent)
{
    const uint8_t value = static_cast<uint8_t>(std::clamp(percent * 255 / 100, 0, 255));
    for (int i = 0; i < kPixels; ++i) {
        uint8_t* p = wheelTemplate + i * 4;
        if (p[0] != 0)
            p[3] = value;
    }
}

void RenderColorWheel(const uint8_t* wheelTemplate, uint8_t* rendered)
{
    // Starts at byte 1 of each pixel and steps by 4, which passes over the flag in the template
    // and the spare byte in the result.
    ConvertHsvToRgbRow(kPixels, 4, wheelTemplate + 1, wheelTemplate + 2, wheelTemplate + 3, 4, rendered + 1,
                       rendered + 2, rendered + 3);
}

// ---- Views ---------------------------------------------------------------------------

void PlaceWheelView(ColorWheelView& view, HWND dialog, const ShortRect& item)
{
    // Taken from the item's width alone and used for the top as well; a 141 pixel wide item gives
    // 10.
    int margin = ((item.right - item.left) - kColorWheelSize) / 2;
    if (margin <= 0)
        margin = 1;
    view.left = static_cast<int16_t>(item.left + margin);
    view.top = static_cast<int16_t>(item.top + margin);
    view.descriptor.depth = 24;
    view.descriptor.type = kImageTypeRgb;
    view.display.window = dialog;
    view.display.dc = nullptr;
    // Points into the view itself, so a copied view would still refer to the first one's
    // descriptor until it is placed again.
    view.display.image = &view.descriptor;
    view.display.viewMask = kViewAllColorChannels;
    RECT client{};
    if (dialog != nullptr)
        GetClientRect(dialog, &client);
    view.display.clientRect = ShortRect(0, 0, static_cast<int16_t>(client.right - client.left),
                                        static_cast<int16_t>(client.bottom - client.top));
}

void DrawWheelView(ColorWheelView& view)
{
    if (view.rendered == nullptr || view.display.window == nullptr)
        return;
    DisplayRows rows;
    rows.width = kColorWheelSize;
    rows.rows = kColorWheelSize;
    rows.rowBytes = kColorWheelRowBytes;
    // The rows carry four bytes a pixel although the descriptor says 24 bits, because of the spare
    // byte.
    rows.depth = 32;
    rows.pixels = view.rendered;
    RealizeViewPalette(&view.display);
    if (BeginImageDisplay(&view.display, &rows, 0) != 0)
        return;
    DisplayImageRows(&view.display, &rows, view.left, view.top);
    EndImageDisplay(&view.display);
}

ShortPoint WheelMarkerCentre(const ColorWheelView& view, int16_t hue, int16_t saturation)
{
    // The angle is passed in tenths of a degree. Saturation 50 gives a radius of 30 pixels, and
    // the shift by 16 drops the fraction of the fixed-point product.
    const int16_t angle = static_cast<int16_t>(hue * 10);
    const int32_t radius = saturation * kColorWheelRadius / 100;
    const int32_t dx = (FixedSinCos(angle, 1) * radius) >> 16;
    const int32_t dy = (FixedSinCos(angle, 0) * radius) >> 16;
    return ShortPoint(static_cast<int16_t>(view.left + kColorWheelRadius + dx),
                      static_cast<int16_t>(view.top + kColorWheelRadius + dy));
}

void DrawWheelViewMarker(ColorWheelView& view, int16_t hue, int16_t saturation)
{
    if (view.display.window == nullptr)
        return;
    const ShortPoint c = WheelMarkerCentre(view, hue, saturation);
    DrawFeedbackEllipse(&view.display, static_cast<int16_t>(c.x - 3), static_cast<int16_t>(c.y - 3),
                        static_cast<int16_t>(c.x + 3), static_cast<int16_t>(c.y + 3), kFeedbackInvert, 1);
}

bool WheelPixelAt(const ColorWheelView& view, ShortPoint point, int32_t* offset)
{
    if (view.wheelTemplate == nullptr)
        return false;
    const int dx = point.x - view.left, dy = point.y - view.top;
    if (dx < 0 || dx >= kColorWheelSize || dy < 0 || dy >= kColorWheelSize)
        return false;
    // A point 10 right of and 2 below the wheel's corner gives 2 * 484 + 40 = 1008. The flag there
    // then rules out the square's corners.
    const int32_t at = dy * kColorWheelRowBytes + dx * 4;
    if (view.wheelTemplate[at] == 0)
        return false;
    *offset = at;
    return true;
}

// ---- The shared wheel ------------------------------------------------------------------

ColorWheelView& SharedColorWheel()
{
    static ColorWheelView wheel;
    return wheel;
}

int16_t CreateColorWheel()
{
    ColorWheelView& wheel = SharedColorWheel();
    UpdateProgress(1, 1);
    // Frees the images of an earlier call, so repeated calls do not leak; PlaceColorWheel is
    // needed again afterwards.
    FreeColorWheel();
    wheel.wheelTemplate = new (std::nothrow) uint8_t[kColorWheelBytes];
    wheel.rendered = new (std::nothrow) uint8_t[kColorWheelBytes];
    // One of the two may have succeeded; FreeColorWheel copes, since delete[] accepts null.
    if (wheel.wheelTemplate == nullptr || wheel.rendered == nullptr) {
        FreeColorWheel();
        UpdateProgress(0, 0);
        return -7001;
    }
    std::memset(wheel.rendered, 255, kColorWheelBytes);
    BuildColorWheelTemplate(wheel.wheelTemplate);
    SetWheelBrightness(wheel.wheelTemplate, 100);
    RenderColorWheel(wheel.wheelTemplate, wheel.rendered);
    UpdateProgress(0, 0);
    return 0;
}

void FreeColorWheel()
{
    ColorWheelView& wheel = SharedColorWheel();
    delete[] wheel.wheelTemplate;
    delete[] wheel.rendered;
    wheel.wheelTemplate = nullptr;
    wheel.rendered = nullptr;
    // Forgets the dialog's window along with the images, so a later draw or marker call does
    // nothing.
    wheel.display = ImageWindowRecord{};
}

void PlaceColorWheel(HWND dialog, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    PlaceWheelView(SharedColorWheel(), dialog, ShortRect(left, top, right, bottom));
}

void DrawColorWheel() { DrawWheelView(SharedColorWheel()); }

void DrawColorWheelMarker(int16_t hue, int16_t saturation)
{
    DrawWheelViewMarker(SharedColorWheel(), hue, saturation);
}

int16_t HitTestColorWheel(ShortPoint point, int16_t* hue, int16_t* saturation)
{
    ColorWheelView& wheel = SharedColorWheel();
    int32_t at = 0;
    if (!WheelPixelAt(wheel, point, &at))
        return 0;
    // Inverts the old marker away, so hue and saturation must come in as last drawn, and this must
    // run before they are overwritten.
    DrawColorWheelMarker(*hue, *saturation);
    // Read from the image in memory, not the screen, so an inverted marker does not alter the
    // colour. Both images are made and freed together, so the template found above implies this
    // one.
    const uint8_t* p = wheel.rendered + at;
    int16_t h = 0, s = 0, b = 0;
    HsbFromRgb(p[1], p[2], p[3], &h, &s, &b);
    if (h == 360)
        h = 0;
    DrawColorWheelMarker(h, s);
    *hue = h;
    *saturation = s;
    return 1;
}
