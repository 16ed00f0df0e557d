// The selection tools' shared pieces: the point list, the option store and
// the shape routine that makes the points a region of the selection mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/EngineRelease.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/TempFolder.h"
#include "services/Status.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionToolShape.h"
#include "tools/ToolTypeOptions.h"

namespace {

// Fills the list to kSelectionPointLimit (8192 going by the test's name), checks that one more
// point changes nothing, then checks the bounds of an emptied list and of one extreme point.
TEST(SelectionPointList, TheEightThousandOneHundredNinetyThirdPointIsRefused)
{
    ASSERT_NE(LockSelectionPointList(), nullptr);
    ClearSelectionPointList();
    // The points run along rows of 100: index 99 is (99, 0), index 100 is (0, 1) and index 8191 is
    // (91, 81). The bounds end one past the greatest coordinates, hence 100 and 82 below.
    for (int i = 0; i < kSelectionPointLimit; ++i)
        ASSERT_EQ(AppendSelectionPoint(ShortPoint(static_cast<int16_t>(i % 100), static_cast<int16_t>(i / 100))),
                  0)
            << i;
    // The refused point lies far outside the others, so if it reached the bounds before the limit
    // was checked, right would become 501.
    EXPECT_EQ(AppendSelectionPoint(ShortPoint(500, 500)), -1);
    const SelectionPointList* list = LockSelectionPointList();
    EXPECT_EQ(list->count, kSelectionPointLimit);
    EXPECT_EQ(list->points[kSelectionPointLimit - 1].x, (kSelectionPointLimit - 1) % 100);
    const ShortRect bounds = GetSelectionPointBounds();
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 100);
    EXPECT_EQ(bounds.bottom, 82); // the refused point did not widen them

    // `list` is read again after this call, so clearing has to empty the list in place and keep
    // its storage where it is.
    ClearSelectionPointList();
    EXPECT_EQ(list->count, 0);
    // With no points, left holds the greatest int16_t value, so the first point appended is bound
    // to lower it. Callers must not take the bounds of an empty list for a real rectangle.
    EXPECT_EQ(GetSelectionPointBounds().left, 32767);
    // Both limits of the bounds are met by one point. One past x is -3, which does not raise right
    // above its starting 0; one past y would be 32768, which an int16_t cannot hold, so bottom
    // stays at 32767.
    EXPECT_EQ(AppendSelectionPoint(ShortPoint(-4, 32767)), 0);
    const ShortRect one = GetSelectionPointBounds();
    EXPECT_EQ(one.left, -4);
    EXPECT_EQ(one.right, 0); // the greatest coordinates start at 0
    EXPECT_EQ(one.bottom, 32767); // one past the last coordinate does not wrap
    UnlockSelectionPointList();
    FreeSelectionPointList();
}

TEST(SelectionPointList, TheEngineShutDownFreesTheList)
{
    // Releasing first drops any list an earlier test left behind, so the lock below starts from a
    // new one.
    RunEngineReleases();
    ASSERT_NE(LockSelectionPointList(), nullptr);
    EXPECT_EQ(AppendSelectionPoint(ShortPoint(3, 4)), 0);
    EXPECT_EQ(GetSelectionPointBounds().right, 4);
    // The list holds (3, 4) and right is 4 at this point. If the release kept the old list, the
    // next check would still read 4 instead of 0.
    RunEngineReleases();
    EXPECT_EQ(GetSelectionPointBounds().right, 0); // a fresh list after the release
    EXPECT_EQ(LockSelectionPointList()->count, 0);
    FreeSelectionPointList();
    // The list is already freed here, so the release must also cope with having nothing to free.
    RunEngineReleases();
}

// The option store outlives a single test, so TearDown puts the defaults back; otherwise values
// set in one test would show up as wrong defaults in the next.
class ToolTypeOptionsTest : public ::testing::Test {
protected:
    void TearDown() override { ResetToolTypeOptions(); }
    // Gives all words one recognisable value, so that the words a call leaves alone can be told
    // from those it writes.
    static ToolTypeOptionRecord Filled(int16_t value)
    {
        ToolTypeOptionRecord r;
        std::fill(std::begin(r.words), std::end(r.words), value);
        return r;
    }
    // Copies the words into a vector, which gtest can compare as a whole and print when a check
    // fails.
    static std::vector<int16_t> Words(const ToolTypeOptionRecord& r)
    {
        return std::vector<int16_t>(std::begin(r.words), std::end(r.words));
    }
};

TEST_F(ToolTypeOptionsTest, EachTypeStartsFromItsDefaults)
{
    struct Case {
        int type;
        std::vector<int16_t> words; // the untouched rest of the buffer stays -1
    };
    // The count of words written depends on the type: seven for 2 and 14, four for 3 and 15, nine
    // for 13 and 4, none for 7. Types 2 and 14 differ only in word 6, which starts at 0 for the
    // one and 1 for the other.
    for (const Case& c : {Case{2, {0, 100, 100, 64, 64, 0, 0, -1, -1}}, Case{14, {0, 100, 100, 64, 64, 0, 1, -1, -1}},
                          Case{3, {0, 0, 0, 1, -1, -1, -1, -1, -1}}, Case{15, {0, 0, 0, 1, -1, -1, -1, -1, -1}},
                          Case{13, {32, 32, 32, 32, 32, 32, 0, 1, 0}}, Case{4, {32, 32, 32, 32, 32, 32, 0, 1, 0}},
                          Case{7, {-1, -1, -1, -1, -1, -1, -1, -1, -1}}}) {
        // None of the defaults is -1, so a -1 left after the call marks a word that was not
        // written.
        ToolTypeOptionRecord r = Filled(-1);
        GetToolTypeOptions(&r, c.type);
        EXPECT_EQ(Words(r), c.words) << c.type;
    }
}

TEST_F(ToolTypeOptionsTest, StoringKeepsWhatEachTypeDoesNotStore)
{
    // The shape types store only their feather and smooth words.
    ToolTypeOptionRecord shape = Filled(9);
    SetToolTypeOptions(&shape, 2);
    ToolTypeOptionRecord r;
    GetToolTypeOptions(&r, 2);
    // Words 0 to 4 keep their defaults although the record passed in held 9 throughout. The last
    // two zeros are those of the fresh record `r`, since reading type 2 writes only seven words.
    EXPECT_EQ(Words(r), (std::vector<int16_t>{0, 100, 100, 64, 64, 9, 9, 0, 0}));
    GetToolTypeOptions(&r, 14);
    EXPECT_EQ(r.words[5], 0); // the ellipse keeps its own record

    // The freehand types store all four words, each its own record.
    SetToolTypeOptions(&shape, 15);
    // `r` still holds the words of the previous read, so it is refilled to make the five unwritten
    // words visible again.
    r = Filled(-1);
    GetToolTypeOptions(&r, 15);
    EXPECT_EQ(Words(r), (std::vector<int16_t>{9, 9, 9, 9, -1, -1, -1, -1, -1}));
    GetToolTypeOptions(&r, 3);
    // Type 3 still has its default 1 here after type 15 stored 9, which shows that the two do not
    // share a record.
    EXPECT_EQ(r.words[3], 1);

    // The wand and the trimmed shape share one record.
    ToolTypeOptionRecord range = Filled(5);
    SetToolTypeOptions(&range, 4);
    // Stored through type 4 and read through type 13: all nine words must come back, since both
    // types use the same record.
    GetToolTypeOptions(&r, 13);
    EXPECT_EQ(Words(r), Words(range));
    // Sets the first six words to 7 and leaves the last three at the 5 stored above.
    SetColorToleranceAll(13, 7);
    GetToolTypeOptions(&r, 4);
    EXPECT_EQ(Words(r), (std::vector<int16_t>{7, 7, 7, 7, 7, 7, 5, 5, 5}));
    // The record is shared, but the type passed still decides: through type 4 the call must change
    // nothing, so word 0 stays 7 and does not become 1.
    SetColorToleranceAll(4, 1); // only the wand's own type sets them
    GetToolTypeOptions(&r, 13);
    EXPECT_EQ(r.words[0], 7);

    // Other types store nothing.
    SetToolTypeOptions(&shape, 7);
    GetToolTypeOptions(&r, 2);
    EXPECT_EQ(r.words[0], 0);
}

// The feather sits in a different word for different types: word 5 for 2 and 14, word 2 for 3 and
// 15, word 6 for 13. The same amount of 100 on 300 x 200 must give 8 pixels wherever it is kept,
// while an amount of 10 gives 6 pixels on 4000 x 3000 but 1 on 200 x 300.
TEST_F(ToolTypeOptionsTest, TheScaledFeatherIsInPixelsForTheImage)
{
    struct Case {
        int type;
        int word;
        int width, height;
        int16_t amount;
        int16_t pixels;
    };
    for (const Case& c : {Case{2, 5, 300, 200, 100, 8}, Case{13, 6, 300, 200, 100, 8}, Case{15, 2, 300, 200, 100, 8},
                          Case{3, 2, 4000, 3000, 10, 6}, Case{14, 5, 200, 300, 10, 1}}) {
        ToolTypeOptionRecord set;
        // Starting from the stored record changes the feather word alone and leaves the type's
        // other words at their defaults.
        GetToolTypeOptions(&set, c.type);
        set.words[c.word] = c.amount;
        SetToolTypeOptions(&set, c.type);
        // The descriptor is given only a width and a height and has no pixels, so scaling must
        // work from the size alone.
        ImageDescriptorRecord image;
        image.width = static_cast<int16_t>(c.width);
        image.height = static_cast<int16_t>(c.height);
        ToolTypeOptionRecord scaled;
        GetScaledToolTypeOptions(&image, &scaled, c.type);
        EXPECT_EQ(scaled.words[c.word], c.pixels) << c.type << " " << c.width << "x" << c.height;
        // The scaled value goes only into the caller's record. If it were written back to the
        // store, the next call would scale an amount that is already in pixels.
        ToolTypeOptionRecord stored;
        GetToolTypeOptions(&stored, c.type);
        EXPECT_EQ(stored.words[c.word], c.amount); // the store keeps the amount as set
    }
}

// A grey image of 20 x 16 with nothing selected, the drawn shapes without
// smoothing.
class SelectionShapeTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 20;
    static constexpr int kHeight = 16;

    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill"), 64);
        ASSERT_TRUE(memory_->Started());
        image_ = MakeFilledImage(8, kImageTypeGrey, kWidth, kHeight, 0);
        ASSERT_NE(image_, nullptr);
        ASSERT_EQ(ApplySelectionMaskCommand(image_, 0, kSelectNoneCommand), 0);
        // With smoothing on, pixels along slopes take values between 0 and 255, and the exact mask
        // comparisons in most tests here would fail. A test that needs smoothing turns it on
        // itself.
        for (int type : {kToolTypeEllipse, kToolTypePolygon, kToolTypeLasso}) {
            ToolTypeOptionRecord r;
            GetToolTypeOptions(&r, type);
            r.words[SmoothWordOfToolType(type)] = 0;
            SetToolTypeOptions(&r, type);
        }
    }
    // gtest runs TearDown even when SetUp stopped at a failed ASSERT, hence the check for a null
    // image. The pixels go before the descriptor that leads to them, and the image goes before the
    // engine memory is shut down.
    void TearDown() override
    {
        ResetToolTypeOptions();
        FreeSelectionPointList();
        if (image_ != nullptr) {
            FreeImagePixels(&image_->planes[0], 0, image_->serial);
            FreeImageDescriptor(image_);
        }
        memory_.reset();
    }

    // Replaces the whole list with the given corners. A failed ASSERT leaves only this helper, not
    // the calling test, although the test is still marked as failed.
    static void Points(std::initializer_list<ShortPoint> points)
    {
        ASSERT_NE(LockSelectionPointList(), nullptr);
        ClearSelectionPointList();
        for (const ShortPoint& p : points)
            ASSERT_EQ(AppendSelectionPoint(p), 0);
        UnlockSelectionPointList();
    }
    // Reads the whole mask plane row by row, one byte per pixel. The read call takes no handle, so
    // the mask has to be selected first. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    std::vector<uint8_t> Mask() const
    {
        const ImagePlaneDescriptor& plane = image_->planes[0];
        std::vector<uint8_t> mask(static_cast<size_t>(plane.width) * plane.height);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
        return mask;
    }
    // Builds the mask in the same row order as Mask(), so the two vectors can be compared
    // directly.
    static std::vector<uint8_t> Expected(const std::function<bool(int, int)>& selected)
    {
        std::vector<uint8_t> mask(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                mask[static_cast<size_t>(y) * kWidth + x] = selected(x, y) ? 255 : 0;
        return mask;
    }
    // Both ends are included, because the pixels at the drawn corners are themselves selected. The
    // selection rectangle excludes its right and bottom: Box(2, 3, 9, 8) goes with Edges{2, 3, 10,
    // 9}.
    static std::function<bool(int, int)> Box(int left, int top, int right, int bottom)
    {
        return [=](int x, int y) { return x >= left && x <= right && y >= top && y <= bottom; };
    }
    using Edges = std::array<int, 4>;
    // Turns the rectangle into an array, which compares with == and prints its four values on
    // failure.
    Edges Selection() const
    {
        const ShortRect& r = image_->planes[0].selection;
        return Edges{r.left, r.top, r.right, r.bottom};
    }

    // Declared before memory_, so the folder outlives the engine memory that spills into it.
    vl::test::TempFolder folder_{"vlshape."};
    std::unique_ptr<ScopedEngineMemory> memory_;
    ImageDescriptorRecord* image_ = nullptr;
};

TEST_F(SelectionShapeTest, ANewPolygonSelectsItsOutlineAndInsideInEitherOrientation)
{
    // Neither list repeats its first point at the end; the routine closes the path itself. The
    // mask must be the same in both directions.
    for (bool reversed : {false, true}) {
        if (reversed)
            Points({ShortPoint(2, 8), ShortPoint(9, 8), ShortPoint(9, 3), ShortPoint(2, 3)});
        else
            Points({ShortPoint(2, 3), ShortPoint(9, 3), ShortPoint(9, 8), ShortPoint(2, 8)});
        ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypePolygon, 0), 0);
        EXPECT_EQ(Mask(), Expected(Box(2, 3, 9, 8))) << reversed;
        EXPECT_EQ(Selection(), (Edges{2, 3, 10, 9}));
    }
    // A triangle: its sloping side's pixels are selected, what lies beyond
    // it is not.
    Points({ShortPoint(0, 0), ShortPoint(10, 0), ShortPoint(0, 10)});
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeLasso, 0), 0);
    // The side from (10, 0) to (0, 10) runs through the pixels where x + y is 10. They belong to
    // the outline and are selected: (4, 6) is in, (5, 6) is out.
    EXPECT_EQ(Mask(), Expected([](int x, int y) { return x + y <= 10; }));
}

TEST_F(SelectionShapeTest, ALoopDrawnInsideTheLassoLeavesNoHole)
{
    // The path crosses itself at (10, 10) and cuts off a square from 6 to 10 both ways. Going left
    // from (8, 8) meets the sides at x = 6 and x = 2, which run in opposite directions, so an
    // even-odd fill and a winding fill would both leave a hole there.
    Points({ShortPoint(2, 2), ShortPoint(17, 2), ShortPoint(17, 13), ShortPoint(10, 13), ShortPoint(10, 6),
            ShortPoint(6, 6), ShortPoint(6, 10), ShortPoint(12, 10), ShortPoint(12, 13), ShortPoint(2, 13)});
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeLasso, 0), 0);
    EXPECT_EQ(Mask(), Expected(Box(2, 2, 17, 13)));
}

TEST_F(SelectionShapeTest, AShapeReachingBeyondTheImageIsCutAtItsEdge)
{
    Points({ShortPoint(10, -5), ShortPoint(30, -5), ShortPoint(30, 8), ShortPoint(10, 8)});
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeRectangle, 0), 0);
    EXPECT_EQ(Mask(), Expected(Box(10, 0, 19, 8)));
    // Right is 20, one past the last column, and bottom is 9, one past the shape's last row. The
    // rectangle is cut to the image just as the mask is.
    EXPECT_EQ(Selection(), (Edges{10, 0, 20, 9}));

    // The farthest coordinates there are: a triangle around the whole image.
    Points({ShortPoint(-32768, -32768), ShortPoint(32767, -32768), ShortPoint(0, 32767)});
    // The corners lie up to 65535 apart, more than an int16_t holds, so the geometry has to be
    // worked out in a wider type.
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeLasso, 0), 0);
    EXPECT_EQ(Mask(), Expected([](int, int) { return true; }));
    EXPECT_EQ(Selection(), (Edges{0, 0, kWidth, kHeight}));

    // Wholly outside: nothing selected.
    Points({ShortPoint(-9, -9), ShortPoint(-2, -9), ShortPoint(-2, -2)});
    // The step before left the whole image selected, so an empty mask here also shows that a new
    // selection replaces the old one even when nothing of the shape falls inside the image.
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeLasso, 0), 0);
    EXPECT_EQ(Mask(), Expected([](int, int) { return false; }));
}

TEST_F(SelectionShapeTest, CombineModesMeetTheSelectionThere)
{
    struct Case {
        int mode;
        std::function<bool(int, int)> selected;
        Edges selection;
    };
    // The old selection: columns 0 to 9; the shape: columns 5 to 14, rows 2 to 5.
    const std::vector<Case> cases = {
        {kSelectionModeAdd, [](int x, int y) { return x <= 9 || (x <= 14 && y >= 2 && y <= 5); },
         Edges{0, 0, 15, 16}},
        {kSelectionModeSubtract, [](int x, int y) { return x <= 4 || (x <= 9 && (y < 2 || y > 5)); },
         Edges{0, 0, 10, 16}},
        {kSelectionModeIntersect, Box(5, 2, 9, 5), Edges{5, 2, 10, 6}},
    };
    // The two areas overlap in columns 5 to 9, rows 2 to 5. Adding moves right to 15, one past
    // column 14. Subtracting leaves the rectangle at 10 x 16, because the rows above and below the
    // cut still reach column 9. Intersecting shrinks it to the overlap.
    for (const Case& c : cases) {
        // The selection is cleared in each round, so a mode does not start from the result of the
        // one before it.
        ASSERT_EQ(ApplySelectionMaskCommand(image_, 0, kSelectNoneCommand), 0);
        Points({ShortPoint(0, 0), ShortPoint(9, 0), ShortPoint(9, 15), ShortPoint(0, 15)});
        ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeRectangle, 0), 0);
        Points({ShortPoint(5, 2), ShortPoint(14, 2), ShortPoint(14, 5), ShortPoint(5, 5)});
        ASSERT_EQ(ApplySelectionToolShape(image_, 1, c.mode, kToolTypeRectangle, 0), 0) << c.mode;
        EXPECT_EQ(Mask(), Expected(c.selected)) << c.mode;
        EXPECT_EQ(Selection(), c.selection) << c.mode;
    }
}

TEST_F(SelectionShapeTest, AnUnknownModeIsRefusedAndLeavesTheMask)
{
    Points({ShortPoint(2, 3), ShortPoint(9, 3), ShortPoint(9, 8)});
    const std::vector<uint8_t> before = Mask();
    // The points form a valid triangle and the mask is empty, so a shape applied in spite of the
    // refusal would show in the comparison below.
    EXPECT_EQ(ApplySelectionToolShape(image_, 1, 3, kToolTypePolygon, 0), kStatusNotSupported);
    // A missing image must give the same status and must not be read.
    EXPECT_EQ(ApplySelectionToolShape(nullptr, 1, 1, kToolTypePolygon, 0), kStatusNotSupported);
    EXPECT_EQ(Mask(), before);
}

// The outline is drawn, the outside flooded around it: whatever the path
// encloses is selected, whichever way it turns and however often it
// crosses itself. An even-odd fill would leave the star's middle and the
// doubled loop empty.
TEST_F(SelectionShapeTest, EveryAreaASelfCrossingPathEnclosesIsSelected)
{
    // Only chosen pixels are checked, so the result does not hang on which pixels a sloping line
    // steps through in either direction.
    struct Probe {
        int x, y;
        bool selected;
    };
    struct Case {
        const char* name;
        std::vector<ShortPoint> points;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        // A bow tie: the two lobes, not the wedges above and below the crossing.
        {"bow tie",
         {ShortPoint(1, 1), ShortPoint(18, 14), ShortPoint(18, 1), ShortPoint(1, 14)},
         {{3, 7, true}, {16, 7, true}, {9, 7, true}, {9, 2, false}, {9, 13, false}, {0, 7, false}}},
        // A five-pointed star drawn in one stroke: its pentagon middle too.
        {"star",
         {ShortPoint(10, 0), ShortPoint(16, 15), ShortPoint(1, 5), ShortPoint(19, 5), ShortPoint(4, 15)},
         {{10, 8, true}, {10, 2, true}, {3, 5, true}, {17, 5, true}, {10, 14, false}, {2, 12, false}}},
        // The same square twice round: one region, not a ring.
        {"double loop",
         {ShortPoint(3, 3), ShortPoint(12, 3), ShortPoint(12, 12), ShortPoint(3, 12), ShortPoint(3, 3),
          ShortPoint(12, 3), ShortPoint(12, 12), ShortPoint(3, 12)},
         {{7, 7, true}, {3, 3, true}, {13, 7, false}}},
    };
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            // Points() takes an initializer list, which cannot be made from a vector, so the list
            // is filled by hand here.
            ASSERT_NE(LockSelectionPointList(), nullptr);
            ClearSelectionPointList();
            std::vector<ShortPoint> points = c.points;
            if (reversed)
                std::reverse(points.begin(), points.end());
            for (const ShortPoint& p : points)
                ASSERT_EQ(AppendSelectionPoint(p), 0);
            UnlockSelectionPointList();
            ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeLasso, 0), 0);
            const std::vector<uint8_t> mask = Mask();
            for (const Probe& p : c.probes)
                EXPECT_EQ(mask[static_cast<size_t>(p.y) * kWidth + p.x], p.selected ? 255 : 0)
                    << c.name << " (" << p.x << ", " << p.y << ") reversed " << reversed;
            // Without smoothing every pixel is fully in or out.
            for (uint8_t b : mask)
                ASSERT_TRUE(b == 0 || b == 255) << c.name;
        }
    }
}

TEST_F(SelectionShapeTest, AShapeTouchingEveryBorderStillClearsItsCorners)
{
    // A diamond from border to border: the flood passes round it through
    // the rows and columns beyond the image.
    Points({ShortPoint(10, 0), ShortPoint(19, 8), ShortPoint(10, 15), ShortPoint(0, 8)});
    // The four tips touch all four borders and so part the corners from one another inside the
    // image. A flood kept within the 20 x 16 pixels and started in one corner would not reach the
    // other three, and they would stay selected.
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypePolygon, 0), 0);
    const std::vector<uint8_t> mask = Mask();
    auto at = [&](int x, int y) { return mask[static_cast<size_t>(y) * kWidth + x]; };
    // Besides the corners, (3, 2) is tested: the upper left side passes x = 3 between rows 5 and
    // 6, so this pixel is well outside.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{19, 0}, std::pair{0, 15}, std::pair{19, 15}, std::pair{3, 2}})
        EXPECT_EQ(at(x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{10, 0}, std::pair{10, 8}, std::pair{0, 8}, std::pair{19, 8}, std::pair{10, 15}})
        EXPECT_EQ(at(x, y), 255) << x << "," << y;
}

TEST_F(SelectionShapeTest, SmoothingSoftensSlopesAndFeatherSpreadsTheEdge)
{
    // A smoothed triangle: its sloping side takes in-between values, its
    // inside and its straight sides stay whole, its outside stays empty.
    ToolTypeOptionRecord r;
    GetToolTypeOptions(&r, kToolTypeLasso);
    r.words[SmoothWordOfToolType(kToolTypeLasso)] = 1;
    SetToolTypeOptions(&r, kToolTypeLasso);
    Points({ShortPoint(0, 0), ShortPoint(15, 0), ShortPoint(0, 12)});
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeLasso, 0), 0);
    std::vector<uint8_t> mask = Mask();
    int partial = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t b = mask[static_cast<size_t>(y) * kWidth + x];
            partial += b != 0 && b != 255;
            if (4 * x + 5 * y <= 50) { // well inside
                EXPECT_EQ(b, 255) << x << "," << y;
            }
            if (4 * x + 5 * y >= 70) { // well outside
                EXPECT_EQ(b, 0) << x << "," << y;
            }
        }
    EXPECT_GT(partial, 4);

    // A feathered rectangle: soft on both sides of its edge, the selection
    // rectangle grown by the feather, the middle whole.
    GetToolTypeOptions(&r, kToolTypeRectangle);
    r.words[FeatherWordOfToolType(kToolTypeRectangle)] = 40; // a few pixels on 20 x 16
    SetToolTypeOptions(&r, kToolTypeRectangle);
    ToolTypeOptionRecord scaled;
    // The stored amount is not in pixels, so the scaled value is read back to work out the
    // rectangle expected below.
    GetScaledToolTypeOptions(image_, &scaled, kToolTypeRectangle);
    const int f = scaled.words[FeatherWordOfToolType(kToolTypeRectangle)];
    ASSERT_GE(f, 2) << f;
    // With a feather of 5 the grown rectangle is {1, 0, 19, 16} and still fits the image. At 6 its
    // top would be -1 and would be cut, so the plain sums below would no longer hold.
    ASSERT_LE(f, 5) << f;
    Points({ShortPoint(6, 5), ShortPoint(13, 5), ShortPoint(13, 10), ShortPoint(6, 10)});
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeRectangle, 0), 0);
    mask = Mask();
    auto at = [&](int x, int y) { return mask[static_cast<size_t>(y) * kWidth + x]; };
    EXPECT_EQ(Selection(), (Edges{6 - f, 5 - f, 14 + f, 11 + f}));
    // Row 7 is only two rows below the shape's first row, within reach of the feather, so the
    // middle may fall somewhat short of 255.
    EXPECT_GT(at(9, 7), 200);
    EXPECT_GT(at(5, 7), 0);   // outside the drawn edge, within the feather
    EXPECT_LT(at(6, 7), 255); // the edge itself is softened
    // Even the widest feather allowed above starts at column 1, so this corner has to stay empty.
    EXPECT_EQ(at(0, 0), 0);
}

TEST_F(SelectionShapeTest, ANewHardRectangleIsMarkedRectangularAndAFeatheredOneIsNot)
{
    // The rectangular mark is kept with the image's outline, so the outline must exist and be
    // active before the shapes are applied.
    ASSERT_NE(AllocateSelectionOutline(image_), nullptr);
    ActivateSelectionOutline(image_);
    struct Case {
        int kind;
        int mode;
        int16_t feather;
        int rectangular;
    };
    // The mark goes by how the selection was made, not by how the mask looks. The polygon has the
    // same four corners, and the added rectangle meets an empty selection, yet neither is marked.
    // A marked selection is drawn as a plain frame, which would be wrong for a soft edge.
    for (const Case& c : {Case{kToolTypeRectangle, kSelectionModeNew, 0, 1}, Case{kToolTypeRectangle, kSelectionModeNew, 40, 0},
                          Case{kToolTypeRectangle, kSelectionModeAdd, 0, 0}, Case{kToolTypeEllipse, kSelectionModeNew, 0, 0},
                          Case{kToolTypePolygon, kSelectionModeNew, 0, 0}}) {
        ToolTypeOptionRecord r;
        GetToolTypeOptions(&r, c.kind);
        // Set in each round because the store keeps its values: the third case needs 0 again after
        // the second stored 40 for the same kind.
        r.words[FeatherWordOfToolType(c.kind)] = c.feather;
        SetToolTypeOptions(&r, c.kind);
        ASSERT_EQ(ApplySelectionMaskCommand(image_, 0, kSelectNoneCommand), 0);
        Points({ShortPoint(3, 3), ShortPoint(12, 3), ShortPoint(12, 9), ShortPoint(3, 9)});
        ASSERT_EQ(ApplySelectionToolShape(image_, 1, c.mode, c.kind, 0), 0);
        EXPECT_EQ(IsSelectionRectangular(image_), c.rectangular) << c.kind << " " << c.mode << " " << c.feather;
    }
    // TearDown frees the image but not its outline, so the outline is released here while the
    // image still exists.
    DeactivateSelectionOutline(image_);
    FreeSelectionOutline(image_);
}

TEST_F(SelectionShapeTest, AnEmptyListClearsANewSelection)
{
    // Starting with everything selected makes the clearing visible; from an empty mask the test
    // would pass even if the call did nothing.
    ASSERT_EQ(ApplySelectionMaskCommand(image_, 0, kSelectAllCommand), 0);
    Points({});
    ASSERT_EQ(ApplySelectionToolShape(image_, 1, kSelectionModeNew, kToolTypeLasso, 0), 0);
    EXPECT_EQ(Mask(), Expected([](int, int) { return false; }));
    // Entries 2 and 0 are right and left. An empty selection is recognised by right not exceeding
    // left, so no particular coordinates are required.
    EXPECT_LE(Selection()[2], Selection()[0]);
}

} // namespace
