// Brush masks from shape kind, size and tip; the preset rows; the size
// percent; the custom brush for tip 0; hostile sizes from journal strokes.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/image/TypedImage.h"
#include "tools/BrushShapes.h"

namespace {

// A 64 x 64 buffer with guard bytes on both sides, so that a write outside
// the mask buffer shows.
struct MaskBuffer {
    // The guards sit directly before and after the mask, so a write up to 256 bytes past either
    // end is caught; one further out is not.
    static constexpr int kGuard = 256;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kBrushMaskBytes + 2 * kGuard, 0xEE);
    uint8_t* Mask() { return bytes.data() + kGuard; }
    // Walks both guards with one index: byte i of the front guard and byte i after the mask. A
    // stray write of 0xEE itself would not show.
    bool GuardsIntact() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (bytes[i] != 0xEE || bytes[kGuard + kBrushMaskBytes + i] != 0xEE)
                return false;
        return true;
    }
};

// The stride passed is the width, so the rows lie packed and the first w * h bytes are the whole
// mask. Sizes must therefore be positive and fit the buffer. The values are widened to int so that
// a failure prints numbers.
std::vector<int> Generate(int kind, int w, int h, int tip)
{
    MaskBuffer b;
    GenerateBrushShapeWithTip(static_cast<int16_t>(kind), static_cast<int16_t>(w), static_cast<int16_t>(h), b.Mask(),
                              static_cast<int16_t>(w), tip);
    EXPECT_TRUE(b.GuardsIntact());
    return std::vector<int>(b.Mask(), b.Mask() + w * h);
}

TEST(BrushShape, MaskVectors)
{
    const struct {
        const char* what;
        int kind, w, h, tip;
        // Row by row, w values to a row. The upward diagonal at 4x4 starts with 0, 0, 255, 255 and
        // ends with 255, 0, 0, 0, so it climbs to the right.
        std::vector<int> mask;
    } cases[] = {
        {"round 5x5 tip 1", 0, 5, 5, 1,
         {2, 7, 12, 7, 2, 7, 38, 84, 38, 7, 12, 84, 255, 84, 12, 7, 38, 84, 38, 7, 2, 7, 12, 7, 2}},
        {"round 5x5 tip 7", 0, 5, 5, 7,
         {119, 255, 255, 255, 119, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 119, 255,
          255, 255, 119}},
        {"round 2x2 tip 1", 0, 2, 2, 1, {223, 223, 223, 223}},
        {"round 1x1 tip 8", 0, 1, 1, 8, {64}},
        {"round 1x1 tip 3", 0, 1, 1, 3, {255}},
        {"square 3x3 tip 2", 1, 3, 3, 2, {127, 127, 127, 127, 255, 127, 127, 127, 127}},
        {"diamond 5x5 tip 7", 6, 5, 5, 7,
         {0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0}},
        {"diagonal up 4x4 tip 7", 5, 4, 4, 7, {0, 0, 255, 255, 0, 255, 255, 0, 255, 255, 0, 0, 255, 0, 0, 0}},
        {"diagonal down 4x4 tip 7", 4, 4, 4, 7, {255, 255, 0, 0, 0, 255, 255, 0, 0, 0, 255, 255, 0, 0, 0, 255}},
        {"horizontal 5x1 tip 2", 2, 5, 1, 2, {84, 170, 255, 170, 84}},
        {"vertical 1x5 tip 2", 3, 1, 5, 2, {84, 170, 255, 170, 84}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Generate(c.kind, c.w, c.h, c.tip), c.mask) << c.what;
}

TEST(BrushShape, TipsOutsideTheTableClampToItsEnds)
{
    // Tip 1 is the low end and tip 10 the high end: -4 must give the mask of 1, and 12 the mask of
    // 10.
    for (int kind : {0, 1, 2, 4, 6}) {
        EXPECT_EQ(Generate(kind, 9, 9, 0), Generate(kind, 9, 9, 1)) << kind; // no custom brush set
        EXPECT_EQ(Generate(kind, 9, 9, -4), Generate(kind, 9, 9, 1)) << kind;
        EXPECT_EQ(Generate(kind, 9, 9, 12), Generate(kind, 9, 9, 10)) << kind;
    }
}

TEST(BrushShape, SizePercent)
{
    // From 2 up the result is side * 100 / 32 cut to a whole number and held at 100: 31 gives
    // 96.875, so 96, and 64 stays at 100. Sides 0 and 1 both give 1.
    const int sides[] = {0, 1, 2, 16, 31, 32, 64};
    const int percent[] = {1, 1, 6, 50, 96, 100, 100};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(BrushSizeToPercent(static_cast<int16_t>(sides[i])), percent[i]) << sides[i];
}

TEST(BrushPresets, RowsByIdAndSourceOverwrite)
{
    // The preset table is shared by the whole test program, so each test that reads it resets it
    // first.
    ResetBrushPresetTable();
    const BrushPresetRecord* big = GetBrushPresetRecord(256, nullptr);
    EXPECT_EQ(big->width, 25);
    EXPECT_EQ(big->height, 25);
    EXPECT_EQ(big->hardness, 100);
    EXPECT_EQ(GetBrushPresetRecord(257, nullptr)->hardness, 70);
    EXPECT_EQ(GetBrushPresetRecord(5, nullptr)->width, 24);

    BrushPresetRecord source;
    source.width = 40;
    source.height = 30;
    source.shapeKind = 6;
    source.hardness = 20;
    // A non-null source is written into the row itself. The same pointer comes back, and later
    // lookups with null see the new values until the table is reset.
    BrushPresetRecord* row = GetBrushPresetRecord(256, &source);
    EXPECT_EQ(row, big);
    EXPECT_EQ(row->width, 40);
    EXPECT_EQ(row->shapeKind, 6);
    EXPECT_EQ(GetBrushPresetRecord(256, nullptr)->hardness, 20);
    ResetBrushPresetTable();
    EXPECT_EQ(GetBrushPresetRecord(256, nullptr)->width, 25);
}

TEST(BrushPresets, UnknownIdsFromJournalsSelectRowZero)
{
    ResetBrushPresetTable();
    // The ids sit right beside the valid ones (5, 256 and 257 have rows of their own) and at the
    // 16-bit limits. Comparing pointers proves that the very same row is returned, not an equal
    // one.
    for (int id : {-1, 6, 255, 258, 32767, -32768})
        EXPECT_EQ(GetBrushPresetRecord(static_cast<int16_t>(id), nullptr), GetBrushPresetRecord(0, nullptr)) << id;
}

// Sizes and strides a journal stroke may carry: nothing outside the 64 x 64
// buffer is touched, and the size is taken as clamped.
TEST(BrushShape, HostileSizesStayInsideTheBuffer)
{
    // Covers negative and zero sizes, both sides of the 64 limit and the largest 16-bit value,
    // each as width and as height.
    const int sizes[] = {-5, 0, 1, 2, 3, 31, 63, 64, 65, 200, 32767};
    for (int kind = -1; kind <= 8; ++kind)
        for (int w : sizes)
            for (int h : sizes)
                for (int stride : {-3, 0, 1, 64, 5000}) {
                    // A fresh buffer for each combination, so that a damaged guard names the sizes
                    // that caused it.
                    MaskBuffer b;
                    GenerateBrushShapeWithTip(static_cast<int16_t>(kind), static_cast<int16_t>(w),
                                              static_cast<int16_t>(h), b.Mask(), static_cast<int16_t>(stride), 4);
                    ASSERT_TRUE(b.GuardsIntact()) << kind << " " << w << "x" << h << " stride " << stride;
                }
    MaskBuffer big, clamped;
    // Both the size and the stride of 500 must act as 64, otherwise the rows would land elsewhere
    // and the buffers would differ.
    GenerateBrushShapeWithTip(0, 500, 500, big.Mask(), 500, 1);
    GenerateBrushShapeWithTip(0, 64, 64, clamped.Mask(), 64, 1);
    EXPECT_EQ(big.bytes, clamped.bytes);
}

// A custom brush: a typed image that hands out its 8-bit grey pixels, or
// refuses access.
class GreyBrush : public TypedImageAccessor {
public:
    GreyBrush(int w, int h, bool refuse) : w(w), h(h), refuse(refuse), grey(static_cast<size_t>(w) * h)
    {
        // For the 6 x 4 brush this gives 1, 11, 21 up to 231, all different, so a swapped row or
        // column shows.
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<uint8_t>(10 * i + 1);
    }
    int Check() override { return 0; }
    int PrepareConversion(BYTE**, PixelType kind, ColorTripleArray*, DitherKind, uint32_t, int32_t, int16_t width,
                          int16_t height, int32_t* rowBytes, int32_t* size) override
    {
        // Only a grey conversion is offered. Rows are reported without padding: a 6 x 4 request
        // gives 6 bytes per row and 24 in all.
        if (refuse || kind != PixelGrey)
            return kTypedImageNotAvailable;
        *rowBytes = width;
        *size = width * height;
        return kTypedImageOk;
    }
    int EndConversion() override { return kTypedImageOk; }
    int GetConvertedRect(BYTE* buffer, int32_t bufferSize, const ShortRect& rect, int32_t rowStep) override
    {
        // Refuses a buffer too small for the rows asked for, before anything is written.
        if ((rect.bottom - rect.top) * rowStep > bufferSize)
            return kTypedImageNotAvailable;
        // Stops at the brush's own edges, so any part of the rectangle beyond them leaves the
        // buffer as it was.
        for (int r = rect.top; r < rect.bottom && r < h; ++r)
            for (int c = rect.left; c < rect.right && c < w; ++c)
                buffer[(r - rect.top) * rowStep + (c - rect.left)] = grey[static_cast<size_t>(r) * w + c];
        return kTypedImageOk;
    }
    int GetRect(BYTE*, const ShortRect&, int32_t, int, uint32_t) override { return kTypedImageNotAvailable; }
    int PutRect(const BYTE*, const ShortRect&, int32_t, int, uint32_t) override { return kTypedImageNotAvailable; }
    int w, h;
    bool refuse;
    std::vector<uint8_t> grey;
};

TEST(BrushShape, TipZeroReadsTheCustomBrush)
{
    GreyBrush brush(6, 4, false);
    SetPaintCustomBrush(&brush);
    EXPECT_EQ(Generate(0, 6, 4, 0), std::vector<int>(brush.grey.begin(), brush.grey.end()));
    // Any tip other than 0 must ignore the brush even while it is set.
    EXPECT_NE(Generate(0, 6, 4, 1), std::vector<int>(brush.grey.begin(), brush.grey.end()));

    // Access refused: the procedural shape with tip 1.
    GreyBrush refusing(6, 4, true);
    SetPaintCustomBrush(&refusing);
    const std::vector<int> fallback = Generate(0, 6, 4, 0);
    // The brush is shared state and points at a local object, so it is cleared before that object
    // goes out of scope. The comparison below then runs without it.
    SetPaintCustomBrush(nullptr);
    EXPECT_EQ(fallback, Generate(0, 6, 4, 1));
    std::vector<uint8_t> mask(kBrushMaskBytes);
    // With no brush set, the reader reports 0, which is the case where the shape has to be
    // generated.
    EXPECT_EQ(ReadCustomBrushShape(mask.data(), 6, 4, 6), 0);
}

} // namespace
