// Selections made from the picture's colours: the magic wand grown from seed
// pixels, and the selection grown, trimmed or widened by the colours it
// holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/TempFolder.h"
#include "services/Status.h"
#include "tools/MagicWand.h"
#include "tools/SelectionByColour.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionToolShape.h"
#include "tools/SelectionWorkMask.h"
#include "tools/ToolTypeOptions.h"

namespace {

constexpr uint16_t kRgbView = 0x87;

struct Rgb {
    uint8_t r, g, b;
};

class SelectionColourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill"), 64);
        ASSERT_TRUE(memory_->Started());
        Wand(0, 0, 0, 0);
    }
    void TearDown() override
    {
        ResetToolTypeOptions();
        FreeSelectionPointList();
        ClearSelectionBuildOptions();
        for (ImageDescriptorRecord* image : images_) {
            if (HasSelectionOutline(image))
                DeactivateSelectionOutline(image);
            FreeSelectionOutline(image);
            FreeImagePixels(&image->planes[0], 0, image->serial);
            FreeImageDescriptor(image);
        }
        memory_.reset();
    }

    // An RGB picture painted by `colour`, nothing selected.
    ImageDescriptorRecord* Picture(int width, int height, const std::function<Rgb(int, int)>& colour)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, width, height, 0);
        EXPECT_NE(image, nullptr);
        images_.push_back(image);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb c = colour(x, y);
                bytes.insert(bytes.end(), {c.r, c.g, c.b});
            }
        WritePlanePixels(image->planes[0], bytes);
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectNoneCommand), 0);
        return image;
    }
    // A four-channel picture two rows high, each column's four bytes given,
    // nothing selected.
    ImageDescriptorRecord* FourChannelColumns(int width, const std::function<std::vector<uint8_t>(int)>& pixel)
    {
        ImageDescriptorRecord* image = MakeFilledImage(32, kImageTypeFourChannel, width, 2, 0);
        EXPECT_NE(image, nullptr);
        images_.push_back(image);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x) {
                const std::vector<uint8_t> column = pixel(x);
                bytes.insert(bytes.end(), column.begin(), column.end());
            }
        WritePlanePixels(image->planes[0], bytes);
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectNoneCommand), 0);
        return image;
    }
    // A picture from rows of letters, one colour per letter.
    ImageDescriptorRecord* Drawing(const std::vector<std::string>& rows)
    {
        return Picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                       [&rows](int x, int y) { return Letter(rows[y][x]); });
    }
    static Rgb Letter(char c)
    {
        switch (c) {
        case 'r': return Rgb{200, 30, 30};
        case 'R': return Rgb{207, 31, 25}; // red within its three low bits
        case 'b': return Rgb{20, 40, 190};
        case 'g': return Rgb{30, 170, 40};
        case 'm': return Rgb{200, 40, 190}; // red's red and blue's blue
        case 'k': return Rgb{20, 30, 30};   // blue's red, red's green and blue
        case 'o': return Rgb{208, 30, 30};  // red with a different top five bits
        default: return Rgb{120, 120, 120};
        }
    }
    static std::vector<uint8_t> Mask(const ImageDescriptorRecord* image)
    {
        const ImagePlaneDescriptor& plane = image->planes[0];
        std::vector<uint8_t> mask(static_cast<size_t>(plane.width) * plane.height);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
        return mask;
    }
    // The mask as rows of '#' (255), '.' (0) and '+' (anything between).
    static std::vector<std::string> Drawn(const ImageDescriptorRecord* image)
    {
        const std::vector<uint8_t> mask = Mask(image);
        const int w = image->planes[0].width;
        std::vector<std::string> rows;
        for (size_t i = 0; i < mask.size(); ++i) {
            if (i % w == 0)
                rows.emplace_back();
            rows.back() += mask[i] == 255 ? '#' : mask[i] == 0 ? '.' : '+';
        }
        return rows;
    }
    static void Select(ImageDescriptorRecord* image, const std::vector<std::string>& rows)
    {
        const ImagePlaneDescriptor& plane = image->planes[0];
        std::vector<uint8_t> mask;
        for (const std::string& row : rows)
            for (char c : row)
                mask.push_back(c == '#' ? 255 : 0);
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
        // The image has a selection: an active outline block.
        ASSERT_NE(AllocateSelectionOutline(image), nullptr);
        ActivateSelectionOutline(image);
        ASSERT_EQ(ApplySelectionMaskCommand(image, 0, kRecomputeSelectionBoundsCommand), 0);
    }
    static void Points(std::initializer_list<ShortPoint> points)
    {
        ASSERT_NE(LockSelectionPointList(), nullptr);
        ClearSelectionPointList();
        for (const ShortPoint& p : points)
            ASSERT_EQ(AppendSelectionPoint(p), 0);
        UnlockSelectionPointList();
    }
    static void Wand(int16_t tolerance, int16_t feather, int16_t smooth, int16_t similar)
    {
        ToolTypeOptionRecord r;
        GetToolTypeOptions(&r, kToolTypeWand);
        for (int i = 0; i < 6; ++i)
            r.words[i] = tolerance;
        r.words[6] = feather;
        r.words[7] = smooth;
        r.words[8] = similar;
        SetToolTypeOptions(&r, kToolTypeWand);
    }
    static int16_t Click(ImageDescriptorRecord* image, int mode, std::initializer_list<ShortPoint> seeds,
                         uint16_t view = kRgbView)
    {
        Points(seeds);
        return ApplySelectionToolShape(image, view, mode, kToolTypeWand, 0);
    }
    // Runs a shell command with the picture as a PPM file in $INPUT and
    // answers its standard output; empty when the tool is missing.
    std::string Peer(const ImageDescriptorRecord* image, const std::string& command)
    {
        const std::string input = folder_.Path("peer.ppm");
        const std::vector<uint8_t> rgb = ReadPlanePixels(image->planes[0]);
        std::ofstream file(input, std::ios::binary);
        file << "P6\n" << image->width << " " << image->height << "\n255\n";
        file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        file.close();
        std::string output;
        FILE* pipe = popen(("INPUT='" + input + "'; " + command + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr)
            return output;
        char chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, n);
        pclose(pipe);
        return output;
    }

    vl::test::TempFolder folder_{"vlcolour."};
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
};

// ---- The magic wand -----------------------------------------------------------------

TEST_F(SelectionColourTest, AWandWithoutToleranceSelectsTheFourConnectedAreaAsImageMagicksFloodFill)
{
    // Blocks of three colours from a fixed pseudo-random sequence, with
    // areas that touch only at corners.
    uint32_t state = 12345;
    std::vector<Rgb> blocks(20 * 15);
    for (Rgb& c : blocks) {
        state = state * 1103515245u + 12345u;
        c = Letter("rbg"[(state >> 16) % 3]);
    }
    ImageDescriptorRecord* image =
        Picture(60, 45, [&blocks](int x, int y) { return blocks[static_cast<size_t>(y / 3) * 20 + x / 3]; });
    for (ShortPoint seed : {ShortPoint(0, 0), ShortPoint(31, 22), ShortPoint(59, 44), ShortPoint(13, 40)}) {
        ASSERT_EQ(Click(image, kSelectionModeNew, {seed}), 0);
        const std::vector<uint8_t> ours = Mask(image);
        const std::string theirs =
            Peer(image, "convert \"$INPUT\" -fuzz 0 -fill '#FFFFFF' -draw \"color " + std::to_string(seed.x) + "," +
                            std::to_string(seed.y) + " floodfill\" -depth 8 rgb:-");
        if (theirs.empty())
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        ASSERT_EQ(theirs.size(), ours.size() * 3);
        size_t selected = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const bool white = static_cast<uint8_t>(theirs[3 * i]) == 255 &&
                               static_cast<uint8_t>(theirs[3 * i + 1]) == 255 &&
                               static_cast<uint8_t>(theirs[3 * i + 2]) == 255;
            ASSERT_EQ(ours[i], white ? 255 : 0) << "pixel " << i % 60 << "," << i / 60 << " seed " << seed.x;
            selected += white;
        }
        EXPECT_GT(selected, 8u);
    }

    // Both fill four-connected: a pixel touching the area only at a corner
    // stays out.
    ImageDescriptorRecord* corners = Drawing({"r..",
                                              ".r.",
                                              "..."});
    ASSERT_EQ(Click(corners, kSelectionModeNew, {ShortPoint(0, 0)}), 0);
    EXPECT_EQ(Drawn(corners), (std::vector<std::string>{"#..", "...", "..."}));
    const std::string theirs = Peer(corners, "convert \"$INPUT\" -fuzz 0 -fill '#FFFFFF' -draw \"color 0,0 floodfill\" "
                                             "-depth 8 rgb:-");
    if (!theirs.empty()) {
        EXPECT_NE(static_cast<uint8_t>(theirs[3 * 4 + 1]), 255); // the middle pixel
    }
}

TEST_F(SelectionColourTest, TwoSeedsAcceptEachChannelsValuesButGrowFromTheLastSeed)
{
    // Red's and blue's channels mix to magenta and near-black, which are
    // taken where they join the last seed's area; the first seed's own area
    // lies apart and stays out; green is no mix of the two.
    ImageDescriptorRecord* image = Drawing({"rr.bbmm",
                                            "rr.bkkg",
                                            "...bbgg"});
    ASSERT_EQ(Click(image, kSelectionModeNew, {ShortPoint(0, 0), ShortPoint(3, 0)}), 0);
    EXPECT_EQ(Drawn(image), (std::vector<std::string>{"...####", "...###.", "...##.."}));
    const ShortRect& r = image->planes[0].selection;
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{3, 0, 7, 3}));
}

TEST_F(SelectionColourTest, WandModesMeetTheSelectionThere)
{
    // Red fills the left half; the old selection is columns 2 to 5 of
    // rows 1 to 3 on a picture whose red area is columns 0 to 3.
    const std::vector<std::string> picture = {"rrrr..",
                                              "rrrr..",
                                              "rrrr..",
                                              "rrrr..",
                                              "......"};
    const std::vector<std::string> old = {"......",
                                          "..####",
                                          "..####",
                                          "..####",
                                          "......"};
    struct Case {
        int mode;
        ShortPoint seed;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {kSelectionModeNew, ShortPoint(0, 0), {"####..", "####..", "####..", "####..", "......"}},
        {kSelectionModeAdd, ShortPoint(0, 0), {"####..", "######", "######", "######", "......"}},
        // Subtract spreads only through selected red and stays in the
        // selection rectangle.
        {kSelectionModeSubtract, ShortPoint(2, 2), {"......", "....##", "....##", "....##", "......"}},
        {kSelectionModeIntersect, ShortPoint(2, 2), {"......", "..##..", "..##..", "..##..", "......"}},
        // A seed outside the selection rectangle fills nothing.
        {kSelectionModeSubtract, ShortPoint(0, 0), old},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Drawing(picture);
        Select(image, old);
        ASSERT_EQ(Click(image, c.mode, {c.seed}), 0) << c.mode;
        EXPECT_EQ(Drawn(image), c.expected) << c.mode << " at " << c.seed.x;
    }

    // Intersect on an image without a selection acts as new.
    ImageDescriptorRecord* image = Drawing(picture);
    ASSERT_EQ(Click(image, kSelectionModeIntersect, {ShortPoint(1, 1)}), 0);
    EXPECT_EQ(Drawn(image), cases[0].expected);
}

TEST_F(SelectionColourTest, SmoothingClearsALonePixelAndFeatherSoftensTheEdge)
{
    ImageDescriptorRecord* image = Drawing({".....",
                                            ".....",
                                            "..r..",
                                            ".....",
                                            "....."});
    Wand(0, 0, 1, 0);
    ASSERT_EQ(Click(image, kSelectionModeNew, {ShortPoint(2, 2)}), 0);
    EXPECT_EQ(Drawn(image), (std::vector<std::string>(5, ".....")));
    // The picture's edge is no edge of the region: only where the region
    // meets unselected pixels is it softened.
    ASSERT_EQ(Click(image, kSelectionModeNew, {ShortPoint(0, 0)}), 0);
    EXPECT_EQ(Drawn(image), (std::vector<std::string>{"#####", "##+##", "#+.+#", "##+##", "#####"}));
    Wand(0, 0, 0, 0);
    ASSERT_EQ(Click(image, kSelectionModeNew, {ShortPoint(2, 2)}), 0);
    EXPECT_EQ(Drawn(image)[2], "..#..");

    // A feathered square: its inside whole, soft values outside it.
    ImageDescriptorRecord* square = Picture(40, 40, [](int x, int y) {
        return x >= 10 && x < 30 && y >= 10 && y < 30 ? Letter('r') : Letter('.');
    });
    Wand(0, 40, 0, 0);
    ToolTypeOptionRecord scaled;
    GetScaledToolTypeOptions(square, &scaled, kToolTypeWand);
    ASSERT_GE(scaled.words[6], 2);
    ASSERT_LE(scaled.words[6], 8);
    ASSERT_EQ(Click(square, kSelectionModeNew, {ShortPoint(20, 20)}), 0);
    const std::vector<uint8_t> mask = Mask(square);
    EXPECT_EQ(mask[20 * 40 + 20], 255);
    EXPECT_GT(mask[20 * 40 + 9], 0);
    EXPECT_LT(mask[20 * 40 + 9], 255);
    EXPECT_EQ(mask[0], 0);
}

TEST_F(SelectionColourTest, FourChannelPixelsAreJudgedByTheirRedGreenAndBlue)
{
    // Two four-channel colours with the same red, green and blue: one of
    // cyan, magenta and yellow, one of black alone; a third with another
    // red.
    ImageDescriptorRecord* image = FourChannelColumns(6, [](int x) {
        return x < 2 ? std::vector<uint8_t>{50, 50, 50, 0}
                     : (x < 4 ? std::vector<uint8_t>{0, 0, 0, 50} : std::vector<uint8_t>{90, 0, 0, 0});
    });
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(Click(image, kSelectionModeNew, {ShortPoint(0, 0)}, 0x8F), 0);
    EXPECT_EQ(Drawn(image), (std::vector<std::string>{"####..", "####.."}));
}

// A four-channel picture shown as its black channel: the wand and the
// colour commands judge the black ink, as they judge cyan when it is shown.
TEST_F(SelectionColourTest, TheBlackChannelShownIsJudgedByItsInk)
{
    // Cyan 40 everywhere; black 0, 200, 0 in pairs of columns.
    ImageDescriptorRecord* image = FourChannelColumns(
        6, [](int x) { return std::vector<uint8_t>{40, 0, 0, static_cast<uint8_t>(x / 2 == 1 ? 200 : 0)}; });
    ASSERT_NE(image, nullptr);
    struct Case {
        const char* name;
        uint16_t view;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"cyan", 0x81, {"######", "######"}},
        {"black", 0x88, {"##....", "##...."}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Click(image, kSelectionModeNew, {ShortPoint(0, 0)}, c.view), 0) << c.name;
        EXPECT_EQ(Drawn(image), c.expected) << c.name;
    }
    // Select Similar from the first column takes the black of both outer
    // pairs, and only theirs.
    Select(image, {"#.....", "#....."});
    ASSERT_EQ(SelectByOutlineColors(image, 0x88, kSelectSimilarCommand), 0);
    EXPECT_EQ(Drawn(image), (std::vector<std::string>{"##..##", "##..##"}));
}

TEST_F(SelectionColourTest, AWandThatCannotGetItsTablesAnswersOutOfMemory)
{
    ImageDescriptorRecord* image = Drawing({"rr..", "rr.."});
    FailNextMagicWandTablesForTesting();
    EXPECT_EQ(Click(image, kSelectionModeNew, {ShortPoint(0, 0)}), kStatusOutOfMemory);
    EXPECT_FALSE(IsSelectionWorkSetUp());
    // The next click works again.
    ASSERT_EQ(Click(image, kSelectionModeNew, {ShortPoint(0, 0)}), 0);
    EXPECT_EQ(Drawn(image), (std::vector<std::string>{"##..", "##.."}));
}

TEST_F(SelectionColourTest, SelectSimilarWidensANewWandRegionToItsColoursEverywhere)
{
    ImageDescriptorRecord* image = Drawing({"rr..R",
                                            "rr...",
                                            "...oR"});
    Wand(0, 0, 0, 1);
    ASSERT_EQ(Click(image, kSelectionModeNew, {ShortPoint(0, 0)}), 0);
    EXPECT_EQ(Drawn(image), (std::vector<std::string>{"##..#", "##...", "....#"}));
}

// ---- Selection by colour --------------------------------------------------------------

TEST_F(SelectionColourTest, ColourCommandsGrowTrimAndWidenTheSelection)
{
    struct Case {
        const char* name;
        int16_t command;
        std::vector<std::string> picture, selection, expected;
    };
    const std::vector<Case> cases = {
        // Grow: the connected flat area of the selection's colour, not the
        // red apart from it; the near-red counts as red.
        {"grow", kSelectGrowCommand,
         {"rrRrr.r",
          "rrrrr.r",
          "rr.rr.r",
          "......."},
         {".......",
          ".##....",
          ".......",
          "......."},
         {"#####..",
          "#####..",
          "##.##..",
          "......."}},
        // Trim: the background touching the rectangle's border goes, the
        // disc of another colour stays.
        {"trim", kSelectTrimCommand,
         {"bbbbbbb",
          "bbbbbbb",
          "bbbrbbb",
          "bbrrrbb",
          "bbbrbbb",
          "bbbbbbb",
          "bbbbbbb"},
         {".......",
          ".#####.",
          ".#####.",
          ".#####.",
          ".#####.",
          ".#####.",
          "......."},
         {".......",
          ".......",
          "...#...",
          "..###..",
          "...#...",
          ".......",
          "......."}},
        // Similar: every pixel of the selection's colours anywhere; a red
        // differing in its top five bits is another colour.
        {"similar", kSelectSimilarCommand,
         {"r..b..R",
          "...o...",
          "g.r..rr"},
         {"#......",
          ".......",
          "......."},
         {"#.....#",
          ".......",
          "..#..##"}},
        // A selection under three pixels across is all edge: trimming a
        // two-wide strip of one colour removes all of it.
        {"thin", kSelectTrimCommand,
         {"rrrr",
          "rrrr",
          "rrrr"},
         {".##.",
          ".##.",
          ".##."},
         {"....",
          "....",
          "...."}},
        // Interior pixels of a colour not on the edge stay when trimming.
        {"ring", kSelectTrimCommand,
         {"bbbbb",
          "bgggb",
          "bgggb",
          "bgggb",
          "bbbbb"},
         {"#####",
          "#####",
          "#####",
          "#####",
          "#####"},
         {".....",
          ".###.",
          ".###.",
          ".###.",
          "....."}},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Drawing(c.picture);
        Select(image, c.selection);
        ASSERT_EQ(SelectByOutlineColors(image, kRgbView, c.command), 0) << c.name;
        EXPECT_EQ(Drawn(image), c.expected) << c.name;
        EXPECT_FALSE(IsSelectionWorkSetUp());
    }
}

// An indexed picture's colours are its entries' colours, not their numbers:
// entry 1 (red) sits beside entry 0 (grey) in the palette but is another
// colour, while entry 16 repeats entry 0's grey and entry 9 differs from it
// only in its low bits.
TEST_F(SelectionColourTest, ColourCommandsOnAnIndexedPictureWeighTheEntriesColours)
{
    struct Case {
        const char* name;
        int16_t command;
        std::vector<std::string> selection, expected;
    };
    // '0', '1', '9' and 'G' (16) are the pixels' entries.
    const std::vector<std::string> picture = {"0000000",
                                              "0111110",
                                              "0190G10",
                                              "0111110",
                                              "00000G0"};
    const std::vector<Case> cases = {
        {"similar", kSelectSimilarCommand,
         {"#......", ".......", ".......", ".......", "......."},
         {"#######", "#.....#", "#.###.#", "#.....#", "#######"}},
        {"grow", kSelectGrowCommand,
         {".......", ".......", ".......", ".......", "##....."},
         {"#######", "#.....#", "#.....#", "#.....#", "#######"}},
        {"trim", kSelectTrimCommand,
         {"#######", "#######", "#######", "#######", "#######"},
         {".......", ".#####.", ".#####.", ".#####.", "......."}},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = MakeFilledImage(8, kImageTypeIndexed, 7, 5, 0);
        ASSERT_NE(image, nullptr);
        images_.push_back(image);
        image->palette.count = 256;
        for (int i = 0; i < 256; ++i) {
            const uint8_t far[3] = {static_cast<uint8_t>(i), 0, 200};
            std::memcpy(image->palette.entries[i], far, 3);
        }
        const uint8_t grey[3] = {128, 128, 128}, nearGrey[3] = {130, 133, 129}, red[3] = {255, 0, 0};
        std::memcpy(image->palette.entries[0], grey, 3);
        std::memcpy(image->palette.entries[16], grey, 3);
        std::memcpy(image->palette.entries[9], nearGrey, 3);
        std::memcpy(image->palette.entries[1], red, 3);
        std::vector<uint8_t> bytes;
        for (const std::string& row : picture)
            for (char p : row)
                bytes.push_back(p == 'G' ? 16 : static_cast<uint8_t>(p - '0'));
        WritePlanePixels(image->planes[0], bytes);
        Select(image, c.selection);
        ASSERT_EQ(SelectByOutlineColors(image, 0x81, c.command), 0) << c.name;
        EXPECT_EQ(Drawn(image), c.expected) << c.name;
    }
}

TEST_F(SelectionColourTest, ATrimmedShapeKeepsTheObjectInsideTheDrawnRectangle)
{
    ImageDescriptorRecord* image = Picture(30, 30, [](int x, int y) {
        const int dx = x - 15, dy = y - 14;
        return dx * dx + dy * dy <= 25 ? Letter('r') : Letter('b');
    });
    Points({ShortPoint(5, 4), ShortPoint(25, 4), ShortPoint(25, 24), ShortPoint(5, 24)});
    ASSERT_EQ(ApplySelectionToolShape(image, kRgbView, kSelectionModeNew, kToolTypeRectangle, 1), 0);
    const std::vector<uint8_t> mask = Mask(image);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const int dx = x - 15, dy = y - 14;
            EXPECT_EQ(mask[static_cast<size_t>(y) * 30 + x], dx * dx + dy * dy <= 25 ? 255 : 0) << x << "," << y;
        }
    const ShortRect& r = image->planes[0].selection;
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{10, 9, 21, 20}));
}

} // namespace
