// Replacing an image's whole selection mask: select all, select none,
// invert and the bounds recomputed from the mask; and the point test.
#include "model/SelectionMaskCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "model/SelectionEngineState.h"
#include "model/SelectionOutline.h"
#include "imaging/tests/EngineTestSupport.h"
#include "platform/testsupport/TempFolder.h"

namespace {

std::vector<uint8_t> MaskBytes(const ImagePlaneDescriptor& plane)
{
    std::vector<uint8_t> mask(static_cast<size_t>(plane.width) * plane.height);
    EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
    EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
    return mask;
}

TEST(SelectionMaskCommands, SelectAllAndSelectNoneReplaceTheWholeMask)
{
    vl::test::TempFolder temp("vlmask.");
    ScopedEngineMemory memory(temp.Path("spill"), 64);
    ASSERT_TRUE(memory.Started());
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 9, 4, 0);
    ASSERT_NE(image, nullptr);
    ImagePlaneDescriptor& plane = image->planes[0];

    EXPECT_EQ(ApplySelectionMaskCommand(image, 7, kSelectNoneCommand), 0);
    EXPECT_EQ(MaskBytes(plane), std::vector<uint8_t>(36, 0));
    EXPECT_EQ(plane.selection.right, 0);
    EXPECT_EQ(plane.selection.bottom, 0);

    EXPECT_EQ(ApplySelectionMaskCommand(image, 7, kSelectAllCommand), 0);
    EXPECT_EQ(MaskBytes(plane), std::vector<uint8_t>(36, 255));
    EXPECT_EQ(plane.selection.right, 9);
    EXPECT_EQ(plane.selection.bottom, 4);

    // Other commands change nothing.
    EXPECT_EQ(ApplySelectionMaskCommand(image, 7, 258), 0);
    EXPECT_EQ(MaskBytes(plane), std::vector<uint8_t>(36, 255));

    FreeImagePixels(&plane, 0, image->serial);
    FreeImageDescriptor(image);
}

class MaskCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSelectionEngineState();
        ASSERT_TRUE(memory_.Started());
        image_ = MakeFilledImage(8, kImageTypeGrey, 12, 10, 0);
        ASSERT_NE(image_, nullptr);
        ASSERT_NE(AllocateSelectionOutline(image_), nullptr);
    }
    void TearDown() override
    {
        FreeSelectionOutline(image_);
        FreeImagePixels(&image_->planes[0], 0, image_->serial);
        FreeImageDescriptor(image_);
        ResetSelectionEngineState();
    }
    void SetMask(const std::vector<uint8_t>& mask)
    {
        const ImagePlaneDescriptor& plane = image_->planes[0];
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
    }
    static std::vector<int> Sides(const ShortRect& r) { return {r.left, r.top, r.right, r.bottom}; }

    vl::test::TempFolder temp_{"vlmask."};
    ScopedEngineMemory memory_{temp_.Path("spill"), 64};
    ImageDescriptorRecord* image_ = nullptr;
};

TEST_F(MaskCommandTest, SelectAllThenInvertLeavesAnEmptyMaskAndTheWholeRectangle)
{
    ImagePlaneDescriptor& plane = image_->planes[0];
    ASSERT_EQ(ApplySelectionMaskCommand(image_, 0, kSelectAllCommand), 0);
    ASSERT_EQ(ApplySelectionMaskCommand(image_, 0, kInvertSelectionCommand), 0);
    EXPECT_EQ(MaskBytes(plane), std::vector<uint8_t>(120, 0));
    EXPECT_EQ(Sides(plane.selection), (std::vector<int>{0, 0, 12, 10}));
    // The outline was reset from the mask: active, not built.
    EXPECT_TRUE(HasSelectionOutline(image_));
    EXPECT_EQ(IsSelectionOutlineBuilt(image_), 0);
}

TEST_F(MaskCommandTest, InvertComplementsEveryByteAndBoundsWhatIsLeft)
{
    ImagePlaneDescriptor& plane = image_->planes[0];
    // All selected but a partly selected block and a hole.
    std::vector<uint8_t> mask(120, 255);
    mask[3 * 12 + 4] = 0;
    mask[5 * 12 + 7] = 100;
    mask[6 * 12 + 7] = 1;
    SetMask(mask);
    ASSERT_EQ(ApplySelectionMaskCommand(image_, 0, kInvertSelectionCommand), 0);
    std::vector<uint8_t> expected(120, 0);
    expected[3 * 12 + 4] = 255;
    expected[5 * 12 + 7] = 155;
    expected[6 * 12 + 7] = 254;
    EXPECT_EQ(MaskBytes(plane), expected);
    EXPECT_EQ(Sides(plane.selection), (std::vector<int>{4, 3, 8, 7}));
}

TEST_F(MaskCommandTest, RecomputedBoundsHoldExactlyTheSetBytes)
{
    ImagePlaneDescriptor& plane = image_->planes[0];
    struct Case {
        std::vector<std::pair<int, int>> set;
        std::vector<int> bounds;
    };
    const Case cases[] = {
        {{{5, 7}}, {5, 7, 6, 8}},
        {{{0, 0}, {11, 9}}, {0, 0, 12, 10}},
        {{{3, 2}, {1, 8}, {9, 4}}, {1, 2, 10, 9}},
        {{}, {0, 0, 12, 10}}, // nothing set: the search rectangle stays
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(120, 0);
        for (auto [x, y] : c.set)
            mask[static_cast<size_t>(y) * 12 + x] = 1;
        SetMask(mask);
        plane.selection = ShortRect();
        ASSERT_EQ(ApplySelectionMaskCommand(image_, 0, kRecomputeSelectionBoundsCommand), 0);
        EXPECT_EQ(Sides(plane.selection), c.bounds) << c.set.size();
        EXPECT_EQ(MaskBytes(plane), mask); // the mask itself is untouched
    }
}

TEST_F(MaskCommandTest, APointIsSelectedInsideTheRectangleWhereTheMaskIsSet)
{
    std::vector<uint8_t> mask(120, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 8; ++x)
            mask[static_cast<size_t>(y) * 12 + x] = y == 4 && x == 5 ? 0 : 1;
    SetMask(mask);
    image_->planes[0].selection = ShortRect(3, 2, 8, 6);
    image_->currentPlane = 1;
    struct Case {
        int16_t x, y;
        int selected;
    };
    const Case cases[] = {
        {3, 2, 1}, {7, 5, 1}, {8, 5, 0}, {7, 6, 0}, // right and bottom are exclusive
        {2, 2, 0}, {3, 1, 0}, {5, 4, 0},           // outside, and a hole
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPointSelected(image_, ShortPoint(c.x, c.y)), c.selected) << c.x << "," << c.y;

    // On a text layer every point of its rectangle counts, wherever it lies.
    image_->planes[1] = image_->planes[0];
    image_->planes[1].origin = ShortPoint(100, 50);
    image_->currentPlane = 2;
    image_->layerFlags = 0x1000 | 0x87;
    EXPECT_EQ(IsPointSelected(image_, ShortPoint(105, 54)), 1);
    EXPECT_EQ(IsPointSelected(image_, ShortPoint(103, 52)), 1);
    EXPECT_EQ(IsPointSelected(image_, ShortPoint(108, 54)), 0);
    EXPECT_EQ(IsPointSelected(image_, ShortPoint(5, 4)), 0);
    // The same layer without the text flag reads its mask through the origin.
    image_->layerFlags = 0x87;
    EXPECT_EQ(IsPointSelected(image_, ShortPoint(105, 54)), 0);
    EXPECT_EQ(IsPointSelected(image_, ShortPoint(104, 54)), 1);
    image_->planes[1] = ImagePlaneDescriptor();
    image_->currentPlane = 1;
}

} // namespace
