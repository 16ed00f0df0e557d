// Emboss: the window set-up from size, gain, level and angle; the kernel on
// hand-computed pixels; the operation on real planes (edge copies, band
// boundaries, a destination that is its own source, undo, what it refuses);
// the parameter records it accepts; and its options dialog run headless.
#include "operations/filters/EmbossCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/UndoStore.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

// One expected result of the set-up. Points are given row first, counted from the window's
// top-left corner, so both numbers run from 0 to size - 1. The pixel at r1, c1 is added and the
// one at r2, c2 is subtracted.
struct EmbossSetupCase {
    int size, angle;
    int r1, c1, r2, c2;
};

// Worked by hand from the quantisation (truncating division) and the three
// arcs of the window's border.
const EmbossSetupCase kEmbossSetupCases[] = {
    {3, 0, 1, 0, 1, 2},     {3, 90, 2, 1, 0, 1},    {3, 135, 2, 2, 0, 0},  {3, 180, 1, 2, 1, 0},
    {3, -135, 0, 1, 2, 1},  {3, -180, 0, 2, 2, 0},  {3, 10, 1, 0, 1, 2},   {3, -45, 1, 0, 1, 2},
    {3, 30, 2, 0, 0, 2},    {3, -90, 0, 0, 2, 2},   {5, 0, 2, 0, 2, 4},    {5, 90, 4, 2, 0, 2},
    {5, 135, 4, 4, 0, 0},   {5, 180, 2, 4, 2, 0},   {5, -135, 0, 3, 4, 1}, {5, -180, 1, 4, 3, 0},
    {7, 0, 3, 0, 3, 6},     {7, 90, 6, 3, 0, 3},    {7, 135, 6, 6, 0, 0},  {7, 180, 3, 6, 3, 0},
    {7, -135, 0, 5, 6, 1},  {7, -180, 2, 6, 4, 0},  {7, 10, 4, 0, 2, 6},
};

TEST(EmbossSetupTest, AnglesGiveTheWorkedPointsForEachSize)
{
    // Gain and level stay at 100 and 50 because only size and angle decide the points. The two
    // ends of the angle range are separate cases: for size 3, 180 gives (1, 2) and (1, 0), while
    // -180 gives (0, 2) and (2, 0).
    for (const EmbossSetupCase& c : kEmbossSetupCases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " angle " << c.angle);
        EmbossParameters record;
        SetupEmbossKernel(&record, c.size, 100, 50, c.angle);
        EXPECT_EQ(record.size, c.size);
        EXPECT_EQ(record.row1, c.r1);
        EXPECT_EQ(record.column1, c.c1);
        EXPECT_EQ(record.row2, c.r2);
        EXPECT_EQ(record.column2, c.c2);
        EXPECT_TRUE(IsValidEmbossRecord(record));
    }
}

TEST(EmbossSetupTest, EvenSizesTakeTheNextOddWindowAndPercentagesScale)
{
    // Comparing whole records byte by byte also covers the stored size: asking for 4 must store 5,
    // and asking for 6 must store 7, at angles on and between the multiples of 45.
    for (int angle : {0, 90, 135, 180, -135, -180, 20, -70}) {
        SCOPED_TRACE(angle);
        EmbossParameters four, five, six, seven;
        SetupEmbossKernel(&four, 4, 60, 40, angle);
        SetupEmbossKernel(&five, 5, 60, 40, angle);
        SetupEmbossKernel(&six, 6, 60, 40, angle);
        SetupEmbossKernel(&seven, 7, 60, 40, angle);
        EXPECT_EQ(std::memcmp(&four, &five, sizeof four), 0);
        EXPECT_EQ(std::memcmp(&six, &seven, sizeof six), 0);
    }
    EmbossParameters record;
    SetupEmbossKernel(&record, 3, 100, 50, 135);
    // Gain is a fraction of 128 and level a fraction of 255, both cut down to whole numbers: 100%
    // gives 128, and 50% of 255 is 127.5, stored as 127.
    EXPECT_EQ(record.gain, 128);
    EXPECT_EQ(record.level, 127);
    SetupEmbossKernel(&record, 5, 1, 70, 135);
    // 1% of 128 is 1.28, stored as 1, so the smallest of these gains still has an effect. 70% of
    // 255 is 178.5, stored as 178.
    EXPECT_EQ(record.gain, 1);
    EXPECT_EQ(record.level, 178);
    SetupEmbossKernel(&record, 3, 100, 30, 135);
    EXPECT_EQ(record.level, 76);
    // Beyond the dialog's ranges the size and angle are held to them, so the
    // points stay inside the window.
    EmbossParameters held, edge;
    // Size 12 is held to 7 and angle 400 to 180. The angle is clamped, not wrapped round the
    // circle; wrapping would have given 40.
    SetupEmbossKernel(&held, 12, 100, 50, 400);
    SetupEmbossKernel(&edge, 7, 100, 50, 180);
    EXPECT_EQ(std::memcmp(&held, &edge, sizeof held), 0);
    // The lower ends work the same way: size 1 becomes 3 and -999 becomes -180.
    SetupEmbossKernel(&held, 1, 100, 50, -999);
    SetupEmbossKernel(&edge, 3, 100, 50, -180);
    EXPECT_EQ(std::memcmp(&held, &edge, sizeof held), 0);
    EXPECT_TRUE(IsValidEmbossRecord(held));
}

TEST(EmbossSetupTest, TheCommandAndTheDialogStartFromTheDefaultRecord)
{
    EmbossCommand command;
    // The starting record is what the set-up yields for size 3, gain 100%, level 50% and angle
    // 135, the values the dialog remembers at first. If one side's defaults change, the other's
    // must follow.
    const EmbossParameters& p = command.Parameters();
    EXPECT_EQ(p.size, 3);
    EXPECT_EQ(p.gain, 128);
    EXPECT_EQ(p.level, 127);
    EXPECT_EQ(p.row1, 2);
    EXPECT_EQ(p.column1, 2);
    EXPECT_EQ(p.row2, 0);
    EXPECT_EQ(p.column2, 0);
    EXPECT_EQ(command.progressTextId, 5222);
    EXPECT_EQ(command.flags & kOperationAllChannelsAtOnce, 0);
    // These values are kept outside the command and in the user's units, percentages and degrees,
    // not in the scaled units of the record. The check needs them untouched by earlier tests,
    // which is why the dialog fixture puts them back.
    EXPECT_EQ(RememberedEmbossValues().size, 3);
    EXPECT_EQ(RememberedEmbossValues().gain, 100);
    EXPECT_EQ(RememberedEmbossValues().level, 50);
    EXPECT_EQ(RememberedEmbossValues().angle, 135);
}

// One output pixel of a 3 x 3 window whose two points hold a and b.
int EmbossOnePixel(int a, int b, int gainPercent, int levelPercent)
{
    EmbossParameters record;
    // Angle 135 is fixed here because it puts the two points in opposite corners, at indexes 8 and
    // 0 of the nine bytes, so a and b can be set independently.
    SetupEmbossKernel(&record, 3, gainPercent, levelPercent, 135);
    uint8_t window[9] = {};
    std::fill(window, window + 9, static_cast<uint8_t>(b));
    window[8] = static_cast<uint8_t>(a); // first point (2, 2); second (0, 0) keeps b
    uint8_t out = 0;
    // A single output pixel needs the full 3 x 3 source: the kernel reads from a source that
    // already includes the margin around the output.
    EmbossRows(&out, 1, 1, window, record);
    return out;
}

TEST(EmbossKernelTest, DifferencesScaleRoundDownAndClamp)
{
    // Each expected value is ((a - b) x scaled gain >> 7) + scaled level, held to 0..255. The
    // shift must round down for negative differences: -1 x 1 >> 7 is -1 and gives 126, where a
    // division by 128 would give 0 and 127.
    struct {
        int a, b, gain, level, expected;
    } const cases[] = {
        {90, 90, 100, 50, 127},  // uniform: the level
        {90, 90, 100, 0, 0},
        {200, 200, 37, 100, 255},
        {89, 90, 100, 50, 126},  // -1 rounds toward minus infinity
        {89, 90, 1, 50, 126},    // even with a gain of 1
        {217, 90, 1, 50, 127},   // 127 x 1 >> 7 = 0
        {218, 90, 1, 50, 128},   // 128 x 1 >> 7 = 1
        {255, 0, 100, 50, 255},  // 127 + 255 held to 255
        {0, 255, 100, 50, 0},    // 127 - 255 held to 0
        {110, 100, 50, 20, 56},  // 10 x 64 >> 7 = 5; 51 + 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " - " << c.b << " gain " << c.gain << " level " << c.level);
        EXPECT_EQ(EmbossOnePixel(c.a, c.b, c.gain, c.level), c.expected);
    }
}

// Gives each test a running engine memory with its own spill folder, and owns the images made
// through Image().
class EmbossPlaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
    }
    void TearDown() override
    {
        // Images go back before the engine memory they were made under is shut down, so this order
        // must stay.
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        memory_.reset();
        ResetProgress();
    }
    ImageDescriptorRecord* Image(int depth, int type, int width, int height, const std::vector<uint8_t>& bytes)
    {
        // The fixture keeps the pointer and frees it in TearDown, so a test must not free it. With
        // no bytes given, the pixels keep the fill value 0.
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 0);
        images_.push_back(image);
        // The selection is set to the whole image because a run without a rectangle is bounded by
        // it, as the narrow selection test shows.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        if (!bytes.empty())
            WritePlanePixels(image->planes[0], bytes);
        return image;
    }
    // A command that runs quietly with the given record.
    static void Quiet(EmbossCommand& command, int size, int gain, int level, int angle)
    {
        EmbossParameters record;
        SetupEmbossKernel(&record, size, gain, level, angle);
        // Accepting a valid record also clears kOperationShowDialogNow, so the run goes ahead
        // without opening the options dialog.
        command.SetParameters(&record);
        // Only these two flags are dropped; undo saving is left as the command has it, and a test
        // that wants it off must clear it itself.
        command.flags = static_cast<uint16_t>(command.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone));
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
};

// The whole image at once, with coordinates held to the image: the plain
// statement of the filter the bands must reproduce.
std::vector<uint8_t> EmbossReference(const std::vector<uint8_t>& in, int w, int h, int c, const EmbossParameters& p)
{
    std::vector<uint8_t> out(in.size());
    // Half the window, which moves window coordinates to offsets from the centre pixel. For size 5
    // this is 2, so column 0 means x - 2 and column 4 means x + 2.
    const int m = p.size / 2;
    // Reads one channel of interleaved pixels. Clamping x and y repeats the border pixels outward,
    // which stands for the edge copies made by the real operation.
    auto at = [&](int x, int y, int ch) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return static_cast<int>(in[(static_cast<size_t>(y) * w + x) * c + ch]);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < c; ++ch) {
                // First point minus second. With size 3 at 135 degrees this is the pixel at (x +
                // 1, y + 1) minus the one at (x - 1, y - 1).
                const int d = at(x - m + p.column1, y - m + p.row1, ch) - at(x - m + p.column2, y - m + p.row2, ch);
                // The same order of steps as the kernel: multiply, shift, add the level, then
                // clamp. Clamping before adding the level would lose negative differences.
                out[(static_cast<size_t>(y) * w + x) * c + ch] =
                    static_cast<uint8_t>(std::clamp(((d * p.gain) >> 7) + p.level, 0, 255));
            }
    return out;
}

TEST_F(EmbossPlaneTest, ASmallGreyImageMatchesTheHandComputedRelief)
{
    ImageDescriptorRecord* image = Image(8, 1, 4, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    EmbossCommand command;
    Quiet(command, 3, 100, 50, 135);
    // For the top-left pixel the lower-right neighbour is 60 and the upper-left one falls outside
    // and repeats 10, so the result is 60 - 10 + 127 = 177.
    ASSERT_EQ(command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr), 0);
    // Bottom-right minus top-left plus 127, the window's edge pixels copied
    // beyond the image.
    const std::vector<uint8_t> expected = {177, 187, 187, 177, 217, 227, 227, 217, 177, 187, 187, 177};
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), expected);
}

TEST_F(EmbossPlaneTest, BandsAcrossAWholeImageMatchThePlainFilterForEveryDepthSizeAndAngle)
{
    // The fixed seed makes the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(49);
    for (int depth : {8, 24, 32}) {
        // Size 7 at 90 degrees has its points at rows 6 and 0, so each pixel needs rows three
        // above and three below. That is the longest vertical reach, and the hardest on rows
        // shared between bands.
        for (auto [size, angle] : {std::pair{3, 135}, std::pair{5, -180}, std::pair{7, 10}, std::pair{7, 90}}) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << " size " << size << " angle " << angle);
            const int w = 150, h = 75, c = depth / 8;
            std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * c);
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(random());
            ImageDescriptorRecord* image = Image(depth, depth == 8 ? 1 : (depth == 24 ? 3 : 4), w, h, bytes);
            EmbossCommand command;
            Quiet(command, size, 80, 40, angle);
            // The plane is its own source and no undo is saved: the bands
            // must still read the pixels as they were.
            command.flags = static_cast<uint16_t>(command.flags & ~kOperationSaveUndo);
            ASSERT_EQ(command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr), 0);
            // The reference works from the separate bytes vector, since the plane itself has been
            // overwritten by now.
            EXPECT_EQ(ReadPlanePixels(image->planes[0]), EmbossReference(bytes, w, h, c, command.Parameters()));
        }
    }
}

TEST_F(EmbossPlaneTest, ARectangleIsEmbossedFromItsSurroundingsAndNothingElseChanges)
{
    const int w = 40, h = 30;
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    ImageDescriptorRecord* image = Image(8, 1, w, h, bytes);
    EmbossCommand command;
    Quiet(command, 5, 100, 50, 0);
    // Right and bottom are exclusive: the rectangle covers columns 10 to 29 and rows 5 to 19.
    const ShortRect rect(10, 5, 30, 20);
    ASSERT_EQ(command.RunOnPlanes(&image->planes[0], &rect, &image->planes[0], &rect), 0);
    // The reference filters the whole image and is then cropped. At this angle the points lie two
    // columns left and right, so column 10 must read column 8 from outside the rectangle and not a
    // repeat of the rectangle's own edge.
    const std::vector<uint8_t> whole = EmbossReference(bytes, w, h, 1, command.Parameters());
    const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 5 && y < 20;
            ASSERT_EQ(after[y * w + x], inside ? whole[y * w + x] : bytes[y * w + x]) << x << "," << y;
        }
}

TEST_F(EmbossPlaneTest, ANarrowSelectionIsEmbossedOnlyByAWindowThatFitsIt)
{
    std::vector<uint8_t> bytes(20 * 12);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13);
    // With a selection 4 pixels wide, size 3 runs and returns 0, while sizes 5 and 7 are wider
    // than it and return 1.
    for (auto [size, status] : {std::pair{3, 0}, std::pair{5, 1}, std::pair{7, 1}}) {
        SCOPED_TRACE(size);
        ImageDescriptorRecord* image = Image(8, 1, 20, 12, bytes);
        image->planes[0].selection = ShortRect(6, 0, 10, 12); // 4 pixels wide
        EmbossCommand command;
        Quiet(command, size, 100, 50, 135);
        EXPECT_EQ(command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr), status);
        // One check for both outcomes: the pixels must be unchanged when the run was refused and
        // must differ when it succeeded.
        EXPECT_EQ(ReadPlanePixels(image->planes[0]) == bytes, status == 1);
    }
}

TEST_F(EmbossPlaneTest, AnIndexedImageIsRefusedUnchanged)
{
    std::vector<uint8_t> bytes(16 * 16);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    ImageDescriptorRecord* image = Image(8, 2, 16, 16, bytes);
    EmbossCommand command;
    Quiet(command, 3, 100, 50, 135);
    // The run is handed the plane, not the image, so the type is set on the plane itself too.
    image->planes[0].type = 2;
    EXPECT_EQ(command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr), 1);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), bytes);
}

TEST_F(EmbossPlaneTest, ARunWithTheImageBoundSavesUndoAndUndoBringsThePixelsBack)
{
    std::vector<uint8_t> bytes(24 * 3 * 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 5);
    ImageDescriptorRecord* image = Image(24, 3, 24, 20, bytes);
    EmbossCommand command;
    Quiet(command, 3, 100, 50, 45);
    // Binding the image gives the run something to attach its undo version to; the same image is
    // then passed to SwitchUndoVersion.
    command.destImage = image;
    ASSERT_EQ(command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), EmbossReference(bytes, 24, 20, 3, command.Parameters()));
    ShortRect changed;
    // Stepping to the older version must restore every byte, including those altered by clamping,
    // which could not be worked back from the result.
    ASSERT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), bytes);
}

TEST(EmbossRecordTest, RecordsThatWouldReadOutsideTheWindowAreRefusedAndThePreviousStays)
{
    EmbossCommand command;
    EmbossParameters good;
    SetupEmbossKernel(&good, 5, 70, 30, 90);
    // A good record is stored, sets kernelSize from its size and clears the dialog flag. It is the
    // state that each refusal below must leave in place.
    command.SetParameters(&good);
    EXPECT_EQ(command.flags & kOperationShowDialogNow, 0);
    EXPECT_EQ(command.kernelSize, 5);
    // The first three and the one with -3 fail on size: even, too large, too small or negative.
    // The others have a valid size but a point outside 0..size - 1, such as row 3 in a window of
    // 3.
    const EmbossParameters bad[] = {
        {4, 128, 127, 2, 2, 0, 0},  {9, 128, 127, 2, 2, 0, 0},  {1, 128, 127, 0, 0, 0, 0},
        {3, 128, 127, 3, 2, 0, 0},  {3, 128, 127, 2, 2, 0, -1}, {5, 128, 127, 5, 0, 0, 0},
        {-3, 128, 127, 0, 0, 0, 0}, {7, 128, 127, 0, 7, 0, 0},
    };
    for (const EmbossParameters& record : bad) {
        // Raised before each attempt because the good record cleared it; a refused record that
        // wrongly counted as accepted would clear it again.
        command.flags |= kOperationShowDialogNow;
        command.SetParameters(&record);
        EXPECT_EQ(std::memcmp(&command.Parameters(), &good, sizeof good), 0);
        EXPECT_EQ(command.kernelSize, 5);
        EXPECT_NE(command.flags & kOperationShowDialogNow, 0);
    }
    command.SetParameters(nullptr);
    EXPECT_NE(command.flags & kOperationShowDialogNow, 0);
    EXPECT_EQ(std::memcmp(&command.Parameters(), &good, sizeof good), 0);
}

// The options dialog run through the dialog kit on real windows.
class EmbossDialogTest : public EmbossPlaneTest {
protected:
    void SetUp() override
    {
        EmbossPlaneTest::SetUp();
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        // The remembered values outlive the command and a successful OK changes them, so they are
        // saved here and restored in TearDown for the tests that expect the defaults.
        saved_ = RememberedEmbossValues();
        // Each dialog that opens has its caption recorded and is then passed to the next queued
        // turn. A test must therefore push its turn before it starts the run.
        ui_.SetResponder([this](HWND dialog) {
            char caption[64] = "";
            GetWindowText(dialog, caption, sizeof caption);
            captions_.push_back(caption);
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        RememberedEmbossValues() = saved_;
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
        EmbossPlaneTest::TearDown();
    }
    static void Field(HWND dialog, int id, const char* text)
    {
        HWND edit = GetDlgItem(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        SetWindowText(edit, text);
        // Setting the text alone does not tell the dialog that the user has left the field. This
        // sends the notice an edit control gives its parent on losing focus, with id and code
        // packed in wParam and the control's handle in lParam.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    }
    static std::string Text(HWND dialog, int id)
    {
        char text[32] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }

    vl::platform::test::UiDriver ui_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    EmbossDialogValues saved_;
    vl::test::DialogTurns turns_;
    std::vector<std::string> captions_;
};

TEST_F(EmbossDialogTest, OkTakesTheTypedValuesRunsAndRemembersThem)
{
    std::vector<uint8_t> bytes(12 * 10);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 3);
    ImageDescriptorRecord* image = Image(8, 1, 12, 10, bytes);
    std::vector<std::string> shown;
    turns_.Push([&](HWND dialog) {
        // Read before anything is typed, so these are the values the dialog opened with.
        shown = {Text(dialog, kEmbossSizeItem), Text(dialog, kEmbossGainItem), Text(dialog, kEmbossLevelItem),
                 Text(dialog, kEmbossAngleItem)};
        Field(dialog, kEmbossSizeItem, "4");
        Field(dialog, kEmbossGainItem, "50");
        Field(dialog, kEmbossLevelItem, "20");
        Field(dialog, kEmbossAngleItem, "-180");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    EmbossCommand command;
    // The flags are cleared directly instead of through Quiet(), which would store a record and so
    // turn off the dialog this test needs.
    command.flags = static_cast<uint16_t>(command.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone));
    ASSERT_EQ(command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr), 0);
    EXPECT_EQ(captions_, std::vector<std::string>{"Emboss"});
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "100", "50", "135"}));
    EmbossParameters expected;
    // Built with size 5 although 4 was typed, because the set-up moves an even size to the next
    // odd window.
    SetupEmbossKernel(&expected, 5, 50, 20, -180);
    EXPECT_EQ(std::memcmp(&command.Parameters(), &expected, sizeof expected), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), EmbossReference(bytes, 12, 10, 1, expected));
    // The size is remembered as typed, 4, not as the 5 stored in the record.
    EXPECT_EQ(RememberedEmbossValues().size, 4);
    EXPECT_EQ(RememberedEmbossValues().angle, -180);
    // The dialog is armed again for the next run from the menu.
    EXPECT_NE(command.flags & kOperationShowDialogNow, 0);
}

TEST_F(EmbossDialogTest, CancelKeepsTheRecordAndTheImage)
{
    std::vector<uint8_t> bytes(12 * 10);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 3);
    ImageDescriptorRecord* image = Image(8, 1, 12, 10, bytes);
    turns_.Push([&](HWND dialog) {
        // Both values differ from the defaults, so any that leaked into the record or the
        // remembered values would show below.
        Field(dialog, kEmbossSizeItem, "7");
        Field(dialog, kEmbossAngleItem, "90");
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EmbossCommand command;
    const EmbossParameters before = command.Parameters();
    EXPECT_EQ(command.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr), 1);
    // Status 1 is also what a refused run returns; one recorded caption shows that the dialog did
    // open and that Cancel ended the run.
    EXPECT_EQ(captions_.size(), 1u);
    EXPECT_EQ(std::memcmp(&command.Parameters(), &before, sizeof before), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), bytes);
    EXPECT_EQ(RememberedEmbossValues().size, 3);
    EXPECT_EQ(RememberedEmbossValues().angle, 135);
}

} // namespace
