// The converter factory's matrix of layouts, the row kernels and the
// converters' failure paths.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "imaging/convert/ConverterFactory.h"
#include "imaging/convert/DitherStages.h"
#include "imaging/convert/RowKernels.h"
#include "platform/win/Memory.h"
#include "services/ColorTripleArray.h"

namespace {

using Bytes = std::vector<BYTE>;
// Ten is no multiple of eight, so a 1-bit row fills one byte and only two bits of the next, which
// brings the short last byte into the tests.
constexpr int kConverterWidth = 10;
// 0xCD is 205, a value found in no source row and no expected row, so a byte still holding it was
// not written.
constexpr BYTE kUntouched = 0xCD;

// Eight colours: black, white, red, green, blue, mid grey and two odd ones.
ColorTripleArray MakePalette()
{
    // The order matters, since the expected rows name these entries by index: 0 black, 1 white, 2
    // red, 3 green, 4 blue, 5 grey 128, 6 is (10, 20, 30) and 7 is (200, 100, 50).
    const BYTE colors[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128,
                           10, 20, 30, 200, 100, 50};
    return ColorTripleArray(8, colors);
}

// One source row of ten pixels for each layout.
Bytes SourceRow(PixelType type)
{
    // RGB and BGR share the same bytes, so the swap has the same expected row in both directions.
    // The grey row holds 127, 128 and 129 to pin down the side of the threshold each one falls on.
    switch (type) {
    case PixelRgb:
    case PixelBgr:
        return {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0,   0,   0,
                128, 128, 128, 10, 20, 30, 200, 100, 50, 250, 250, 250, 1, 2, 3};
    case PixelGrey:
        return {0, 127, 128, 129, 255, 76, 200, 50, 255, 1};
    case PixelIndexed:
        // Index 200 lies beyond the eight colours.
        return {0, 1, 2, 3, 4, 5, 6, 7, 200, 1};
    case PixelBilevel:
        return {0xA5, 0xC0}; // 1010 0101 11
    default:
        return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; // reserved layouts: one byte a pixel
    }
}

int PixelBytes(PixelType type) { return type == PixelRgb || type == PixelBgr ? 3 : 1; }
// Ten bits round up to two bytes; every other layout takes whole bytes for each pixel.
int RowBytes(PixelType type) { return type == PixelBilevel ? 2 : kConverterWidth * PixelBytes(type); }

// Runs one converter over the ten-pixel row into a destination filled with
// the untouched marker.
Bytes Convert(PixelConverter& converter, PixelType from, PixelType to, const Bytes& source, int16_t y = 0)
{
    // 64 bytes are more than the longest row, 30 bytes for three-byte pixels. The result is cut to
    // the target's row length before it is returned.
    Bytes destination(64, kUntouched);
    // One row of ten columns; then the source and destination row steps, followed by the two pixel
    // steps in the same order.
    converter.ConvertRows(source.data(), destination.data(), 1, kConverterWidth, 0, y, RowBytes(from), RowBytes(to),
                          static_cast<uint16_t>(PixelBytes(from)), static_cast<uint16_t>(PixelBytes(to)));
    destination.resize(static_cast<size_t>(RowBytes(to)));
    return destination;
}

struct PairCase {
    PixelType from;
    PixelType to;
    Bytes expected; // the kind is 0 throughout: nearest colour, fixed threshold
};

// Every pair that converts, with its golden row.
const std::vector<PairCase>& ConvertingPairs()
{
    // Grey values fit the weights 77, 150 and 29 over 256 with the fraction dropped: pure blue
    // gives 29 * 255 / 256 = 28.9, so 28. The 1-bit rows threshold that grey, with 128 white and
    // 124 black. Going to indexed takes the nearest entry, so grey 50 becomes entry 6. Index 200
    // reads as entry 0, even from indexed to indexed, so that pair is not a plain copy. BGR
    // converts only to itself and to RGB.
    static const std::vector<PairCase> cases = {
        {PixelRgb, PixelRgb, SourceRow(PixelRgb)},
        {PixelBgr, PixelBgr, SourceRow(PixelBgr)},
        {2, 2, SourceRow(2)},
        {3, 3, SourceRow(3)},
        {4, 4, SourceRow(4)},
        {5, 5, SourceRow(5)},
        {PixelGrey, PixelGrey, SourceRow(PixelGrey)},
        {8, 8, SourceRow(8)},
        {PixelBilevel, PixelBilevel, {0xA5, 0xC0}},
        {PixelRgb, PixelBgr, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0,
                              128, 128, 128, 30, 20, 10, 50, 100, 200, 250, 250, 250, 3, 2, 1}},
        {PixelBgr, PixelRgb, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0,
                              128, 128, 128, 30, 20, 10, 50, 100, 200, 250, 250, 250, 3, 2, 1}},
        {PixelRgb, PixelGrey, {76, 149, 28, 255, 0, 128, 18, 124, 250, 1}},
        {PixelRgb, PixelIndexed, {2, 3, 4, 1, 0, 5, 6, 7, 1, 0}},
        {PixelRgb, PixelBilevel, {0x54, 0x80}}, // 0101 0100 10
        {PixelGrey, PixelRgb, {0, 0, 0, 127, 127, 127, 128, 128, 128, 129, 129, 129, 255, 255, 255,
                               76, 76, 76, 200, 200, 200, 50, 50, 50, 255, 255, 255, 1, 1, 1}},
        {PixelGrey, PixelIndexed, {0, 5, 5, 5, 1, 5, 1, 6, 1, 0}},
        {PixelGrey, PixelBilevel, {0x3A, 0x80}}, // 0011 1010 10
        {PixelIndexed, PixelRgb, {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                  128, 128, 128, 10, 20, 30, 200, 100, 50, 0, 0, 0, 255, 255, 255}},
        {PixelIndexed, PixelGrey, {0, 255, 76, 149, 28, 128, 18, 124, 0, 255}},
        {PixelIndexed, PixelIndexed, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}},
        {PixelIndexed, PixelBilevel, {0x54, 0x40}}, // 0101 0100 01
        {PixelBilevel, PixelRgb, {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0,
                                  255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {PixelBilevel, PixelGrey, {255, 0, 255, 0, 0, 255, 0, 255, 255, 255}},
        {PixelBilevel, PixelIndexed, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1}},
    };
    return cases;
}

TEST(ConverterFactory, EveryPairConvertsAsTheMatrixSays)
{
    ColorTripleArray palette = MakePalette();
    // Holds the pairs already checked, so that the loops below can skip them.
    std::set<std::pair<int, int>> converting;
    for (const PairCase& c : ConvertingPairs()) {
        converting.insert({c.from, c.to});
        std::unique_ptr<PixelConverter> converter(CreatePixelConverter(c.from, &palette, c.to, &palette, 0));
        ASSERT_NE(converter, nullptr) << c.from << " -> " << c.to;
        EXPECT_EQ(Convert(*converter, c.from, c.to, SourceRow(c.from)), c.expected) << c.from << " -> " << c.to;
    }
    // The remaining pairs of valid layouts give converters that change nothing.
    int idle = 0;
    // Codes run from 0 to 10 and 6 is no layout, which leaves ten on each side. Such a pair still
    // has to give a converter, not null, and running it must leave every byte of the row at the
    // marker.
    for (PixelType from = 0; from <= 10; ++from) {
        for (PixelType to = 0; to <= 10; ++to) {
            if (from == 6 || to == 6 || converting.count({from, to}) != 0)
                continue;
            std::unique_ptr<PixelConverter> converter(CreatePixelConverter(from, &palette, to, &palette, 0));
            ASSERT_NE(converter, nullptr) << from << " -> " << to;
            const Bytes out = Convert(*converter, from, to, SourceRow(from));
            EXPECT_EQ(out, Bytes(out.size(), kUntouched)) << from << " -> " << to;
            ++idle;
        }
    }
    // Ten source layouts by ten targets make 100: 24 pairs listed above and 76 idle ones. A listed
    // pair with a code outside the layouts would push the sum past 100.
    EXPECT_EQ(converting.size() + idle, 100u);
}

TEST(ConverterFactory, RefusesCodesOutsideTheLayouts)
{
    ColorTripleArray palette = MakePalette();
    // The live count covers all stages in the process, so tests compare it with its value at the
    // start and not with zero.
    const int before = DitherStage::LiveCount();
    for (PixelType bad : {6, 11, -1}) {
        // The bad code is tried as the source and then as the target, since either one alone has
        // to refuse the pair.
        EXPECT_EQ(CreatePixelConverter(bad, &palette, PixelRgb, nullptr, 0), nullptr) << bad;
        EXPECT_EQ(CreatePixelConverter(PixelRgb, nullptr, bad, &palette, 0), nullptr) << bad;
        // A stage made for the target does not outlive the refusal.
        EXPECT_EQ(CreatePixelConverter(bad, &palette, PixelIndexed, &palette, 5), nullptr) << bad;
        // Target 1-bit with kind 2 selects the diffusion stage, which needs no palette, so this
        // covers the second family of stages.
        EXPECT_EQ(CreatePixelConverter(bad, nullptr, PixelBilevel, nullptr, 2), nullptr) << bad;
    }
    EXPECT_EQ(DitherStage::LiveCount(), before);
}

TEST(ConverterFactory, ChoosesTheStageByKind)
{
    ColorTripleArray palette = MakePalette();
    struct Choice {
        PixelType target;
        DitherKind kind;
        int expected; // 0 none, 1 nearest, 2 colour diffusion, 3 six-level cube, 4 1-bit diffusion, 10 + mode ordered
    };
    // The same kind means different things for each target. Kind 5 is colour diffusion for indexed
    // but ordered mode 3 for 1-bit, and kind 2 is the six-level cube for indexed but diffusion for
    // 1-bit. Grey and RGB targets get no stage whatever the kind.
    const Choice choices[] = {
        {PixelIndexed, 0, 1}, {PixelIndexed, 5, 2}, {PixelIndexed, 3, 3}, {PixelIndexed, 2, 3},
        {PixelBilevel, 0, 14}, {PixelBilevel, 2, 4}, {PixelBilevel, 1, 13}, {PixelBilevel, 5, 13},
        {PixelGrey, 5, 0},    {PixelRgb, 2, 0},
    };
    for (const Choice& c : choices) {
        std::unique_ptr<PixelConverter> converter(CreatePixelConverter(PixelRgb, nullptr, c.target, &palette, c.kind));
        ASSERT_NE(converter, nullptr);
        DitherStage* stage = converter->Stage();
        // A dynamic_cast of a null pointer gives null, so a converter without a stage falls
        // through every test and stays at 0.
        int found = 0;
        if (dynamic_cast<NearestColorStage*>(stage))
            found = 1;
        else if (dynamic_cast<DiffusionColorStage*>(stage))
            found = 2;
        else if (dynamic_cast<SixLevelCubeStage*>(stage))
            found = 3;
        else if (dynamic_cast<DiffusionBilevelStage*>(stage))
            found = 4;
        else if (auto* ordered = dynamic_cast<OrderedBilevelStage*>(stage))
            found = 10 + ordered->ScreenMode();
        EXPECT_EQ(found, c.expected) << "target " << c.target << " kind " << c.kind;
    }
    // Pairs that change nothing still own the stage of their target.
    std::unique_ptr<PixelConverter> idle(CreatePixelConverter(PixelBgr, nullptr, PixelIndexed, &palette, 5));
    EXPECT_NE(dynamic_cast<DiffusionColorStage*>(idle->Stage()), nullptr);
    // The converter holds the caller's own palette, not a copy, so the palette has to outlive it.
    EXPECT_EQ(idle->TargetPalette(), &palette);
}

TEST(ConverterFactory, DestroyingAConverterEndsItsStageButKeepsThePalette)
{
    ColorTripleArray palette = MakePalette();
    const int before = DitherStage::LiveCount();
    {
        std::unique_ptr<PixelConverter> converter(CreatePixelConverter(PixelRgb, nullptr, PixelIndexed, &palette, 5));
        EXPECT_EQ(DitherStage::LiveCount(), before + 1);
        // The conversion puts the stage to work with the palette before both the stage and the
        // converter are destroyed.
        Convert(*converter, PixelRgb, PixelIndexed, SourceRow(PixelRgb));
    }
    EXPECT_EQ(DitherStage::LiveCount(), before);
    // The count is asserted first because the next line reads entry 7.
    ASSERT_EQ(palette.GetCount(), 8);
    EXPECT_EQ(palette.GetColors()[7].red, 200);
    EXPECT_NE(palette.GetInverseMap(), nullptr);
}

TEST(RowKernels, GreyWeights)
{
    const BYTE rgb[] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    BYTE grey[5] = {};
    RgbToGreyRows(rgb, grey, 1, 5, 15, 5, 3, 1);
    EXPECT_EQ(Bytes(grey, grey + 5), (Bytes{255, 76, 149, 28, 0}));
    // RGB in four-byte cells, grey two bytes apart beside a mask byte.
    const BYTE cells[] = {9, 255, 0, 0, 9, 0, 255, 0};
    // Source and destination both start one byte in, and the steps are 4 and 2. Only bytes 1 and 3
    // may change; the 7s beside them stand for mask bytes that have to survive.
    BYTE masked[4] = {7, 7, 7, 7};
    RgbToGreyRows(cells + 1, masked + 1, 1, 2, 8, 4, 4, 2);
    EXPECT_EQ(Bytes(masked, masked + 4), (Bytes{7, 76, 7, 149}));
}

TEST(RowKernels, SwapInPlaceAndBetweenBuffers)
{
    ColorTripleArray palette = MakePalette();
    std::unique_ptr<PixelConverter> swap(CreatePixelConverter(PixelRgb, nullptr, PixelBgr, nullptr, 0));
    Bytes pixels = {1, 2, 3, 4, 5, 6};
    // Source and destination are the same buffer, so a pixel's first byte must be saved before it
    // is overwritten. Without that, 1, 2, 3 would become 3, 2, 3.
    swap->ConvertRows(pixels.data(), pixels.data(), 1, 2, 0, 0, 6, 6, 3, 3);
    EXPECT_EQ(pixels, (Bytes{3, 2, 1, 6, 5, 4}));

    const Bytes source = {1, 2, 3, 4, 5, 6};
    Bytes target(6, 0);
    swap->ConvertRows(source.data(), target.data(), 1, 2, 0, 0, 6, 6, 3, 3);
    EXPECT_EQ(target, (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(source, (Bytes{1, 2, 3, 4, 5, 6}));

    // Two rows in place, with a row step wider than the pixels.
    Bytes block = {1, 2, 3, 9, 4, 5, 6, 9};
    // Each row is one pixel of three bytes in a step of four; the trailing 9 is not part of a
    // pixel and stays.
    SwapRedBlueRows(block.data(), block.data(), 2, 1, 4, 4, 3, 3);
    EXPECT_EQ(block, (Bytes{3, 2, 1, 9, 6, 5, 4, 9}));
}

TEST(RowKernels, BilevelPackingAndUnpacking)
{
    // 128 is black, 129 white; a short last byte ends in 0 bits.
    const Bytes grey = {129, 128, 255, 0, 200, 1, 130, 127, 255, 129};
    // Starting from 0xFF shows that the six unused bits of the second byte are really cleared and
    // not just left alone.
    BYTE packed[2] = {0xFF, 0xFF};
    PackBilevelRows(grey.data(), packed, 1, 10, 10, 2);
    EXPECT_EQ(packed[0], 0xAA); // 1010 1010
    EXPECT_EQ(packed[1], 0xC0); // 11 then six 0 bits

    // 7 -> 10 through the converter (fixed threshold: 128 is white there):
    // two bytes for ten pixels.
    std::unique_ptr<PixelConverter> toBits(CreatePixelConverter(PixelGrey, nullptr, PixelBilevel, nullptr, 0));
    // The second pixel, 128, is the only one the two routes treat differently: its bit is 0 in
    // 0xAA and 1 in 0xEA. The two extra bytes show that nothing is written past the row.
    Bytes bits(4, kUntouched);
    toBits->ConvertRows(grey.data(), bits.data(), 1, 10, 0, 0, 10, 2, 1, 1);
    EXPECT_EQ(bits, (Bytes{0xEA, 0xC0, kUntouched, kUntouched}));

    // 10 -> 7 at a destination pixel step of 2: ten bytes, two apart.
    std::unique_ptr<PixelConverter> toGrey(CreatePixelConverter(PixelBilevel, nullptr, PixelGrey, nullptr, 0));
    // The third byte lies beyond the ten pixels and must not affect the result.
    const BYTE twoBytes[] = {0xA9, 0xC0, 0xFF};
    // Ten pixels at a step of 2 land on offsets 0 to 18. The odd offsets and the last byte, 20,
    // keep their 7.
    Bytes spread(21, 7);
    toGrey->ConvertRows(twoBytes, spread.data(), 1, 10, 0, 0, 2, 20, 1, 2);
    const Bytes expected = {255, 7, 0, 7, 255, 7, 0, 7, 255, 7, 0, 7, 0, 7, 255, 7, 255, 7, 255, 7, 7};
    EXPECT_EQ(spread, expected);
}

TEST(RowKernels, ZeroColumnsWriteNothing)
{
    ColorTripleArray palette = MakePalette();
    for (const PairCase& c : ConvertingPairs()) {
        // Kind 5 gives the indexed targets a diffusion stage, so the empty sizes pass through the
        // dithering path as well.
        std::unique_ptr<PixelConverter> converter(CreatePixelConverter(c.from, &palette, c.to, &palette, 5));
        const Bytes source = SourceRow(c.from);
        Bytes destination(64, kUntouched);
        // First one row of no columns, then no rows of ten columns; all 64 bytes are compared, not
        // just one row.
        converter->ConvertRows(source.data(), destination.data(), 1, 0, 0, 0, 30, 30, 3, 3);
        converter->ConvertRows(source.data(), destination.data(), 0, 10, 0, 0, 30, 30, 3, 3);
        EXPECT_EQ(destination, Bytes(64, kUntouched)) << c.from << " -> " << c.to;
    }
}

TEST(RowKernels, HsvBothWays)
{
    struct HsvCase {
        BYTE rgb[3];
        BYTE hsv[3];
    };
    // A sixth of the hue circle is 42 steps, so the circle is 252: green is at 84 and blue at 168.
    // Red with 128 of blue lies 42 * 128 / 255 = 21 before the full circle, which gives 231. White
    // and black have no saturation, and their hue is 0.
    const HsvCase toHsv[] = {
        {{255, 0, 0}, {0, 255, 255}},     {{0, 255, 0}, {84, 255, 255}},  {{0, 0, 255}, {168, 255, 255}},
        {{255, 0, 128}, {231, 255, 255}}, {{255, 255, 255}, {0, 0, 255}}, {{0, 0, 0}, {0, 0, 0}},
    };
    for (const HsvCase& c : toHsv) {
        BYTE out[3] = {};
        RgbToHsvRows(c.rgb, out, 1, 1, 3, 3, 3, 3);
        EXPECT_EQ(Bytes(out, out + 3), Bytes(c.hsv, c.hsv + 3)) << int(c.rgb[0]) << "," << int(c.rgb[1]);
    }
    // Hue 255 lies past 252 and wraps to 3, which gives green 255 * 3 / 42 = 18. With saturation 0
    // all three components equal the value, 77.
    const HsvCase toRgb[] = {
        {{77, 77, 77}, {0, 0, 77}},
        {{255, 18, 0}, {255, 255, 255}}, // hue 255 is read as 3
        {{255, 0, 0}, {0, 255, 255}},
        {{0, 0, 255}, {168, 255, 255}},
    };
    for (const HsvCase& c : toRgb) {
        BYTE out[3] = {};
        HsvToRgbRows(c.hsv, out, 1, 1, 3, 3, 3, 3);
        EXPECT_EQ(Bytes(out, out + 3), Bytes(c.rgb, c.rgb + 3)) << int(c.hsv[0]) << "," << int(c.hsv[1]);
    }
    const BYTE rgb[] = {255, 128, 8};
    uint16_t word = 0;
    // Each component loses its low three bits: 255 becomes 31, 128 becomes 16 and 8 becomes 1. Red
    // sits in the top five of the fifteen bits.
    RgbTo555Rows(rgb, reinterpret_cast<BYTE*>(&word), 1, 1, 3, 2, 3, 2);
    EXPECT_EQ(word, 31 * 1024 + 16 * 32 + 1);
}

TEST(PixelConverter, ScratchSurvivesAFailedGrowth)
{
    PixelConverter converter;
    ASSERT_NE(converter.GetScratch(4, 10), nullptr);
    EXPECT_EQ(converter.ScratchCapacity(), 40);
    vl::platform::FailAllocationsAfter(0);
    // The capacity has to drop to 0 with the failure. If it still said 40, a later small request
    // could be answered from an area that is gone.
    EXPECT_EQ(converter.GetScratch(100, 100), nullptr);
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(converter.ScratchCapacity(), 0);
    // A later request of any size up to the failed one is served.
    EXPECT_NE(converter.GetScratch(50, 100), nullptr);
    EXPECT_EQ(converter.ScratchCapacity(), 5000);
    // A smaller request is served from the existing area, so the capacity stays at 5000 and does
    // not shrink.
    EXPECT_NE(converter.GetScratch(10, 10), nullptr);
    EXPECT_EQ(converter.ScratchCapacity(), 5000);
}

TEST(PixelConverter, NoMemoryLeavesTheDestinationAndTheNextCallConverts)
{
    ColorTripleArray palette = MakePalette();
    std::unique_ptr<PixelConverter> converter(CreatePixelConverter(PixelIndexed, &palette, PixelGrey, nullptr, 0));
    const Bytes source = SourceRow(PixelIndexed);
    // Only the platform's allocations are made to fail; the vectors inside Convert still need
    // their memory.
    vl::platform::FailAllocationsAfter(0);
    const Bytes failed = Convert(*converter, PixelIndexed, PixelGrey, source);
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(failed, Bytes(kConverterWidth, kUntouched));
    // The same converter is used again, so the failed call must not have left it in a state that
    // blocks later ones.
    EXPECT_EQ(Convert(*converter, PixelIndexed, PixelGrey, source),
              (Bytes{0, 255, 76, 149, 28, 128, 18, 124, 0, 255}));

    // 10 -> 9 needs two areas; failing the second frees the first.
    std::unique_ptr<PixelConverter> fromBits(CreatePixelConverter(PixelBilevel, nullptr, PixelIndexed, &palette, 0));
    // 1 lets the first allocation succeed and fails the second.
    vl::platform::FailAllocationsAfter(1);
    const Bytes none = Convert(*fromBits, PixelBilevel, PixelIndexed, SourceRow(PixelBilevel));
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(none, Bytes(kConverterWidth, kUntouched));
}

// A stage that is never ready and would scribble over its rows if used.
class UnreadyStage : public PaletteDitherStage {
public:
    // 0 means not ready. DitherRowsToPalette has to check it and return false before it calls
    // ProcessRowsTo.
    int Begin(int32_t, const BYTE*, const BYTE*, int) override { return 0; }
    void ProcessRowsTo(BYTE* row, int16_t width, int32_t, int32_t, int16_t, int16_t) override
    {
        for (int i = 0; i < width; ++i)
            row[i] = 0xEE;
    }
};

TEST(PixelConverter, PalettePassWithoutALookupTableLeavesTheDestination)
{
    ColorTripleArray palette = MakePalette();
    UnreadyStage stage;
    const Bytes source = SourceRow(PixelRgb);
    Bytes destination(kConverterWidth, kUntouched);
    // The stage is a local object passed by address, so the call borrows it and must not delete
    // it.
    EXPECT_FALSE(DitherRowsToPalette(source.data(), destination.data(), 1, kConverterWidth, 30, 10, &stage, &palette, 3, 1, 0));
    EXPECT_EQ(destination, Bytes(kConverterWidth, kUntouched));

    // The real palette stages are not ready without a table and then write nothing.
    NearestColorStage nearest;
    DiffusionColorStage diffusion;
    const BYTE* colors = reinterpret_cast<const BYTE*>(palette.GetColors());
    // Only the lookup table is missing; the colours and their count are valid, so the null table
    // alone has to make Begin answer 0.
    EXPECT_EQ(nearest.Begin(kConverterWidth, nullptr, colors, 8), 0);
    EXPECT_EQ(diffusion.Begin(kConverterWidth, nullptr, colors, 8), 0);
    Bytes row = source;
    // ProcessRows works in place on three-byte pixels. Both stages run over the same copy, so a
    // write by either one would show in the comparison with the source.
    nearest.ProcessRows(row.data(), kConverterWidth, 30, 0, 1);
    diffusion.ProcessRows(row.data(), kConverterWidth, 30, 0, 1);
    EXPECT_EQ(row, source);
}

} // namespace
