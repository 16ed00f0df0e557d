// The fill, colour replace and brown tone over real images: the pixels they
// leave, their tile sizes, their refusals, and the selection mask they write
// through.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "operations/adjustments/ColorFillOperation.h"
#include "operations/adjustments/ColorReplaceOperation.h"
#include "operations/tests/OperationRunTestSupport.h"
#include "platform/testsupport/ProgramResources.h"
#include "prefs/PreferencesBlock.h"

namespace {

using operation_test::OperationRunTest;

// Remembers the tiles a fill or replace walks.
template <class Base>
class TileLog : public Base {
public:
    // Notes the tile's width and height, then lets the real operation do its work, so a logged run
    // leaves the same pixels as a plain one.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override
    {
        sides.push_back({tile.right - tile.left, tile.bottom - tile.top});
        return Base::ApplyToTile(destination, tile, source);
    }
    // Grows over successive runs. A test that checks a tile size clears it first and reads the
    // first entry, from a picture larger than one tile, since tiles at the far edges may be cut
    // short.
    std::vector<std::array<int, 2>> sides;
};

class ColorFillOperationsTest : public OperationRunTest {
protected:
    // An image whose pixels are the given bytes (its width given, one row
    // or more), every pixel selected.
    ImageDescriptorRecord* Picture(int depth, int type, int width, const std::vector<uint8_t>& bytes)
    {
        const int pixelBytes = depth / 8;
        // Derived from the byte count: 12 bytes at depth 24 and width 4 are 4 pixels, so 1 row.
        // The bytes must fill whole rows, as the division drops a remainder.
        const int height = static_cast<int>(bytes.size()) / pixelBytes / width;
        // The noise only serves to get an image with its planes; the given bytes replace it on the
        // next line.
        ImageDescriptorRecord* image = NoiseImage(depth, type, width, height, 1);
        WritePlanePixels(image->planes[0], bytes);
        SetMask(image, std::vector<uint8_t>(static_cast<size_t>(width) * height, 255));
        return image;
    }
    // The mask holds one byte a pixel, row by row, and must cover the whole plane: 255 is fully
    // selected, 0 not at all, and values between let a part of the change through.
    static void SetMask(ImageDescriptorRecord* image, const std::vector<uint8_t>& mask)
    {
        const ImagePlaneDescriptor& plane = image->planes[0];
        // The write below names no image and goes to the selected one, so the mask plane has to be
        // selected first.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
    }
    // The colours are set apart from any parameter block and outlast the operation object, so a
    // test sets them before the run that depends on them.
    static void Colours(std::array<uint8_t, 4> foreground, std::array<uint8_t, 4> background)
    {
        SetForegroundColor(foreground.data());
        SetBackgroundColor(background.data());
    }
    static std::vector<uint8_t> Pixels(const ImageDescriptorRecord* image) { return ReadPlanePixels(image->planes[0]); }
};

TEST_F(ColorFillOperationsTest, ReplaceTakesPixelsWithinTheToleranceOfEveryChannel)
{
    struct Case {
        const char* name;
        int16_t tolerance;
        std::array<uint8_t, 4> foreground;
        std::vector<uint8_t> before;
        std::vector<bool> replaced;
    };
    // A channel matches from foreground minus tolerance to foreground plus tolerance, both ends
    // included: with 100 and 32, 68 and 132 match while 67 and 133 don't. For 250 the upper end
    // would be 282, beyond a byte; 255 still has to match, so the sum must not wrap.
    const Case cases[] = {
        {"tolerance 0: exactly the colour", 0, {10, 20, 30, 0}, {10, 20, 30, 10, 20, 31, 11, 20, 30, 9, 20, 30},
         {true, false, false, false}},
        {"tolerance 255: every pixel", 255, {10, 20, 30, 0}, {0, 0, 0, 255, 255, 255, 10, 20, 30, 200, 3, 90},
         {true, true, true, true}},
        {"250 with 32 gives 218 to 255", 32, {250, 100, 100, 0}, {217, 100, 100, 218, 100, 100, 255, 100, 100,
                                                                   250, 68, 132},
         {false, true, true, true}},
        {"one channel out is enough to stay", 32, {250, 100, 100, 0}, {250, 67, 100, 250, 100, 133, 250, 100, 100,
                                                                        240, 90, 110},
         {false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Colours(c.foreground, {1, 2, 3, 0});
        ImageDescriptorRecord* image = Picture(24, kImageTypeRgb, 4, c.before);
        ColorReplaceOperation replace;
        replace.SetParameters(&c.tolerance);
        ASSERT_EQ(replace.RunOnPlane(&image->planes[0], nullptr), 0);
        const std::vector<uint8_t> after = Pixels(image);
        for (size_t i = 0; i < c.replaced.size(); ++i) {
            const std::vector<uint8_t> pixel(after.begin() + 3 * i, after.begin() + 3 * i + 3);
            const std::vector<uint8_t> old(c.before.begin() + 3 * i, c.before.begin() + 3 * i + 3);
            // A replaced pixel takes the background colour whole; one that stays keeps its exact
            // old bytes.
            EXPECT_EQ(pixel, (c.replaced[i] ? std::vector<uint8_t>{1, 2, 3} : old)) << "pixel " << i;
        }
    }
}

TEST_F(ColorFillOperationsTest, ReplaceOfFourChannelsTestsTheFourthByteAndUsesTilesOf33)
{
    // CMYK pixels go by the CMYK colours, not by the RGB ones.
    Colours({200, 0, 0, 0}, {1, 2, 3, 0});
    const uint8_t foregroundCmyk[4] = {100, 100, 100, 40}, backgroundCmyk[4] = {5, 6, 7, 8};
    SetForegroundCmyk(foregroundCmyk);
    SetBackgroundCmyk(backgroundCmyk);
    // The two pixels differ only in the fourth byte. With tolerance 10 around 40 the range is 30
    // to 50, so 80 alone keeps the second pixel.
    ImageDescriptorRecord* image = Picture(32, kImageTypeFourChannel, 2, {100, 100, 100, 40, 100, 100, 100, 80});
    TileLog<ColorReplaceOperation> replace;
    const int16_t tolerance = 10;
    replace.SetParameters(&tolerance);
    ASSERT_EQ(replace.RunOnPlane(&image->planes[0], nullptr), 0);
    EXPECT_EQ(Pixels(image), (std::vector<uint8_t>{5, 6, 7, 8, 100, 100, 100, 80}));

    // Both sides exceed 33, so the first tile walked is a full one.
    ImageDescriptorRecord* big = NoiseImage(32, kImageTypeFourChannel, 70, 40, 3);
    // Every finished run asks for its options again: the block goes again.
    replace.SetParameters(&tolerance);
    replace.sides.clear();
    ASSERT_EQ(replace.RunOnPlane(&big->planes[0], nullptr), 0);
    ASSERT_FALSE(replace.sides.empty());
    EXPECT_EQ(replace.sides.front(), (std::array<int, 2>{33, 33}));
    ImageDescriptorRecord* rgb = NoiseImage(24, kImageTypeRgb, 70, 70, 3);
    replace.SetParameters(&tolerance);
    replace.sides.clear();
    ASSERT_EQ(replace.RunOnPlane(&rgb->planes[0], nullptr), 0);
    // Three-channel pictures are walked in tiles twice as wide and high as the four-channel ones.
    EXPECT_EQ(replace.sides.front(), (std::array<int, 2>{66, 66}));
}

TEST_F(ColorFillOperationsTest, ReplaceRefusesToleranceOutsideTheByteAndAsksWithoutABlock)
{
    Colours({10, 20, 30, 0}, {1, 2, 3, 0});
    // Both pixels equal the foreground, so a run that went ahead in spite of a bad tolerance would
    // be sure to change them.
    ImageDescriptorRecord* image = Picture(24, kImageTypeRgb, 2, {10, 20, 30, 10, 20, 30});
    const std::vector<uint8_t> before = Pixels(image);
    for (int16_t tolerance : {int16_t{-1}, int16_t{256}}) {
        ColorReplaceOperation replace;
        replace.SetParameters(&tolerance);
        EXPECT_EQ(replace.RunOnPlane(&image->planes[0], nullptr), 1) << tolerance;
        EXPECT_EQ(Pixels(image), before);
    }
    ColorReplaceOperation replace;
    // With no block the operation shows its placeholder and returns 1. The list below holds
    // exactly one box, so the two refused tolerances showed none.
    replace.SetParameters(nullptr);
    EXPECT_EQ(replace.RunOnPlane(&image->planes[0], nullptr), 1);
    EXPECT_EQ(Pixels(image), before);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Color Replace Dialog Goes Here"});
}

TEST_F(ColorFillOperationsTest, ReplaceWritesThroughTheMaskSoPartlySelectedPixelsMovePartWay)
{
    Colours({200, 200, 200, 0}, {0, 0, 0, 0});
    ImageDescriptorRecord* image = Picture(24, kImageTypeRgb, 3, {200, 200, 200, 200, 200, 200, 200, 200, 200});
    // All three pixels match the foreground, so only the mask tells them apart. At 128 of 255
    // about half of the way from 200 to 0 is covered, close to 100; the bounds 80 and 120 leave
    // room for rounding.
    SetMask(image, {255, 128, 0});
    ColorReplaceOperation replace;
    const int16_t tolerance = 0;
    replace.SetParameters(&tolerance);
    ASSERT_EQ(replace.RunOnPlane(&image->planes[0], nullptr), 0);
    const std::vector<uint8_t> after = Pixels(image);
    EXPECT_EQ(after[0], 0);
    EXPECT_GT(after[3], 80);
    EXPECT_LT(after[3], 120);
    EXPECT_EQ(after[6], 200);
}

TEST_F(ColorFillOperationsTest, BrownToneOfRgbAndFourChannelsAndNothingElse)
{
    // Worked by hand: 30, 60 and 90 have the mean 60, and the result is 60, its half 30 and its
    // quarter 15. White gives 255, 127 and 63, the halves cut down, and black stays black.
    ImageDescriptorRecord* rgb = Picture(24, kImageTypeRgb, 3, {255, 255, 255, 30, 60, 90, 0, 0, 0});
    BrownToneOperation brown;
    ASSERT_EQ(brown.RunOnPlane(&rgb->planes[0], nullptr), 0);
    EXPECT_EQ(Pixels(rgb), (std::vector<uint8_t>{255, 127, 63, 60, 30, 15, 0, 0, 0}));

    // Four channels go through RGB and back: white (no ink) gives the same
    // brown as ink.
    ImageDescriptorRecord* four = Picture(32, kImageTypeFourChannel, 1, {0, 0, 0, 0});
    ASSERT_EQ(brown.RunOnPlane(&four->planes[0], nullptr), 0);
    // These are the RGB results for white taken from 255: 255 - 255 = 0, 255 - 127 = 128, 255 - 63
    // = 192, with no fourth ink.
    EXPECT_EQ(Pixels(four), (std::vector<uint8_t>{0, 128, 192, 0}));

    for (int type : {kImageTypeGrey, kImageTypeIndexed}) {
        ImageDescriptorRecord* image = Picture(8, type, 3, {255, 40, 7});
        // Set in the cases that go on to ask about undo, for the refused pictures here and for the
        // applied one below.
        brown.destImage = image;
        EXPECT_EQ(brown.RunOnPlane(&image->planes[0], nullptr), 1) << type;
        EXPECT_EQ(Pixels(image), (std::vector<uint8_t>{255, 40, 7})) << type;
        // A refused run leaves nothing to undo.
        EXPECT_FALSE(CanUndo(image)) << type;
    }
    // An applied one is undone back to the old pixels.
    ImageDescriptorRecord* undone = Picture(24, kImageTypeRgb, 1, {30, 60, 90});
    brown.destImage = undone;
    ASSERT_EQ(brown.RunOnPlane(&undone->planes[0], nullptr), 0);
    EXPECT_EQ(Pixels(undone), (std::vector<uint8_t>{60, 30, 15}));
    // Checked before the switch, so a missing undo version fails here and not as a puzzling pixel
    // difference later.
    ASSERT_TRUE(CanUndo(undone));
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(undone, &area, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(undone), (std::vector<uint8_t>{30, 60, 90}));
    // Neither the applied runs nor the refused ones showed a box; the operation takes no parameter
    // block and so never asks for one.
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ColorFillOperationsTest, FillWritesTheValueOfItsWidthThroughTheMask)
{
    struct Case {
        const char* name;
        int depth, type;
        int16_t channels;
        std::vector<uint8_t> expected; // two pixels: selected, then half selected
        int tile;
    };
    // The tile side follows the count in the block, not the picture's depth: the RGB picture is
    // walked in tiles of 64 with a count of 3 and of 32 with a count of 4.
    const Case cases[] = {
        {"grey", 8, kImageTypeGrey, 1, {9}, 64},
        {"rgb", 24, kImageTypeRgb, 3, {9, 8, 7}, 64},
        {"four channels", 32, kImageTypeFourChannel, 4, {9, 8, 7, 6}, 32},
        // A count wider than the image's pixel is held to it: no byte of the
        // next pixel is written.
        {"four bytes on rgb", 24, kImageTypeRgb, 4, {9, 8, 7}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int bytes = c.depth / 8;
        ImageDescriptorRecord* image = Picture(c.depth, c.type, 3, std::vector<uint8_t>(3 * bytes, 200));
        // One pixel for each kind of selection: the first must become the fill value exactly, the
        // second must land strictly between the fill value and 200, and the third must stay at
        // 200.
        SetMask(image, {255, 128, 0});
        TileLog<ColorFillOperation> fill;
        // The block has room for four values whatever the count says; a grey fill uses the 9 and
        // leaves the rest unread.
        const ColorFillParameters parameters{c.channels, {9, 8, 7, 6}};
        fill.SetParameters(&parameters);
        ASSERT_EQ(fill.RunOnPlane(&image->planes[0], nullptr), 0);
        const std::vector<uint8_t> after = Pixels(image);
        EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + bytes), c.expected);
        for (int k = 0; k < bytes; ++k) {
            EXPECT_GT(after[bytes + k], c.expected[k]);
            EXPECT_LT(after[bytes + k], 200);
            EXPECT_EQ(after[2 * bytes + k], 200);
        }
        ImageDescriptorRecord* big = NoiseImage(c.depth, c.type, 70, 70, 2);
        fill.SetParameters(&parameters);
        // The small picture's run has already logged its own tile, which would otherwise be the
        // first entry.
        fill.sides.clear();
        ASSERT_EQ(fill.RunOnPlane(&big->planes[0], nullptr), 0);
        EXPECT_EQ(fill.sides.front(), (std::array<int, 2>{c.tile, c.tile}));
    }
}

TEST_F(ColorFillOperationsTest, AFillRestrictedToOneChannelLeavesTheOthers)
{
    ImageDescriptorRecord* image = Picture(24, kImageTypeRgb, 2, {10, 20, 30, 40, 50, 60});
    ColorFillOperation fill;
    // The bit picks the second channel, so 20 and 50 become 99 while their neighbours stay. The
    // value comes from the first place in the block, not from the place of the channel.
    fill.RestrictToChannel(0x02);
    const ColorFillParameters parameters{1, {99, 0, 0, 0}};
    fill.SetParameters(&parameters);
    ASSERT_EQ(fill.RunOnPlane(&image->planes[0], nullptr), 0);
    EXPECT_EQ(Pixels(image), (std::vector<uint8_t>{10, 99, 30, 40, 99, 60}));
    // The finished run used up its block, so running again without a new SetParameters shows the
    // placeholder and returns 1.
    EXPECT_EQ(fill.RunOnPlane(&image->planes[0], nullptr), 1);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Color Fill Dialog Goes Here"});
}

// The progress window names what each of the three is doing: their texts are
// in the program's resources (a missing one left the window's general text).
TEST(ColorFillOperationTexts, EachProgressTextIsInTheProgramResources)
{
    HMODULE resources = vl::test::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    ColorFillOperation fill;
    ColorReplaceOperation replace;
    BrownToneOperation brown;
    // The text number is there as soon as an operation is constructed, so no picture and no run
    // are needed to check it.
    const ImageOperation* operations[] = {&fill, &replace, &brown};
    std::vector<std::string> texts;
    for (const ImageOperation* operation : operations) {
        SCOPED_TRACE(operation->progressTextId);
        char text[128] = {};
        // LoadString returns the number of characters copied, 0 when the text is missing. The
        // buffer starts as zeros, so a missing text adds an empty string and keeps the others in
        // their places. A failed EXPECT also lets the test go on to free the library.
        EXPECT_GT(LoadString(resources, static_cast<UINT>(operation->progressTextId), text, sizeof text), 0);
        texts.emplace_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Filling the selection...", "Replacing the colour...", "Toning in brown..."}));
    FreeLibrary(resources);
}

} // namespace
