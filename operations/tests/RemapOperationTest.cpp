/*
 * Checks the remapping of pixels through 256-entry tables, first against rules written out in the
 * tests, then against Pillow and pnminvert where those are installed. A test packs a kind word and
 * its tables into a byte block, gives it to a RemapOperation with SetParameters and then calls
 * RunOnPlane. The run changes the plane in place, so a test that needs the old pixels reads or
 * writes them out first. The AdjustmentTables tests at the end need no image: they call the table
 * builders and pixel routines directly and compare single entries with worked values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/tests/OperationRunTestSupport.h"
#include "services/Status.h"

namespace {

using operation_test::OperationRunTest;
using operation_test::Reports;
using Bytes = std::vector<uint8_t>;
using Table = std::array<uint8_t, 256>;

Table RandomTable(unsigned seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same table on every platform
    // and a failure can be repeated. The cast keeps the low 8 bits; values may repeat, so the
    // table is in general not reversible.
    std::mt19937 random(seed);
    Table t;
    for (uint8_t& v : t)
        v = static_cast<uint8_t>(random());
    return t;
}

Table Negation()
{
    Table t;
    // This table is its own inverse, and the ink sense leaves it as it is: 255 - t[255 - i] is 255
    // - i again.
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(255 - i);
    return t;
}

// A parameter block: the kind word, then the tables (and for kind 32 the
// two chroma factors).
Bytes Block(int16_t kind, const std::vector<Table>& tables, int16_t factor1 = 256, int16_t factor2 = 256)
{
    // The block starts as the two bytes of the kind in the machine's own order, and the tables
    // follow without padding. One table makes 258 bytes, four make 1026. Nothing here compares the
    // number of tables with the kind, so the caller must pass as many as the kind reads.
    Bytes block(sizeof kind);
    std::memcpy(block.data(), &kind, sizeof kind);
    for (const Table& t : tables)
        block.insert(block.end(), t.begin(), t.end());
    // Only this kind carries the factors; for other kinds the two arguments are ignored. With one
    // table the block is 2 + 256 + 4 = 262 bytes.
    if (kind == kTableKindToneChroma) {
        const int16_t factors[2] = {factor1, factor2};
        const auto* bytes = reinterpret_cast<const uint8_t*>(factors);
        block.insert(block.end(), bytes, bytes + sizeof factors);
    }
    return block;
}

// Turns a table around at both ends, input and output: if t[245] is 200, entry 10 becomes 255 -
// 200 = 55. Doing it twice gives the first table back.
Table InkSense(const Table& t)
{
    Table out;
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<uint8_t>(255 - t[255 - i]);
    return out;
}

class RemapOperationTest : public OperationRunTest {
protected:
    // Runs the block over the whole base plane with a fresh operation.
    Bytes Remap(ImageDescriptorRecord* image, const Bytes& block)
    {
        // A new operation for each call keeps tables and tile size of an earlier run out of the
        // result. The check below is an EXPECT because ASSERT macros can't be used in a function
        // that returns a value; the pixels are returned even when the run fails.
        RemapOperation remap;
        remap.SetParameters(block.data());
        EXPECT_EQ(remap.RunOnPlane(&image->planes[0], nullptr), 0);
        return ReadPlanePixels(image->planes[0]);
    }
};

// One table of cases over grey, RGB and four-channel planes: each expected
// pixel computed from the rule of its kind.
TEST_F(RemapOperationTest, EveryKindGivesItsRuleOnGreyRgbAndFourChannelPlanes)
{
    // Four different tables make a mix-up visible: a channel that went through its neighbour's
    // table would give other values.
    const Table a = RandomTable(11), b = RandomTable(12), c = RandomTable(13), d = RandomTable(14);
    // One plane format and one block, with the rule that gives the expected pixel. The rule reads
    // and writes depth / 8 bytes, so the same loop serves planes of one, three and four channels.
    struct Case {
        const char* name;
        int depth, type;
        Bytes block;
        // The expected pixel from the pixel before (channels bytes).
        std::function<void(const uint8_t* in, uint8_t* out)> rule;
    };
    // The rules hold the tables by reference, which works because a to d outlive the array. In the
    // saturation case an all-zero table stands between two identity ramps, and each channel
    // becomes the largest of the three: 10, 200, 30 gives 200, 200, 200.
    const Case cases[] = {
        {"grey, one table", 8, kImageTypeGrey, Block(1, {a}), [&](const uint8_t* in, uint8_t* out) { out[0] = a[in[0]]; }},
        {"grey, three tables use the first", 8, kImageTypeGrey, Block(3, {a, b, c}),
         [&](const uint8_t* in, uint8_t* out) { out[0] = a[in[0]]; }},
        {"grey, luminance table", 8, kImageTypeGrey, Block(16, {b}),
         [&](const uint8_t* in, uint8_t* out) { out[0] = b[in[0]]; }},
        {"grey, an unknown kind acts as one table", 8, kImageTypeGrey, Block(7, {c}),
         [&](const uint8_t* in, uint8_t* out) { out[0] = c[in[0]]; }},
        {"RGB, one table", 24, kImageTypeRgb, Block(1, {a}),
         [&](const uint8_t* in, uint8_t* out) {
             for (int k = 0; k < 3; ++k)
                 out[k] = a[in[k]];
         }},
        {"RGB, three tables", 24, kImageTypeRgb, Block(3, {a, b, c}),
         [&](const uint8_t* in, uint8_t* out) {
             out[0] = a[in[0]];
             out[1] = b[in[1]];
             out[2] = c[in[2]];
         }},
        {"RGB, luminance table", 24, kImageTypeRgb, Block(16, {d}),
         [&](const uint8_t* in, uint8_t* out) {
             // The weights add up to 256, so white stays 255 and the index can't leave the table.
             // The division cuts off: 10, 20, 30 gives 4640 / 256, entry 18.
             out[0] = out[1] = out[2] = d[(77 * in[0] + 150 * in[1] + 29 * in[2]) / 256];
         }},
        {"RGB, an unknown kind acts as one table", 24, kImageTypeRgb, Block(99, {b}),
         [&](const uint8_t* in, uint8_t* out) {
             for (int k = 0; k < 3; ++k)
                 out[k] = b[in[k]];
         }},
        {"RGB, the preview kind leaves colour alone", 24, kImageTypeRgb, Block(2, {a, b, c}),
         [&](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, 3); }},
        {"RGB, tone table without chroma is the luminance grey", 24, kImageTypeRgb, Block(32, {Negation()}, 0, 0),
         [&](const uint8_t* in, uint8_t* out) {
             // The negation table is applied to each channel first, and the grey is taken from the
             // negated values.
             const int r = 255 - in[0], g = 255 - in[1], bl = 255 - in[2];
             // Doubling the sum and adding 32767 before the shift rounds to the nearest grey; the
             // weights add up to 32769, yet white still gives 255. A negated pixel of 255, 0, 255
             // counts its green as 1, which gives 106 where 0 would give 105.
             const int y = (2 * (9798 * r + 19235 * (r == 255 && bl == 255 && g == 0 ? 1 : g) + 3736 * bl) + 32767) >> 16;
             out[0] = out[1] = out[2] = static_cast<uint8_t>(y);
         }},
        {"RGB, saturation to 0 leaves the value grey", 24, kImageTypeRgb,
         Block(64, {[] { Table t; for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i); return t; }(), Table{},
                    [] { Table t; for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i); return t; }()}),
         [&](const uint8_t* in, uint8_t* out) { out[0] = out[1] = out[2] = std::max({in[0], in[1], in[2]}); }},
        {"four channels, four tables in the ink sense", 32, kImageTypeFourChannel, Block(4, {a, b, c, d}),
         [&](const uint8_t* in, uint8_t* out) {
             const Table* t[4] = {&a, &b, &c, &d};
             for (int k = 0; k < 4; ++k)
                 out[k] = static_cast<uint8_t>(255 - (*t[k])[255 - in[k]]);
         }},
        {"four channels, one table in the ink sense", 32, kImageTypeFourChannel, Block(1, {a}),
         [&](const uint8_t* in, uint8_t* out) {
             // The same as looking the channel up in InkSense(a): the input is negated, taken
             // through the table and negated back.
             for (int k = 0; k < 4; ++k)
                 out[k] = static_cast<uint8_t>(255 - a[255 - in[k]]);
         }},
        {"four channels, three tables leave them alone", 32, kImageTypeFourChannel, Block(3, {a, b, c}),
         [&](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, 4); }},
    };
    unsigned seed = 100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // 70 x 45: several tiles of 64 (32 for four channels), edges included.
        ImageDescriptorRecord* image = NoiseImage(k.depth, k.type, 70, 45, ++seed);
        const Bytes before = ReadPlanePixels(image->planes[0]);
        // The run gets this copy, so that k.block stays as the reference for the comparison after
        // it.
        const Bytes block = k.block;
        const Bytes after = Remap(image, block);
        EXPECT_EQ(block, k.block) << "the caller's block was rewritten";
        const int channels = k.depth / 8;
        // Stops here on a size mismatch, because the loop below indexes both buffers by the size
        // of the first.
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); i += channels) {
            // Room for the widest pixel; for fewer channels the rule fills, and the loop below
            // reads, only the first bytes.
            uint8_t expected[4];
            k.rule(&before[i], expected);
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_EQ(after[i + ch], expected[ch]) << "pixel " << i / channels << ", channel " << ch;
        }
    }
    // Looked at once after the loop: no case, the unknown kinds and the kinds that leave the
    // pixels alone included, may report a status or open a box.
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(boxes_.empty());
}

// Tables given for four-channel pixels are turned to the ink sense in the
// operation's own memory: the same block handed to two runs gives the same
// pixels twice.
TEST_F(RemapOperationTest, AFourChannelBlockHandedToTwoRunsGivesTheSamePixelsTwice)
{
    const Bytes block = Block(4, {RandomTable(21), RandomTable(22), RandomTable(23), RandomTable(24)});
    // The same seed gives both images the same pixels. If a run turned the caller's tables in
    // place, the second run would turn them back, and the two results would differ.
    ImageDescriptorRecord* first = NoiseImage(32, kImageTypeFourChannel, 40, 40, 25);
    ImageDescriptorRecord* second = NoiseImage(32, kImageTypeFourChannel, 40, 40, 25);
    RemapOperation remap;
    remap.SetParameters(block.data());
    ASSERT_EQ(remap.RunOnPlane(&first->planes[0], nullptr), 0);
    remap.SetParameters(block.data());
    ASSERT_EQ(remap.RunOnPlane(&second->planes[0], nullptr), 0);
    EXPECT_EQ(ReadPlanePixels(first->planes[0]), ReadPlanePixels(second->planes[0]));
    EXPECT_EQ(remap.tileSize, 32);

    // The next plane prepared decides the tile size again.
    ImageDescriptorRecord* rgb = NoiseImage(24, kImageTypeRgb, 40, 40, 26);
    // A block of another kind and length, since the colour plane is given a single table.
    const Bytes one = Block(1, {RandomTable(27)});
    remap.SetParameters(one.data());
    ASSERT_EQ(remap.RunOnPlane(&rgb->planes[0], nullptr), 0);
    EXPECT_EQ(remap.tileSize, 64);
}

TEST_F(RemapOperationTest, AppliedTablesAreUndoneByTheUndoVersionTheRunSaved)
{
    ImageDescriptorRecord* image = NoiseImage(24, kImageTypeRgb, 90, 70, 31);
    // Read before the run as the reference for the undo. Negation changes every byte, as no whole
    // number equals 255 minus itself, so the check for a difference can't fail by chance.
    const Bytes before = ReadPlanePixels(image->planes[0]);
    RemapOperation remap;
    const Bytes block = Block(1, {Negation()});
    remap.SetParameters(block.data());
    // The test takes no undo version of its own; the operation is told which image it works on,
    // and the version switched to below has to come from the run.
    remap.destImage = image;
    ASSERT_EQ(remap.RunOnPlane(&image->planes[0], nullptr), 0);
    EXPECT_NE(ReadPlanePixels(image->planes[0]), before);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

TEST_F(RemapOperationTest, WithoutABlockTheDialogIsAskedForAndNothingRuns)
{
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 30, 30, 41);
    const Bytes before = ReadPlanePixels(image->planes[0]);
    RemapOperation remap;
    remap.SetParameters(nullptr);
    // Without parameters the run returns 1, which is neither success nor a reported error: one box
    // appears, Reports() stays empty and the pixels keep their values.
    EXPECT_EQ(remap.RunOnPlane(&image->planes[0], nullptr), 1);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Remap Dialog Goes Here"});
    // Forced past the dialog, there is still nothing to apply.
    remap.SetShowDialog(false);
    EXPECT_EQ(remap.RunOnPlane(&image->planes[0], nullptr), 1);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    // Still the one box of the first run, so the second run stopped without asking.
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(Reports().empty());
}

// ---- Peers ------------------------------------------------------------------------------

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before another program opens it. Binary mode keeps bytes of value 10 from being changed on
    // systems that translate line ends.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path)
{
    // A file that can't be opened reads as an empty vector, which then fails the comparison or
    // size check in the caller.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Kinds 1, 3 and 4 are Pillow's Image.point on the same pixels: one table
// per band (the four-channel tables in the ink sense the engine applies).
TEST_F(RemapOperationTest, OneThreeAndFourTablesMatchPillowsPoint)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const Table a = RandomTable(51), b = RandomTable(52), c = RandomTable(53), d = RandomTable(54);
    // Pillow's point wants a table for each band, so pillowTables repeats a single table for RGB
    // and holds only the first of three for grey. It looks up the stored bytes directly, so the
    // CMYK tables are passed through InkSense beforehand.
    struct Case {
        const char* mode;
        int depth, type;
        Bytes block;
        std::vector<Table> pillowTables;
    };
    const Case cases[] = {
        {"L", 8, kImageTypeGrey, Block(1, {a}), {a}},
        {"L", 8, kImageTypeGrey, Block(3, {b, c, d}), {b}},
        {"RGB", 24, kImageTypeRgb, Block(1, {a}), {a, a, a}},
        {"RGB", 24, kImageTypeRgb, Block(3, {a, b, c}), {a, b, c}},
        {"CMYK", 32, kImageTypeFourChannel, Block(4, {a, b, c, d}), {InkSense(a), InkSense(b), InkSense(c), InkSense(d)}},
    };
    // Takes mode, width, height and three paths. The pixels go in and out as raw bytes without a
    // file header, so they compare directly with what ReadPlanePixels returns.
    const std::string script = R"(
import sys
from PIL import Image
mode, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
im = Image.frombytes(mode, (w, h), open(sys.argv[4], 'rb').read())
lut = list(open(sys.argv[5], 'rb').read())
open(sys.argv[6], 'wb').write(im.point(lut).tobytes())
)";
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.mode << " kind " << k.block[0]);
        // The size is repeated as text in the arguments to the script, and the two must agree for
        // frombytes to accept the data. The counter gives each case its own noise and file names.
        ImageDescriptorRecord* image = NoiseImage(k.depth, k.type, 67, 41, 60 + n);
        const std::string in = folder_.Path("in" + std::to_string(n)), lut = folder_.Path("lut" + std::to_string(n)),
                          out = folder_.Path("out" + std::to_string(n));
        ++n;
        // Written before Remap runs, since Remap overwrites the plane and Pillow has to start from
        // the same pixels.
        WriteFile(in, ReadPlanePixels(image->planes[0]));
        // The tables lie one after another in band order: 256 bytes for grey, 768 for RGB and 1024
        // for CMYK.
        Bytes tables;
        for (const Table& t : k.pillowTables)
            tables.insert(tables.end(), t.begin(), t.end());
        WriteFile(lut, tables);
        ASSERT_TRUE(vl::test::RunPillow(script, {k.mode, "67", "41", in, lut, out}));
        EXPECT_EQ(Remap(image, k.block), ReadFile(out));
    }
}

// The negation table is netpbm's pnminvert, byte for byte.
TEST_F(RemapOperationTest, TheNegationTableIsPnminvert)
{
    if (!vl::test::RunCommand("command -v pnminvert"))
        GTEST_SKIP() << "netpbm's pnminvert is missing";
    ImageDescriptorRecord* image = NoiseImage(24, kImageTypeRgb, 97, 53, 71);
    const Bytes pixels = ReadPlanePixels(image->planes[0]);
    // A binary PPM header with the size of the image above and a largest value of 255, so one byte
    // per channel follows.
    const std::string header = "P6\n97 53\n255\n";
    Bytes ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), pixels.begin(), pixels.end());
    WriteFile(folder_.Path("in.ppm"), ppm);
    ASSERT_TRUE(vl::test::RunCommand("pnminvert " + vl::test::Quote(folder_.Path("in.ppm")) + " > " +
                                     vl::test::Quote(folder_.Path("out.ppm"))));
    const Bytes inverted = ReadFile(folder_.Path("out.ppm"));
    // Equal sizes also guard the step below, which skips as many bytes as the input header had and
    // compares only the pixels.
    ASSERT_EQ(inverted.size(), ppm.size());
    EXPECT_EQ(Remap(image, Block(1, {Negation()})), Bytes(inverted.begin() + static_cast<long>(header.size()), inverted.end()));
}

// ---- Table builders and routines -------------------------------------------------------------

Table Identity()
{
    Table t;
    // Both ends belong to the range, so all 256 entries are set; the array has no values before
    // this call.
    FillIdentityRamp(t.data(), 0, 255);
    return t;
}

TEST(AdjustmentTables, BuildersGiveTheirRampsSegmentsAndClamps)
{
    // Three steps of 85 entries; entry 255 takes the last value.
    Table steps{};
    const uint8_t values[3] = {10, 20, 30};
    BuildStepTable(steps.data(), 3, values);
    EXPECT_EQ(steps[0], 10);
    EXPECT_EQ(steps[84], 10);
    EXPECT_EQ(steps[85], 20);
    EXPECT_EQ(steps[169], 20);
    EXPECT_EQ(steps[170], 30);
    EXPECT_EQ(steps[255], 30);
    // A single step leaves the table as it was, without writing values[0] into it.
    Table unchanged = Identity();
    BuildStepTable(unchanged.data(), 1, values);
    EXPECT_EQ(unchanged, Identity());

    // Contrast -20 maps the whole range into 20 .. 235, rising.
    Table ramp{};
    BuildContrastRamp(ramp.data(), 0, -20);
    EXPECT_EQ(ramp[0], 20);
    EXPECT_EQ(ramp[255], 235);
    EXPECT_TRUE(std::is_sorted(ramp.begin(), ramp.end()));
    // Here 30 .. 225 is stretched over 0 .. 255 and the brightness 10 is added afterwards. Entry
    // 128 becomes (128 - 30) x 255 / 195, about 128, plus 10; entry 225 would reach 265 and is
    // held at 255.
    BuildContrastRamp(ramp.data(), 10, 30);
    EXPECT_EQ(ramp[30], 10);  // clipped to 0, then brightness
    EXPECT_EQ(ramp[225], 255);
    EXPECT_EQ(ramp[128], 138);

    // Brightness and contrast: contrast 1 is the slope 36 (1 + 8) x 16 >> 2;
    // brightness 10 adds 40.
    Table slope = Identity();
    // The slope is 36 / 32 around the fixed point 127: 135 goes to 136. The shift rounds down
    // below the centre too, so 126 goes to 125, and the ends, -16 and 271, are clamped.
    BuildBrightnessContrastTable(slope.data(), 0, 1);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(slope[v], std::clamp((((v - 127) * 36) >> 5) + 127, 0, 255)) << v;
    Table brighter = Identity();
    BuildBrightnessContrastTable(brighter.data(), 10, 0);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(brighter[v], std::min(v + 40, 255)) << v;

    // One entry, halving, tents, inversion and clamped adds.
    Table one{};
    // A range whose first and last entry are the same sets just that entry; its neighbour keeps
    // the 0 it started with.
    FillIdentityRamp(one.data(), 7, 7);
    EXPECT_EQ(one[7], 7);
    EXPECT_EQ(one[6], 0);
    Table line{};
    // The two end entries are set before the call, because the segment is drawn between the values
    // it finds there.
    line[0] = 0;
    line[8] = 80;
    FillLinearSegment(line.data(), 0, 8);
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(line[i], 10 * i);
    Table tent{};
    // The span of 254 puts the peak on a whole entry, 127, with both ends at 0.
    BuildTentTable(tent.data(), 0, 254);
    EXPECT_EQ(tent[0], 0);
    EXPECT_EQ(tent[127], 255);
    EXPECT_EQ(tent[254], 0);
    Table inverted = Identity();
    // The last entry of the range is included: 9 becomes 246, while 10 is left alone.
    InvertTableRange(inverted.data(), 0, 9);
    EXPECT_EQ(inverted[0], 255);
    EXPECT_EQ(inverted[9], 246);
    EXPECT_EQ(inverted[10], 10);
    Table added = Identity();
    // The range reaches past both ends of the table and has to be cut to 0 .. 255, or the call
    // would write outside the array. The sums are clamped as well: 200 + 100 is held at 255.
    AddToTableRange(added.data(), -50, 400, 100);
    EXPECT_EQ(added[0], 100);
    EXPECT_EQ(added[200], 255);
    AddToTableRange(added.data(), 0, 255, -300);
    EXPECT_EQ(added[255], 0);
}

TEST(AdjustmentTables, RoutinesOfThePixelPasses)
{
    // The seed is shared state, so it is kept here and put back after the draws, and other tests
    // see no change.
    const uint16_t saved = GetRandomSeed16();
    SetRandomSeed16(131);
    // The step is seed x 9353 + 4097 in 16 bits: 131 gives 1229340, which leaves 49692, and that
    // read as a signed number is -15844. The result and the new seed are the same 16 bits.
    EXPECT_EQ(NextRandom16(), -15844);
    EXPECT_EQ(GetRandomSeed16(), 49692);
    EXPECT_EQ(NextRandom16(), static_cast<int16_t>(static_cast<uint16_t>(49692u * 9353u + 4097u)));
    SetRandomSeed16(saved);

    uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The count is in pixels, not bytes: three pixels cover all nine bytes, and the middle byte of
    // each stays in place.
    SwapRedBlue(pixels, 3);
    const uint8_t swapped[] = {3, 2, 1, 6, 5, 4, 9, 8, 7};
    EXPECT_TRUE(std::equal(std::begin(pixels), std::end(pixels), std::begin(swapped)));
}

} // namespace
