// The row filters on real planes: the zigzag's triangle wave of shifts, the
// motion blur's eight smears and its blend, the texture offsets; what each
// refuses, the ends of every block field, and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/UndoStore.h"
#include "operations/filters/AreaFilterOperation.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "operations/tests/PictureFilterTestSupport.h"
#include "services/Status.h"

namespace {

using operation_test::Bytes;
using operation_test::Noise;

class AreaFiltersTest : public operation_test::PictureFilterTest {
protected:
    int16_t Zigzag(ImageDescriptorRecord* image, int span, const ShortRect* rect = nullptr)
    {
        ZigzagFilter zigzag;
        const auto value = static_cast<int16_t>(span);
        zigzag.SetParameters(&value);
        return RunQuiet(zigzag, image, rect);
    }
    int16_t MotionBlur(ImageDescriptorRecord* image, int amount, int direction)
    {
        MotionBlurFilter blur;
        MotionBlurBlock block;
        block.level = static_cast<int16_t>(amount);
        block.cell = direction;
        blur.SetParameters(&block);
        return RunQuiet(blur, image);
    }
};

// Row y of a w-pixel picture of c channels shifted right by `shift`, the
// left end repeating the first pixel.
Bytes Shifted(const Bytes& in, int w, int c, int y, int shift)
{
    Bytes row(static_cast<size_t>(w) * c);
    for (int x = 0; x < w; ++x)
        for (int ch = 0; ch < c; ++ch)
            row[static_cast<size_t>(x) * c + ch] = in[(static_cast<size_t>(y) * w + std::max(x - shift, 0)) * c + ch];
    return row;
}

Bytes Row(const Bytes& picture, int w, int c, int y)
{
    return Bytes(picture.begin() + static_cast<long>(y) * w * c, picture.begin() + static_cast<long>(y + 1) * w * c);
}

// ---- Zigzag ------------------------------------------------------------------------------

TEST_F(AreaFiltersTest, ZigzagShiftsRowsInATriangleWaveAndEveryChannelAlike)
{
    struct Case {
        int depth, span;
        std::vector<int> shifts; // of rows 0, 1, 2, ...
    };
    const Case cases[] = {
        {8, 4, {2, 1, 0, 1, 2, 1, 0, 1, 2, 1}},
        {24, 4, {2, 1, 0, 1, 2, 1, 0, 1, 2, 1}},
        {32, 5, {2, 1, 0, 1, 2, 2, 1, 0, 1, 2}},
        {24, 15, {7, 6, 5, 4, 3, 2, 1, 0, 1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << k.depth << " span " << k.span);
        const int w = 37, h = static_cast<int>(k.shifts.size()), c = k.depth / 8;
        const Bytes bytes = Noise(static_cast<size_t>(w) * h * c, static_cast<unsigned>(k.span + k.depth));
        ImageDescriptorRecord* image = Picture(k.depth, w, h, bytes);
        ASSERT_EQ(Zigzag(image, k.span), 0);
        const Bytes after = Pixels(image);
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(Row(after, w, c, y), Shifted(bytes, w, c, y, k.shifts[static_cast<size_t>(y)])) << "row " << y;
    }
}

TEST_F(AreaFiltersTest, AShiftOfThreeOnSixPixelsRepeatsTheFirstFourTimes)
{
    // Span 6: row 0 is shifted by 3.
    ImageDescriptorRecord* image = Picture(8, 6, 1, {'a', 'b', 'c', 'd', 'e', 'f'});
    ASSERT_EQ(Zigzag(image, 6), 0);
    EXPECT_EQ(Pixels(image), (Bytes{'a', 'a', 'a', 'a', 'b', 'c'}));
}

// The row number is the image's, not the rectangle's; columns outside the
// rectangle stay.
TEST_F(AreaFiltersTest, ZigzagInARectangleCountsImageRows)
{
    const int w = 20, h = 9;
    const Bytes bytes = Noise(w * h, 4);
    ImageDescriptorRecord* image = Picture(8, w, h, bytes);
    const ShortRect rect(5, 3, 15, 8);
    ASSERT_EQ(Zigzag(image, 4, &rect), 0);
    const Bytes after = Pixels(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int expected = bytes[static_cast<size_t>(y) * w + x];
            if (y >= 3 && y < 8 && x >= 5 && x < 15) {
                const int shift = std::abs(y % 4 - 2);
                expected = bytes[static_cast<size_t>(y) * w + std::max(x - shift, 5)];
            }
            ASSERT_EQ(after[static_cast<size_t>(y) * w + x], expected) << x << ", " << y;
        }
}

// ---- Motion blur -------------------------------------------------------------------------

// With amount 26 the pixel itself weighs nothing: every pixel takes its
// reference, so each direction's smear shows as a copy of the first row or
// column the walk starts from.
TEST_F(AreaFiltersTest, EachDirectionAtFullAmountCopiesItsReferenceAlongTheSmear)
{
    const int w = 9, h = 6;
    const Bytes bytes = Noise(w * h, 12, 200); // below 200: no blend lands on 5 by way of 255
    auto at = [&](int x, int y) { return static_cast<int>(bytes[static_cast<size_t>(y) * w + x]); };
    struct Case {
        int direction;
        // The expected value of (x, y).
        std::function<int(int, int)> value;
    };
    auto fix5 = [](int v) { return v == 5 ? 6 : v; };
    const Case cases[] = {
        // Up from the bottom row, each row the row below shifted left (right
        // end repeated), straight, or shifted right (left end repeated); the
        // bottom row's reference is itself as read.
        {0, [&](int x, int y) { return at(std::min(x + (h - y), w - 1), h - 1); }},
        {1, [&](int x, int) { return at(x, h - 1); }},
        {2, [&](int x, int y) { return at(std::max(x - (h - y), 0), h - 1); }},
        // Along each row from its last or first pixel.
        {3, [&](int, int y) { return at(w - 1, y); }},
        {4, [&](int, int y) { return at(0, y); }},
        // Down from the top row.
        {5, [&](int x, int y) { return at(std::min(x + y + 1, w - 1), 0); }},
        {6, [&](int x, int) { return at(x, 0); }},
        {7, [&](int x, int y) { return at(std::max(x - y - 1, 0), 0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << k.direction);
        ImageDescriptorRecord* image = Picture(8, w, h, bytes);
        ASSERT_EQ(MotionBlur(image, 26, k.direction), 0);
        const Bytes after = Pixels(image);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The first pixel of a walk along the row is left as it is;
                // every other value went through the blend.
                const bool untouched = (k.direction == 3 && x == w - 1) || (k.direction == 4 && x == 0);
                const int expected = untouched ? k.value(x, y) : fix5(k.value(x, y));
                ASSERT_EQ(after[static_cast<size_t>(y) * w + x], expected) << x << ", " << y;
            }
    }
}

TEST_F(AreaFiltersTest, TheBlendTruncatesAndNeverStoresFive)
{
    struct Case {
        int amount;
        Bytes row, expected;
    };
    const Case cases[] = {
        // w = 52: (52 x 0 + 203 x 7) / 255 = 5, stored as 6; then (52 x 9 + 203 x 6) / 255 = 6.
        {0, {7, 0, 9}, {7, 6, 6}},
        // w = 32 (the panel's amount 10): (32 x 200 + 223 x 100) / 255 = 112.
        {10, {100, 200, 200}, {100, 112, 123}},
        // w = 0: the row becomes its first pixel, whatever its colour.
        {26, {90, 3, 250}, {90, 90, 90}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "amount " << k.amount);
        ImageDescriptorRecord* image = Picture(8, 3, 1, k.row);
        ASSERT_EQ(MotionBlur(image, k.amount, 4), 0);
        EXPECT_EQ(Pixels(image), k.expected);
    }
    // On colour pictures every channel blends with its own neighbour.
    ImageDescriptorRecord* rgb = Picture(24, 3, 1, {10, 20, 30, 0, 0, 0, 7, 7, 7});
    ASSERT_EQ(MotionBlur(rgb, 26, 4), 0);
    EXPECT_EQ(Pixels(rgb), (Bytes{10, 20, 30, 10, 20, 30, 10, 20, 30}));
}

// ---- Texturize ---------------------------------------------------------------------------

class TexturizeTest : public AreaFiltersTest {
protected:
    int16_t Texturize(ImageDescriptorRecord* image, ImageDescriptorRecord* texture, const int16_t (&offsets)[256],
                      const ShortRect* rect = nullptr)
    {
        TexturizeFilter filter;
        TexturizeBlock block;
        block.texture = texture;
        block.progressText = 5315;
        std::memcpy(block.relief, offsets, sizeof block.relief);
        filter.SetParameters(&block);
        return RunQuiet(filter, image, rect);
    }
};

TEST_F(TexturizeTest, ZeroOffsetsLeaveThePictureAsItIs)
{
    const int16_t zero[256] = {};
    for (int depth : {8, 24, 32}) {
        SCOPED_TRACE(depth);
        const Bytes bytes = Noise(static_cast<size_t>(23) * 11 * (depth / 8), 3);
        ImageDescriptorRecord* image = Picture(depth, 23, 11, bytes);
        ASSERT_EQ(Texturize(image, Picture(24, 5, 4, Noise(60, 9)), zero), 0);
        EXPECT_EQ(Pixels(image), bytes);
    }
}

// A grey texture of 3 x 2 tiles the rectangle from its left edge and from
// image row 0; the same offset goes to red, green and blue; the sums are
// held to 0 .. 255.
TEST_F(TexturizeTest, AGreyTextureAddsOneOffsetToEveryChannelTiledFromTheCorner)
{
    int16_t offsets[256];
    for (int v = 0; v < 256; ++v)
        offsets[v] = static_cast<int16_t>((v - 128) * 3);
    const Bytes texture = {0, 100, 140, 200, 255, 128};
    const int w = 14, h = 7;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h * 3, 5);
    ImageDescriptorRecord* image = Picture(24, w, h, bytes);
    const ShortRect rect(2, 1, 13, 7);
    ASSERT_EQ(Texturize(image, Picture(8, 3, 2, texture), offsets, &rect), 0);
    const Bytes after = Pixels(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= 2 && x < 13 && y >= 1 && y < 7;
            const int t = inside ? texture[static_cast<size_t>(y % 2) * 3 + (x - 2) % 3] : 0;
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 3 + c;
                const int expected = inside ? std::clamp(bytes[i] + offsets[t], 0, 255) : bytes[i];
                ASSERT_EQ(after[i], expected) << x << ", " << y << " channel " << c;
            }
        }
}

// A texture of one row repeats it on every row; an RGB texture on an RGB
// picture offsets each channel by its own texture channel.
TEST_F(TexturizeTest, AOneRowColourTextureRepeatsOnEveryRowChannelByChannel)
{
    int16_t offsets[256];
    for (int v = 0; v < 256; ++v)
        offsets[v] = static_cast<int16_t>(v / 4 - 20);
    const Bytes texture = {0, 80, 160, 255, 40, 120};
    const int w = 5, h = 4;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h * 3, 6);
    ImageDescriptorRecord* image = Picture(24, w, h, bytes);
    ASSERT_EQ(Texturize(image, Picture(24, 2, 1, texture), offsets), 0);
    const Bytes after = Pixels(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 3 + c;
                ASSERT_EQ(after[i], std::clamp(bytes[i] + offsets[texture[static_cast<size_t>(x % 2) * 3 + c]], 0, 255));
            }
}

TEST_F(TexturizeTest, WithoutATextureNothingRunsAndThePlaceholderStandsForTheDialog)
{
    const int16_t offsets[256] = {50};
    const Bytes bytes = Noise(64, 2);
    ImageDescriptorRecord* image = Picture(8, 8, 8, bytes);
    EXPECT_EQ(Texturize(image, nullptr, offsets), kOperationNotRun);
    EXPECT_EQ(Pixels(image), bytes);

    TexturizeFilter texturize;
    MotionBlurFilter blur;
    struct Case {
        ImageOperation* filter;
        const char* text;
    };
    for (const Case& k : {Case{&texturize, "Texturize Dialog Goes Here"}, Case{&blur, "Motion Blur Dialog Goes Here"}}) {
        boxes_.clear();
        k.filter->SetParameters(nullptr);
        EXPECT_EQ(RunQuiet(*k.filter, image), kOperationNotRun);
        EXPECT_EQ(boxes_, std::vector<std::string>{k.text});
        EXPECT_EQ(Pixels(image), bytes);
    }
}

// ---- Limits, refusals, undo ------------------------------------------------------------

// Every field of every block at and past its ends: a refusal with nothing
// changed, or a run that gives the filter's result for the value held.
TEST_F(AreaFiltersTest, BlockFieldsAtTheirEndsAreRefusedOrHeld)
{
    const int w = 12, h = 5;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h * 3, 21);
    struct ZigzagCase {
        int span;
        int16_t status;
    };
    const ZigzagCase zigzags[] = {{SHRT_MIN, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 0}, {w, 0}, {w + 1, 1}, {SHRT_MAX, 1}};
    for (const ZigzagCase& k : zigzags) {
        SCOPED_TRACE(::testing::Message() << "zigzag span " << k.span);
        ImageDescriptorRecord* image = Picture(24, w, h, bytes);
        EXPECT_EQ(Zigzag(image, k.span), k.status);
        if (k.status != 0) {
            EXPECT_EQ(Pixels(image), bytes);
        }
    }
    struct BlurCase {
        int amount;
        int32_t direction;
        int16_t status;
        int heldAmount; // the amount the run gives the result of
    };
    const BlurCase blurs[] = {
        {SHRT_MIN, 4, 0, 0}, {-1, 4, 0, 0}, {26, 4, 0, 26}, {27, 4, 0, 26}, {SHRT_MAX, 4, 0, 26},
        {5, -1, 1, 0},       {5, 8, 1, 0},  {5, INT32_MIN, 1, 0}, {5, INT32_MAX, 1, 0}, {5, 0, 0, 5}, {5, 7, 0, 5},
    };
    for (const BlurCase& k : blurs) {
        SCOPED_TRACE(::testing::Message() << "motion blur amount " << k.amount << " direction " << k.direction);
        ImageDescriptorRecord* image = Picture(24, w, h, bytes);
        EXPECT_EQ(MotionBlur(image, k.amount, k.direction), k.status);
        if (k.status != 0) {
            EXPECT_EQ(Pixels(image), bytes);
            continue;
        }
        ImageDescriptorRecord* held = Picture(24, w, h, bytes);
        ASSERT_EQ(MotionBlur(held, k.heldAmount, k.direction), 0);
        EXPECT_EQ(Pixels(image), Pixels(held));
    }
    int16_t extreme[256];
    for (int v = 0; v < 256; ++v)
        extreme[v] = v % 2 == 0 ? SHRT_MIN : SHRT_MAX;
    ImageDescriptorRecord* image = Picture(24, w, h, bytes);
    TexturizeFilter texturize;
    TexturizeBlock block;
    block.texture = Picture(8, 3, 3, Noise(9, 4));
    std::memcpy(block.relief, extreme, sizeof extreme);
    texturize.SetParameters(&block);
    ASSERT_EQ(RunQuiet(texturize, image), 0);
    for (uint8_t v : Pixels(image))
        ASSERT_TRUE(v == 0 || v == 255);
}

// A 12000-pixel colour row (36000 bytes, past 16 bits) is one row.
TEST_F(AreaFiltersTest, RowsWiderThanSixteenBitsOfBytesAreWhole)
{
    const int w = 12000, h = 3;
    Bytes bytes(static_cast<size_t>(w) * h * 3, 40);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c)
            bytes[static_cast<size_t>(y) * w * 3 + c] = static_cast<uint8_t>(100 + 10 * y + c);
    ImageDescriptorRecord* image = Picture(24, w, h, bytes);
    ASSERT_EQ(MotionBlur(image, 26, 4), 0);
    const Bytes after = Pixels(image);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(after[(static_cast<size_t>(y) * w + (w - 1)) * 3 + c], 100 + 10 * y + c);
}

TEST_F(AreaFiltersTest, EachFilterIsTakenBackByUndo)
{
    const int w = 30, h = 20;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h * 3, 8);
    ZigzagFilter zigzag;
    const int16_t span = 6;
    zigzag.SetParameters(&span);
    MotionBlurFilter blur;
    MotionBlurBlock blurBlock;
    blurBlock.level = 10;
    blurBlock.cell = 2;
    blur.SetParameters(&blurBlock);
    TexturizeFilter texturize;
    TexturizeBlock textureBlock;
    textureBlock.texture = Picture(8, 4, 4, Noise(16, 1));
    for (int v = 0; v < 256; ++v)
        textureBlock.relief[v] = static_cast<int16_t>(v - 128);
    texturize.SetParameters(&textureBlock);
    for (ImageOperation* filter : std::vector<ImageOperation*>{&zigzag, &blur, &texturize}) {
        ImageDescriptorRecord* image = Picture(24, w, h, bytes);
        ASSERT_EQ(RunWithUndo(*filter, image), 0);
        EXPECT_NE(Pixels(image), bytes);
        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(Pixels(image), bytes);
    }
}

} // namespace
