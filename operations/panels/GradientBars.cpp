/*
 * Draws colour gradients in a dialog by filling a temporary 32-bit pixel block and sending it
 * through the image display routines. The four gradient functions at the end only regroup their
 * arguments into start and end triples and pick the colour model and direction for DrawBar. There
 * a GradientRamp supplies the components, RampColor turns them into pixels, and a GradientBlock
 * owns the memory until DrawPixelBuffer has returned. An empty rectangle or a failed allocation
 * draws nothing.
 */
#include "operations/panels/GradientBars.h"

#include <cstring>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageWindows.h"
#include "model/HsbColor.h"
#include "platform/win/Memory.h"
#include "services/DrawingWrappers.h"

namespace {

// Byte 0 of a pixel is set to 255 and bytes 1 to 3 hold red, green and blue.
constexpr int kGradientPixelBytes = 4;

// Three components running from their start to their end in `steps` steps,
// accumulated in double precision.
struct GradientRamp {
    double value[3];
    double step[3];
    // The step count must be above zero, as it is a divisor. The end value is reached after that
    // many calls of Next: from 0 to 255 in 5 steps, the five pixels get 0, 51, 102, 153 and 204.
    GradientRamp(const int start[3], const int end[3], int steps)
    {
        for (int c = 0; c < 3; ++c) {
            value[c] = start[c];
            step[c] = static_cast<double>(end[c] - start[c]) / steps;
        }
    }
    void Next()
    {
        for (int c = 0; c < 3; ++c)
            value[c] += step[c];
    }
    // Drops the fraction, so 51.9 gives 51. The running value keeps it, so the rounding does not
    // add up along the bar.
    int At(int c) const { return static_cast<int>(value[c]); }
};

// The colour of the ramp's current values: RGB bytes as they are, or a
// hue/saturation/brightness triple converted.
void RampColor(const GradientRamp& ramp, bool hsb, uint8_t* pixel)
{
    pixel[0] = 255;
    if (hsb) {
        // The hue is interpolated as a plain number and does not wrap: from 300 to 60 it runs down
        // through 180.
        RgbFromHsb(static_cast<int16_t>(ramp.At(0)), static_cast<int16_t>(ramp.At(1)), static_cast<int16_t>(ramp.At(2)),
                   &pixel[1], &pixel[2], &pixel[3]);
    } else {
        for (int c = 0; c < 3; ++c)
            pixel[1 + c] = static_cast<uint8_t>(ramp.At(c));
    }
}

// The moveable block of a bar, locked for one drawing.
class GradientBlock {
public:
    GradientBlock(int width, int height)
    {
        // Tested before the casts to size_t, which would turn a negative side into an enormous
        // one.
        if (width <= 0 || height <= 0)
            return;
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kGradientPixelBytes;
        handle_ = GlobalAlloc(GMEM_MOVEABLE, bytes);
        // A failed lock leaves a handle without pixels. Pixels() is then null, as after a failed
        // allocation, and the destructor tests the two members separately to release just what was
        // obtained.
        if (handle_ != nullptr)
            pixels_ = static_cast<uint8_t*>(GlobalLock(handle_));
        if (pixels_ != nullptr)
            std::memset(pixels_, 255, bytes);
    }
    ~GradientBlock()
    {
        if (pixels_ != nullptr)
            GlobalUnlock(handle_);
        if (handle_ != nullptr)
            GlobalFree(handle_);
    }
    // A copy would unlock and free the same handle a second time.
    GradientBlock(const GradientBlock&) = delete;
    GradientBlock& operator=(const GradientBlock&) = delete;
    uint8_t* Pixels() const { return pixels_; }

private:
    HGLOBAL handle_ = nullptr;
    uint8_t* pixels_ = nullptr;
};

// A horizontal bar interpolates one row and copies it to the others; a
// vertical one gives every row one colour, from the start at the top.
void DrawBar(WindowRef ref, const ShortRect& rect, const int start[3], const int end[3], bool hsb, bool vertical)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    GradientBlock block(width, height);
    uint8_t* pixels = block.Pixels();
    // Also guards the ramp below, since a block with pixels implies that width and height are
    // above zero.
    if (pixels == nullptr)
        return;
    const size_t rowBytes = static_cast<size_t>(width) * kGradientPixelBytes;
    GradientRamp ramp(start, end, vertical ? height : width);
    if (vertical) {
        uint8_t* row = pixels;
        for (int j = 0; j < height; ++j, ramp.Next()) {
            uint8_t color[kGradientPixelBytes];
            RampColor(ramp, hsb, color);
            // The pointer is not reset per row; rows have no padding, so it runs straight on into
            // the next one.
            for (int i = 0; i < width; ++i, row += kGradientPixelBytes)
                std::memcpy(row, color, kGradientPixelBytes);
        }
    } else {
        // Colours are worked out for the first row only: a bar of 200 by 20 needs 200 conversions,
        // not 4000.
        for (int i = 0; i < width; ++i, ramp.Next())
            RampColor(ramp, hsb, pixels + static_cast<size_t>(i) * kGradientPixelBytes);
        for (int j = 1; j < height; ++j)
            std::memcpy(pixels + rowBytes * j, pixels, rowBytes);
    }
    DrawPixelBuffer(ref, rect, pixels, width, height);
}

} // namespace

// The buffer must hold columns times rows pixels of four bytes without row padding; its length is
// not checked. Only the left and top of the rectangle are used, as the size comes from the two
// counts.
void DrawPixelBuffer(WindowRef ref, const ShortRect& rect, uint8_t* buffer, int columns, int rows)
{
    if (buffer == nullptr || columns <= 0 || rows <= 0)
        return;
    ImageWindowRecord record;
    record.window = GetDialogWindow(ref);
    record.clientRect = ShortRect(0, 0, 6000, 6000);
    record.zoomNumerator = record.zoomDenominator = 1;
    record.viewMask = kViewAllColorChannels;
    DisplayRows block;
    // The counts are narrowed to 16 bits, so neither may exceed 65535.
    block.width = static_cast<uint16_t>(columns);
    block.rows = static_cast<uint16_t>(rows);
    block.rowBytes = columns * kGradientPixelBytes;
    block.depth = 32;
    block.pixels = buffer;
    BeginDialogDrawing(ref);
    // The display is ended only if it began with status 0, while the dialog drawing opened above
    // is closed in both cases.
    if (BeginImageDisplay(&record, &block, 0) == 0) {
        DisplayImageRows(&record, &block, rect.left, rect.top);
        EndImageDisplay(&record);
    }
    EndDialogDrawing(ref);
}

void DrawRgbGradientBar(WindowRef ref, const ShortRect& rect, int red0, int red1, int green0, int green1, int blue0,
                        int blue1)
{
    // The parameters come as start and end pairs per component; DrawBar wants all the starts and
    // all the ends together.
    const int start[3] = {red0, green0, blue0}, end[3] = {red1, green1, blue1};
    DrawBar(ref, rect, start, end, false, false);
}

void DrawHsbGradientBar(WindowRef ref, const ShortRect& rect, int hue0, int hue1, int saturation0, int saturation1,
                        int brightness0, int brightness1)
{
    const int start[3] = {hue0, saturation0, brightness0}, end[3] = {hue1, saturation1, brightness1};
    DrawBar(ref, rect, start, end, true, false);
}

void DrawVerticalRgbGradient(WindowRef ref, const ShortRect& rect, int red0, int red1, int green0, int green1,
                             int blue0, int blue1)
{
    const int start[3] = {red0, green0, blue0}, end[3] = {red1, green1, blue1};
    DrawBar(ref, rect, start, end, false, true);
}

void DrawVerticalHsbGradient(WindowRef ref, const ShortRect& rect, int hue0, int hue1, int saturation0,
                             int saturation1, int brightness0, int brightness1)
{
    const int start[3] = {hue0, saturation0, brightness0}, end[3] = {hue1, saturation1, brightness1};
    // The two flags are the colour model and the direction, in that order.
    DrawBar(ref, rect, start, end, true, true);
}
