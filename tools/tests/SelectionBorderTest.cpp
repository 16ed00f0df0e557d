// The selection border: the edge of the selection widened to a band,
// against a band worked out pixel by pixel here.
#include "tools/SelectionBorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/MaskBounds.h"
#include "model/SelectionEngineState.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/TempFolder.h"

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 32;

using Mask = std::vector<uint8_t>;

// The band of width n: every pixel within the n x n window (n / 2 before,
// the rest after) of a selected pixel (128 and above) that has an
// unselected four-neighbour; nothing beyond the selection rectangle counts
// as selected.
Mask ExpectedBand(const Mask& mask, const ShortRect& rect, int n)
{
    auto selected = [&](int x, int y) {
        return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom && mask[y * kWidth + x] >= 128;
    };
    const int before = n / 2, after = n - before - 1;
    Mask band(mask.size(), 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool edge = selected(x, y) &&
                              !(selected(x - 1, y) && selected(x + 1, y) && selected(x, y - 1) && selected(x, y + 1));
            if (!edge)
                continue;
            // Output pixel o takes inputs o - before .. o + after.
            for (int oy = std::max(0, y - after); oy <= std::min(kHeight - 1, y + before); ++oy)
                for (int ox = std::max(0, x - after); ox <= std::min(kWidth - 1, x + before); ++ox)
                    band[oy * kWidth + ox] = 255;
        }
    return band;
}

std::string Picture(const Mask& mask)
{
    std::string text;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            text += mask[y * kWidth + x] == 255 ? '#' : (mask[y * kWidth + x] == 0 ? '.' : '+');
        text += '\n';
    }
    return text;
}

class SelectionBorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSelectionEngineState();
        ASSERT_TRUE(memory_.Started());
        image_ = MakeFilledImage(8, kImageTypeGrey, kWidth, kHeight, 0);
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
    // Puts the mask and bounds the selection rectangle to it.
    void Select(const Mask& mask)
    {
        ImagePlaneDescriptor& plane = image_->planes[0];
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, kHeight, kWidth), 0);
        ComputeMaskBounds(&plane, ShortRect(0, 0, kWidth, kHeight));
    }
    Mask Current() const
    {
        Mask mask(kWidth * kHeight);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&image_->planes[0])), 0);
        EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, kHeight, kWidth), 0);
        return mask;
    }
    static Mask Shape(const std::function<uint8_t(int, int)>& value)
    {
        Mask mask(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                mask[y * kWidth + x] = value(x, y);
        return mask;
    }

    vl::test::TempFolder temp_{"vlborder."};
    ScopedEngineMemory memory_{temp_.Path("spill"), 64};
    ImageDescriptorRecord* image_ = nullptr;
};

TEST_F(SelectionBorderTest, TheBandIsTheEdgeWidenedToASquareNeighbourhood)
{
    struct ShapeCase {
        const char* name;
        std::function<uint8_t(int, int)> value;
    };
    const ShapeCase shapes[] = {
        {"rectangle", [](int x, int y) -> uint8_t { return x >= 8 && x < 30 && y >= 6 && y < 24 ? 255 : 0; }},
        {"disc with soft values",
         [](int x, int y) -> uint8_t {
             const int d = (x - 20) * (x - 20) + (y - 15) * (y - 15);
             return d < 90 ? 255 : (d < 120 ? 140 : (d < 150 ? 100 : 0));
         }},
        {"L with a hole",
         [](int x, int y) -> uint8_t {
             const bool l = (x >= 5 && x < 12 && y >= 3 && y < 28) || (x >= 5 && x < 34 && y >= 20 && y < 28);
             return l && !(x == 8 && y == 10) ? 200 : 0;
         }},
        {"touching the image's edges", [](int x, int y) -> uint8_t { return x < 15 || y >= 25 ? 255 : 0; }},
        {"everything", [](int, int) -> uint8_t { return 255; }},
    };
    for (const ShapeCase& shape : shapes) {
        for (int n : {1, 2, 3, 4, 5, 8}) {
            const Mask mask = Shape(shape.value);
            Select(mask);
            const ShortRect rect = image_->planes[0].selection;
            const Mask expected = ExpectedBand(mask, rect, n);
            ASSERT_EQ(MakeSelectionBorder(image_, n), 0);
            const Mask got = Current();
            EXPECT_EQ(got, expected) << shape.name << " width " << n << "\n"
                                     << Picture(got) << "\nexpected\n"
                                     << Picture(expected);

            // The rectangle bounds the band exactly, and the outline is to be
            // rebuilt.
            ImagePlaneDescriptor& plane = image_->planes[0];
            const ShortRect bounds = plane.selection;
            ComputeMaskBounds(&plane, ShortRect(0, 0, kWidth, kHeight));
            EXPECT_EQ((std::vector<int>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
                      (std::vector<int>{plane.selection.left, plane.selection.top, plane.selection.right,
                                        plane.selection.bottom}))
                << shape.name << " width " << n;
            EXPECT_TRUE(HasSelectionOutline(image_));
            EXPECT_EQ(IsSelectionOutlineBuilt(image_), 0);
        }
    }
}

TEST_F(SelectionBorderTest, WidthOneKeepsExactlyTheEdgePixels)
{
    // Everything selected: the band of 1 is the image's frame.
    Select(Mask(kWidth * kHeight, 255));
    ASSERT_EQ(MakeSelectionBorder(image_, 1), 0);
    const Mask frame = Shape([](int x, int y) -> uint8_t {
        return x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1 ? 255 : 0;
    });
    EXPECT_EQ(Current(), frame) << Picture(Current());
    // A width below 1 is a band of 1.
    Select(Mask(kWidth * kHeight, 255));
    ASSERT_EQ(MakeSelectionBorder(image_, 0), 0);
    EXPECT_EQ(Current(), frame);
    // A selection rectangle reaching past the plane is cut to it.
    Select(Mask(kWidth * kHeight, 255));
    image_->planes[0].selection = ShortRect(-5, -5, kWidth + 20, kHeight + 20);
    ASSERT_EQ(MakeSelectionBorder(image_, 1), 0);
    EXPECT_EQ(Current(), frame);
}

TEST_F(SelectionBorderTest, WidthFourReachesTwoBeforeAndOneAfter)
{
    // A single selected pixel is its own edge: the band is the 4 x 4 square
    // from one pixel before it to two after it.
    const Mask dot = Shape([](int x, int y) -> uint8_t { return x == 10 && y == 12 ? 255 : 0; });
    Select(dot);
    ASSERT_EQ(MakeSelectionBorder(image_, 4), 0);
    const Mask square = Shape([](int x, int y) -> uint8_t { return x >= 9 && x < 13 && y >= 11 && y < 15 ? 255 : 0; });
    EXPECT_EQ(Current(), square) << Picture(Current());
    const ShortRect r = image_->planes[0].selection;
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{9, 11, 13, 15}));
}

TEST_F(SelectionBorderTest, ValuesBelowOneHundredTwentyEightAreUnselected)
{
    // Two blocks: 127 vanishes, 128 keeps its edge.
    const Mask mask = Shape([](int x, int y) -> uint8_t {
        if (y >= 5 && y < 15 && x >= 3 && x < 13)
            return 127;
        if (y >= 5 && y < 15 && x >= 20 && x < 30)
            return 128;
        return 0;
    });
    Select(mask);
    ASSERT_EQ(MakeSelectionBorder(image_, 1), 0);
    const Mask expected = Shape([](int x, int y) -> uint8_t {
        const bool block = y >= 5 && y < 15 && x >= 20 && x < 30;
        const bool inner = y >= 6 && y < 14 && x >= 21 && x < 29;
        return block && !inner ? 255 : 0;
    });
    EXPECT_EQ(Current(), expected) << Picture(Current());
}

TEST_F(SelectionBorderTest, TheRowAndColumnFunctionsAgree)
{
    // The column function must give what the row function gives for each
    // column, for the windows the band uses.
    std::vector<uint8_t> line(64);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = (i * 37 + 11) % 7 == 0 ? 255 : 0;
    for (auto [before, after] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 1}, std::pair{4, 3}}) {
        SetSelectionBorderWindow(before, after);
        const int count = 64 - before - after;
        std::vector<uint8_t> byRow(count), byColumn(count);
        SelectionBorderRow(byRow.data(), line.data() + before, count);
        for (int i = 0; i < count; ++i) {
            std::vector<const uint8_t*> rows;
            for (int d = -before; d <= after; ++d)
                rows.push_back(&line[static_cast<size_t>(i + before + d)]);
            SelectionBorderColumns(&byColumn[i], rows.data() + before, 1);
        }
        EXPECT_EQ(byRow, byColumn) << before << "," << after;
    }
}

} // namespace
