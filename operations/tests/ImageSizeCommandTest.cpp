// The image size, canvas, resolution, printed size and rotate-by-angle
// commands, driven headless through their dialogs on images in the real
// tiled memory: how the fields follow each other and the unit, what OK
// changes (the requests that reach the region transform, pixels,
// resolutions, undo) and what it refuses.
#include "operations/geometry/ImageSizeCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "operations/geometry/TiledTransform.h"
#include "operations/tests/SizeAndFixTestSupport.h"
#include "services/Status.h"

namespace {

using size_fix_test::TransformCalls;
using size_fix_test::ErrorReports;

// The tests queue what the user does as a callback in turns_, then call RunImageSizeCommand, which
// hands the dialog's window to that callback. The queue has to be filled first, because the
// command returns only when its dialog is finished. The image, its window, the recorded transform
// calls and the error reports are then checked.
class ImageSizeCommandTest : public size_fix_test::SizeFixTest {
protected:
    void SetUp() override
    {
        SizeFixTest::SetUp();
        // The dialogs' choices (proportions, canvas placement, angle, direction) outlive a
        // command, so a test that changes them would alter the starting state of the next one.
        // They are put back to their defaults before and after a test.
        ResetImageSizeChoices();
    }
    void TearDown() override
    {
        ResetImageSizeChoices();
        SizeFixTest::TearDown();
    }
};

// Follows the fields through one dialog: coupled typing in both directions, typing with the check
// off, the check turned on again, then a change of unit. It ends with Cancel, so the image must
// come out untouched although the fields have moved on to another size.
TEST_F(ImageSizeCommandTest, KeepingProportionsCouplesTheSidesAndAUnitChangeRedisplaysEverything)
{
    ImageDescriptorRecord* image = NoiseImage(200, 100, 1);
    ImageWindowRecord* window = WindowFor(image);
    turns_.Push([](HWND d) {
        EXPECT_EQ(Text(d, kImageSizeCurrentWidth), "200");
        EXPECT_EQ(Text(d, kImageSizeNewHeight), "100");
        EXPECT_EQ(Text(d, kImageSizeFirstLabel), "pixels");
        EXPECT_TRUE(Checked(d, kImageSizeKeepProportions));
        // With the check on, the other side follows the picture's own proportions: 300 x 100 / 200
        // = 150.
        TypeInto(d, kImageSizeNewWidth, "300");
        EXPECT_EQ(Text(d, kImageSizeNewHeight), "150");
        // (51 x 200 + 50) / 100
        TypeInto(d, kImageSizeNewHeight, "51");
        EXPECT_EQ(Text(d, kImageSizeNewWidth), "102");
        // This press turns the check off, so the next width leaves the height at the 51 typed
        // before.
        Press(d, kImageSizeKeepProportions);
        TypeInto(d, kImageSizeNewWidth, "400");
        EXPECT_EQ(Text(d, kImageSizeNewHeight), "51");
        // Turning the check on applies the width's rule.
        Press(d, kImageSizeKeepProportions);
        // The height comes from the picture's 200 x 100, not from the pair just shown: 400 x 100 /
        // 200 = 200, whatever the 51 was.
        EXPECT_EQ(Text(d, kImageSizeNewHeight), "200");
        // Inches at 72 pixels per inch: every field and every label.
        ChooseEntry(d, kImageSizeUnitItem, 1);
        // The tolerance lies just above half a hundredth, so a field rounded to two decimals
        // passes: 200 / 72 = 2.777... may read 2.78.
        EXPECT_NEAR(Number(d, kImageSizeCurrentWidth), 200.0 / 72, 0.006);
        EXPECT_NEAR(Number(d, kImageSizeCurrentHeight), 100.0 / 72, 0.006);
        EXPECT_NEAR(Number(d, kImageSizeNewWidth), 400.0 / 72, 0.006);
        EXPECT_NEAR(Number(d, kImageSizeNewHeight), 200.0 / 72, 0.006);
        // The four unit labels have consecutive ids counted from kImageSizeFirstLabel; renumbering
        // one of them would break this loop.
        for (int label = 0; label < 4; ++label)
            EXPECT_EQ(Text(d, kImageSizeFirstLabel + label), "inches");
        Press(d, IDCANCEL);
    });
    // A cancelled dialog counts as success, status 0, and leaves neither a transform request nor
    // an undo step.
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeImageSize), 0);
    EXPECT_EQ(image->width, 200);
    EXPECT_TRUE(TransformCalls().empty());
    EXPECT_FALSE(CanUndo(image));
}

TEST_F(ImageSizeCommandTest, ImageSizeResamplesOrOnlyTakesOverThePlaneResolution)
{
    struct Case {
        const char* what;
        const char* width; // null: OK on the values shown
        // Written to the plane only. When it differs from the image's own resolution, OK without
        // an edit still has something to do: the image takes over the plane's value and an undo
        // step is saved, but no pixel is resampled.
        uint16_t planeResolution;
        bool undo;
        int16_t newWidth, newHeight;
    };
    const Case cases[] = {
        {"nothing changed", nullptr, 72, false, 200, 100},
        {"another plane resolution", nullptr, 144, true, 200, 100},
        {"twice the size", "400", 72, true, 400, 200},
    };
    for (const Case& c : cases) {
        // The record of transform calls is shared by the cases, so it is emptied before each one;
        // otherwise the count of one call below would include earlier requests.
        TransformCalls().clear();
        ImageDescriptorRecord* image = NoiseImage(200, 100, 2);
        image->planes[0].xResolution = image->planes[0].yResolution = c.planeResolution;
        ImageWindowRecord* window = WindowFor(image);
        const char* width = c.width;
        turns_.Push([width](HWND d) {
            if (width != nullptr)
                TypeInto(d, kImageSizeNewWidth, width);
            Press(d, IDOK);
        });
        EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeImageSize), 0) << c.what;
        EXPECT_EQ(CanUndo(image), c.undo) << c.what;
        EXPECT_EQ(image->xResolution, c.planeResolution) << c.what;
        EXPECT_EQ(image->yResolution, c.planeResolution) << c.what;
        EXPECT_EQ(image->width, c.newWidth) << c.what;
        EXPECT_EQ(image->height, c.newHeight) << c.what;
        if (c.width == nullptr) {
            EXPECT_TRUE(TransformCalls().empty()) << c.what;
            // Without a typed width no transform call was recorded, so reading entry 0 below would
            // go past the end of the list.
            continue;
        }
        ASSERT_EQ(TransformCalls().size(), 1u) << c.what;
        // Scales are in 256ths, 256 being unchanged size: 400 x 256 / 200 = 512 for the width, and
        // the coupled height gives the same, 200 x 256 / 100.
        EXPECT_EQ(TransformCalls()[0].xScale, 512);
        EXPECT_EQ(TransformCalls()[0].yScale, 512);
        // Positions are in eighths of a pixel, less 4 for half a pixel: half the new width gives 8
        // x 200 - 4 = 1596, half the new height 8 x 100 - 4 = 796.
        EXPECT_EQ(TransformCalls()[0].centre.x, 1596);
        EXPECT_EQ(TransformCalls()[0].centre.y, 796);
        EXPECT_EQ(window->zoomedWidth, 400);
    }
    EXPECT_EQ(GetImageSizeChoices().keepProportions, 1);
}

// A picture outside a dialog's limits (smaller than its least size, at a
// resolution below its least) starts the fields at its own values: OK
// without an edit changes nothing.
TEST_F(ImageSizeCommandTest, OkWithoutAnEditLeavesAPictureOutsideTheLimitsAsItIs)
{
    struct Case {
        const char* what;
        int16_t command;
        int width, height;
        uint16_t resolution;
        // The field whose starting text is checked. The first case looks at the height, because
        // there the short side is the height of 10; the resolution case looks at a resolution
        // field.
        int16_t newWidthItem;
    };
    const Case cases[] = {
        {"image size, 100 x 10", kSizeCodeImageSize, 100, 10, 72, kImageSizeNewHeight},
        {"image size, 20 x 20", kSizeCodeImageSize, 20, 20, 72, kImageSizeNewWidth},
        {"canvas, 5 x 5", kSizeCodeCanvasSize, 5, 5, 72, kCanvasNewWidth},
        {"printed size, 5 x 5", kSizeCodePrintedSize, 5, 5, 72, kPrintedSizeNewWidth},
        {"resolution, 40 dots per inch", kSizeCodeResolution, 50, 40, 40, kResolutionNewX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransformCalls().clear();
        ImageDescriptorRecord* image = NoiseImage(c.width, c.height, 3);
        image->xResolution = image->yResolution = c.resolution;
        // The plane must agree with the image here. If they differed, OK in the image size dialog
        // would take over the plane's resolution and save an undo step, and the case would fail
        // for a reason it does not test.
        image->planes[0].xResolution = image->planes[0].yResolution = c.resolution;
        ImageWindowRecord* window = WindowFor(image);
        std::string shown;
        const int16_t item = c.newWidthItem;
        turns_.Push([&shown, item](HWND d) {
            // The text is copied out while the dialog exists; by the time the command has
            // returned, the field can no longer be read.
            shown = Text(d, item);
            Press(d, IDOK);
        });
        EXPECT_EQ(RunImageSizeCommand(window, c.command), 0);
        // The resolution case expects the resolution, the case that reads the height expects the
        // height, and the rest expect the width: 100 x 10 must start at 10, 5 x 5 at 5.
        const int expected =
            c.command == kSizeCodeResolution ? c.resolution : (item == kImageSizeNewHeight ? c.height : c.width);
        EXPECT_NEAR(std::atof(shown.c_str()), expected, 0.001) << shown;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->xResolution, c.resolution);
        EXPECT_EQ(image->yResolution, c.resolution);
        EXPECT_TRUE(TransformCalls().empty());
        EXPECT_FALSE(CanUndo(image));
    }
}

// Centimetres and pixels per centimetre show one decimal: 150 x 169 pixels
// at 300 dots per inch read "1.3" x "1.4" cm, which are 154 x 165 pixels.
// OK on the values the dialog itself shows keeps the picture as it is.
TEST_F(ImageSizeCommandTest, OkOnRoundedValuesInAnotherUnitChangesNothing)
{
    struct Case {
        const char* what;
        int16_t command;
        int16_t unitList;
        // An index into that dialog's own unit list. Centimetres are entry 2 in the size lists,
        // while pixels per centimetre are entry 1 in the resolution list.
        int unitEntry;
        // Two presses leave the check as it was, but turning it on recomputes the coupled field.
        // Were that done from the rounded 1.3 cm, the width would count as 154 pixels and the
        // height would become about 154 x 169 / 150 = 173 instead of 169.
        int16_t toggle; // a check box pressed twice first (0: none)
    };
    const Case cases[] = {
        {"image size in cm", kSizeCodeImageSize, kImageSizeUnitItem, 2, 0},
        {"image size in cm, proportions checked again", kSizeCodeImageSize, kImageSizeUnitItem, 2,
         kImageSizeKeepProportions},
        {"canvas in cm", kSizeCodeCanvasSize, kCanvasUnitItem, 2, 0},
        {"printed size in cm", kSizeCodePrintedSize, kPrintedSizeUnitItem, 2, 0},
        {"resolution in pixels/cm", kSizeCodeResolution, kResolutionUnitItem, 1, 0},
        {"resolution in pixels/cm, same check again", kSizeCodeResolution, kResolutionUnitItem, 1,
         kResolutionSameItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransformCalls().clear();
        ImageDescriptorRecord* image = NoiseImage(150, 169, 3);
        image->xResolution = image->yResolution = 300;
        image->planes[0].xResolution = image->planes[0].yResolution = 300;
        ImageWindowRecord* window = WindowFor(image);
        turns_.Push([&c](HWND d) {
            ChooseEntry(d, c.unitList, c.unitEntry);
            if (c.toggle != 0) {
                Press(d, c.toggle);
                Press(d, c.toggle);
            }
            Press(d, IDOK);
        });
        EXPECT_EQ(RunImageSizeCommand(window, c.command), 0);
        EXPECT_EQ(image->width, 150);
        EXPECT_EQ(image->height, 169);
        // 300 dots per inch are 118.11 per centimetre and read 118.1; the resolution must still be
        // exactly 300 afterwards, with no undo step for the rounding.
        EXPECT_EQ(image->xResolution, 300);
        EXPECT_EQ(image->yResolution, 300);
        EXPECT_TRUE(TransformCalls().empty());
        EXPECT_FALSE(CanUndo(image));
    }

    // A value typed in the unit is read as typed: 1.3 cm are 154 pixels.
    TransformCalls().clear();
    ImageDescriptorRecord* image = NoiseImage(150, 169, 4);
    image->xResolution = image->yResolution = 300;
    image->planes[0].xResolution = image->planes[0].yResolution = 300;
    ImageWindowRecord* window = WindowFor(image);
    turns_.Push([](HWND d) {
        ChooseEntry(d, kCanvasUnitItem, 2);
        // Only the height is typed. Both fields now read "1.3", yet the untouched width stays at
        // its 150 pixels while the typed height becomes 1.3 / 2.54 x 300 = 153.5, rounded to 154.
        // What counts is whether a field was edited, not what it shows.
        TypeInto(d, kCanvasNewHeight, "1.3");
        Press(d, IDOK);
    });
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeCanvasSize), 0);
    EXPECT_EQ(image->width, 150);
    EXPECT_EQ(image->height, 154);
}

// Guards the unrounded value behind a field against two things that could replace it with the
// rounded text: the focus leaving the field and the change back to pixels.
TEST_F(ImageSizeCommandTest, SwitchingUnitsBackAndForthWithoutTypingChangesNothing)
{
    // 150 x 169 pixels at 300 dpi show as 1.3 x 1.4 cm. The fields are read
    // as the focus leaves them; back in pixels they must say 150 and 169
    // again, and OK must leave the picture alone.
    struct Case {
        const char* what;
        int16_t command;
        int16_t unitList;
        int16_t width, height;
    };
    const Case cases[] = {
        {"image size", kSizeCodeImageSize, kImageSizeUnitItem, kImageSizeNewWidth, kImageSizeNewHeight},
        {"canvas", kSizeCodeCanvasSize, kCanvasUnitItem, kCanvasNewWidth, kCanvasNewHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransformCalls().clear();
        ImageDescriptorRecord* image = NoiseImage(150, 169, 5);
        image->xResolution = image->yResolution = 300;
        image->planes[0].xResolution = image->planes[0].yResolution = 300;
        ImageWindowRecord* window = WindowFor(image);
        turns_.Push([&c](HWND d) {
            ChooseEntry(d, c.unitList, 2);
            EXPECT_EQ(Text(d, c.width), "1.3");
            // Three moves are needed for both fields to lose the focus once: the second takes it
            // from the width, the third from the height.
            SetFocus(GetDlgItem(d, c.width));
            SetFocus(GetDlgItem(d, c.height));
            SetFocus(GetDlgItem(d, c.width));
            ChooseEntry(d, c.unitList, 0);
            // Reading the shown 1.3 cm back would give 154 here, and 1.4 cm would give 165.
            EXPECT_EQ(Text(d, c.width), "150");
            EXPECT_EQ(Text(d, c.height), "169");
            Press(d, IDOK);
        });
        EXPECT_EQ(RunImageSizeCommand(window, c.command), 0);
        EXPECT_EQ(image->width, 150);
        EXPECT_EQ(image->height, 169);
        EXPECT_TRUE(TransformCalls().empty());
        EXPECT_FALSE(CanUndo(image));
    }
}

// The sizes asked for are allowed; the factor is what the transform cannot
// take, so the message is the transform's, not one that calls the image too
// large.
TEST_F(ImageSizeCommandTest, AFactorBeyondSixteenBitsOrOfZeroIsRefusedBeforeAnythingIsSaved)
{
    // 32 to 12287 pixels is a factor of 98296 / 256; 12287 to 32 one of 0;
    // 1 to 200 one of 51200 / 256.
    struct Case {
        int width, height;
        const char* newWidth;
    };
    const Case cases[] = {{32, 40, "12287"}, {12287, 40, "32"}, {1, 1, "200"}};
    for (const Case& c : cases) {
        ErrorReports().clear();
        ImageDescriptorRecord* image = NoiseImage(c.width, c.height, 3);
        ImageWindowRecord* window = WindowFor(image);
        const char* newWidth = c.newWidth;
        turns_.Push([newWidth](HWND d) {
            // Turned off so that the height keeps its value. With the check on, 12287 from 32 x 40
            // would ask for a height of about 15359, beyond the side limit, and a different
            // refusal would answer first.
            Press(d, kImageSizeKeepProportions);
            TypeInto(d, kImageSizeNewWidth, newWidth);
            Press(d, IDOK);
        });
        EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeImageSize), kStatusTransformFailed) << c.newWidth;
        // A report is a pair: the command's own status first, then the cause, here the transform's
        // code for a request it cannot take.
        ASSERT_EQ(ErrorReports().size(), 1u);
        EXPECT_EQ(ErrorReports()[0].first, kStatusTransformFailed);
        EXPECT_EQ(ErrorReports()[0].second, kTransformBadRequest);
        EXPECT_FALSE(CanUndo(image));
        EXPECT_EQ(image->width, c.width);
        EXPECT_TRUE(TransformCalls().empty());
        // The turn presses the check exactly once and counts on finding it on. If the unchecked
        // state were carried over, the next case's press would turn it on again.
        ResetImageSizeChoices();
    }
    int16_t scale = 0;
    // The largest factor that fits a signed 16-bit value: 32767 x 256 / 256 = 32767. One pixel
    // more overflows it and is refused.
    EXPECT_EQ(ResampleScale(32767, 256, &scale), 0);
    EXPECT_EQ(scale, 32767);
    EXPECT_EQ(ResampleScale(32768, 256, &scale), kTransformBadRequest);
    // The factor is cut, not rounded: 256 / 257 is just under 1 and becomes 0, which is refused.
    // Rounding would let it through as 1.
    EXPECT_EQ(ResampleScale(1, 257, &scale), kTransformBadRequest);
}

// One command gets two turns: the first types a refused width, the second corrects it in the same
// dialog. The pixels are then compared with the part of the old image that the chosen placement
// keeps.
TEST_F(ImageSizeCommandTest, ACanvasKeepsTheTopLeftOrTheCentreAndRefusesASideAtTheLimit)
{
    const int W = 40, H = 30;
    struct Case {
        int placementItem;
        int dx, dy; // where the new canvas's (0, 0) lay in the image
    };
    // Centred: the source centre (8 x 20 - 4, 8 x 15 - 4) lands on the new
    // canvas's centre, so the new (0, 0) was the old (15, 10).
    const Case cases[] = {{kCanvasTopLeftItem, 0, 0}, {kCanvasCentreItem, 15, 10}};
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = NoiseImage(W, H, 4);
        ImageWindowRecord* window = WindowFor(image);
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        const int item = c.placementItem;
        turns_.Push([](HWND d) {
            EXPECT_EQ(Text(d, kCanvasNewWidth), "40");
            // The limit itself is already too large; 12287 is the largest width accepted for this
            // picture.
            TypeInto(d, kCanvasNewWidth, "12288");
            Press(d, IDOK);
        });
        // The dialog stays open after the refusal.
        turns_.Push([item](HWND d) {
            TypeInto(d, kCanvasNewWidth, "10");
            TypeInto(d, kCanvasNewHeight, "10");
            Press(d, item);
            Press(d, IDOK);
        });
        ErrorReports().clear();
        // The command ends with 0 in spite of the refusal, because the second OK succeeded; the
        // refusal shows only in the error reports.
        EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeCanvasSize), 0);
        ASSERT_EQ(ErrorReports().size(), 1u);
        EXPECT_EQ(ErrorReports()[0].first, kStatusImageSideTooLarge);
        EXPECT_EQ(ErrorReports()[0].second, kStatusImageSideTooLarge);
        ASSERT_EQ(image->width, 10);
        ASSERT_EQ(image->height, 10);
        const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);
        // Both buffers hold three bytes per pixel without row padding, so a row is 10 x 3 bytes in
        // the new image and W x 3 in the old. Centred, the new (0, 0) is compared with the old
        // byte (10 x 40 + 15) x 3 = 1245.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(after[(y * 10 + x) * 3 + k], before[((y + c.dy) * W + x + c.dx) * 3 + k])
                        << item << " at " << x << "," << y;
        // The placement is remembered as the id of the pressed button, so the choice can be
        // compared with the item directly.
        EXPECT_EQ(GetImageSizeChoices().canvasPlacement, item);
    }
}

// The message of a refused size names the largest sides that are still
// accepted: one below the limit, which is itself refused.
TEST_F(ImageSizeCommandTest, TheTooLargeMessageNamesTheLargestSidesAccepted)
{
    char text[512] = "";
    // The message's string id is the status code with its sign turned, so the code and the
    // resource must be changed together.
    ASSERT_GT(LoadString(host_->Resources(), -kStatusImageSideTooLarge, text, sizeof text), 0);
    const std::string message = text;
    EXPECT_NE(message.find("at most " + std::to_string(PlaneSideLimit(24) - 1) + " pixels"), std::string::npos)
        << message;
    EXPECT_NE(message.find("(" + std::to_string(PlaneSideLimit(1) - 1) + " for black-and-white"), std::string::npos)
        << message;
    // The limits must not appear in the text at all, since a side of exactly that size is refused.
    for (int16_t depth : {24, 1})
        EXPECT_EQ(message.find(std::to_string(PlaneSideLimit(depth))), std::string::npos) << message;
}

// Runs the command twice on one image: first with both directions tied together, then apart. The
// second run starts from the result of the first, so its 144 is the value the first OK stored.
TEST_F(ImageSizeCommandTest, ResolutionSetsBothDirectionsAndLeavesThePixels)
{
    ImageDescriptorRecord* image = NoiseImage(50, 40, 5);
    ImageWindowRecord* window = WindowFor(image);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    turns_.Push([](HWND d) {
        EXPECT_TRUE(Checked(d, kResolutionSameItem));
        EXPECT_EQ(Number(d, kResolutionNewX), 72.0);
        // The coupling works from either field: typing Y moves X, and typing X below moves Y.
        TypeInto(d, kResolutionNewY, "100");
        EXPECT_EQ(Number(d, kResolutionNewX), 100.0);
        TypeInto(d, kResolutionNewX, "144");
        EXPECT_EQ(Number(d, kResolutionNewY), 144.0);
        // Per centimetre: every resolution field and label.
        ChooseEntry(d, kResolutionUnitItem, 1);
        // One decimal is shown here, so the tolerance is just over half a tenth: 72 / 2.54 = 28.35
        // may read 28.3 or 28.4.
        EXPECT_NEAR(Number(d, kResolutionCurrentX), 72 / 2.54, 0.06);
        EXPECT_NEAR(Number(d, kResolutionNewY), 144 / 2.54, 0.06);
        EXPECT_EQ(Text(d, kResolutionFirstLabel + 3), "pixels/cm");
        Press(d, IDOK);
    });
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeResolution), 0);
    EXPECT_EQ(image->xResolution, 144);
    EXPECT_EQ(image->yResolution, 144);
    // The planes carry a resolution of their own, which has to follow the image's; a leftover
    // difference would count as a change at the next image size command.
    EXPECT_EQ(image->planes[0].xResolution, 144);
    EXPECT_EQ(image->planes[0].yResolution, 144);
    // The printed width is kept in twips, 1440 to the inch: 50 pixels at 144 dots per inch are 500
    // twips.
    EXPECT_EQ(image->widthTwips, 50 * 1440 / 144);
    EXPECT_EQ(image->changed, 1);
    EXPECT_TRUE(CanUndo(image));
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_TRUE(TransformCalls().empty());

    // Without the same-in-both check the directions go their own ways.
    turns_.Push([](HWND d) {
        EXPECT_TRUE(Checked(d, kResolutionSameItem));
        Press(d, kResolutionSameItem);
        TypeInto(d, kResolutionNewY, "300");
        EXPECT_EQ(Number(d, kResolutionNewX), 144.0);
        Press(d, IDOK);
    });
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeResolution), 0);
    EXPECT_EQ(image->xResolution, 144);
    EXPECT_EQ(image->yResolution, 300);
}

TEST_F(ImageSizeCommandTest, TheHighestResolutionTypedPerCentimetreAsShownIsTaken)
{
    // 2400 dots per inch, the highest, show as 944.9 per centimetre; typed
    // so, OK takes it as 2400 without a range message.
    ImageDescriptorRecord* image = NoiseImage(50, 40, 5);
    ImageWindowRecord* window = WindowFor(image);
    turns_.Push([](HWND d) {
        ChooseEntry(d, kResolutionUnitItem, 1);
        // 944.9 x 2.54 is 2400.046, slightly above the highest value, so it has to be rounded to
        // whole dots per inch before the range is checked.
        TypeInto(d, kResolutionNewX, "944.9");
        EXPECT_EQ(Text(d, kResolutionNewY), "944.9");
        Press(d, IDOK);
    });
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeResolution), 0);
    EXPECT_EQ(image->xResolution, 2400);
    EXPECT_EQ(image->yResolution, 2400);
}

// The printed size is changed through the resolution alone: the same 100 pixels spread over twice
// the width give 100 x 100 / 200 = 50 dots per inch, and the pixels stay as they are.
TEST_F(ImageSizeCommandTest, DoublingThePrintedWidthHalvesBothResolutions)
{
    ImageDescriptorRecord* image = NoiseImage(100, 50, 6);
    image->xResolution = image->yResolution = 100;
    ImageWindowRecord* window = WindowFor(image);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    turns_.Push([](HWND d) {
        EXPECT_EQ(Text(d, kPrintedSizeCurrentWidth), "100");
        TypeInto(d, kPrintedSizeNewWidth, "200");
        EXPECT_EQ(Text(d, kPrintedSizeNewHeight), "100");
        Press(d, IDOK);
    });
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodePrintedSize), 0);
    EXPECT_EQ(image->xResolution, 50);
    EXPECT_EQ(image->yResolution, 50);
    EXPECT_EQ(image->width, 100);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_TRUE(CanUndo(image));
}

TEST_F(ImageSizeCommandTest, TurningBackByNinetyEitherWayIsTheSameAndZeroDoesNothing)
{
    // Runs one rotation on a fresh image and returns it for inspection. The same size and seed
    // give the same pixels at each call, which is what makes the results comparable with each
    // other and with the source built below.
    auto rotate = [this](const char* degrees, int direction) {
        ImageDescriptorRecord* image = NoiseImage(30, 20, 7);
        ImageWindowRecord* window = WindowFor(image);
        turns_.Push([degrees, direction](HWND d) {
            TypeInto(d, kRotateAngleItem, degrees);
            Press(d, direction);
            Press(d, IDOK);
        });
        EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeRotateByAngle), 0);
        return image;
    };
    ImageDescriptorRecord* counter = rotate("-90", kRotateClockwiseItem);
    ImageDescriptorRecord* clockwiseBack = rotate("90", kRotateCounterItem);
    // The choices hold the last run: the angle as typed, with the direction kept apart from its
    // sign.
    EXPECT_EQ(GetImageSizeChoices().angleDegrees, 90);
    EXPECT_EQ(GetImageSizeChoices().angleDirection, kRotateCounterItem);
    // The canvas takes the turned bounds.
    ASSERT_EQ(counter->width, 20);
    ASSERT_EQ(counter->height, 30);
    EXPECT_EQ(ReadPlanePixels(counter->planes[0]), ReadPlanePixels(clockwiseBack->planes[0]));
    const std::vector<uint8_t> source = ReadPlanePixels(NoiseImage(30, 20, 7)->planes[0]);
    const std::vector<uint8_t> turned = ReadPlanePixels(counter->planes[0]);
    // A quarter turn counter-clockwise: the old top-right corner is the new
    // top-left.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(turned[k], source[29 * 3 + k]);

    ImageDescriptorRecord* unturned = rotate("0", kRotateClockwiseItem);
    EXPECT_FALSE(CanUndo(unturned));
    EXPECT_EQ(unturned->width, 30);
}

// The canvas grows to the box around the turned picture: at 30 degrees, 100 x 60 needs 86.6 + 30 =
// 116.6 by 50 + 51.96 = 101.96 pixels, rounded up to 117 x 102.
TEST_F(ImageSizeCommandTest, ATurnByAnyAngleGrowsTheCanvasToTheTurnedBounds)
{
    ImageDescriptorRecord* image = NoiseImage(100, 60, 8);
    ImageWindowRecord* window = WindowFor(image);
    turns_.Push([](HWND d) {
        EXPECT_EQ(Text(d, kRotateAngleItem), "45");
        TypeInto(d, kRotateAngleItem, "30");
        Press(d, IDOK);
    });
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeRotateByAngleAgain), 0);
    const double r = 3.14159265358979 / 6;
    // The small subtraction keeps floating-point noise just above a whole number from being
    // rounded up to one pixel more.
    EXPECT_EQ(image->width, static_cast<int>(std::ceil(100 * std::cos(r) + 60 * std::sin(r) - 1e-6)));
    EXPECT_EQ(image->height, static_cast<int>(std::ceil(100 * std::sin(r) + 60 * std::cos(r) - 1e-6)));
    ASSERT_EQ(TransformCalls().size(), 1u);
    // Angles reach the transform in tenths of a degree, so 30 degrees are 300.
    EXPECT_EQ(TransformCalls()[0].angle, 300);
    EXPECT_EQ(TransformCalls()[0].target.right, image->width);
}

TEST_F(ImageSizeCommandTest, EngineCommandFiftyOneSixtyEightLeavesTheImageAndItsWindowAlone)
{
    ImageDescriptorRecord* image = NoiseImage(40, 30, 12);
    // Not the default zoom, so a command that reset the window's view would show up in the
    // comparisons below.
    ImageWindowRecord* window = WindowFor(image, 2, 1);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    // A copy of the record's contents, since the pointer would show the same values as the window
    // after the command.
    const ImageWindowRecord windowBefore = *window;
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeNothing), 0);
    EXPECT_EQ(dialogsShown_, 0);
    EXPECT_TRUE(TransformCalls().empty());
    EXPECT_TRUE(ErrorReports().empty());
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 30);
    EXPECT_EQ(image->changed, 0);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_EQ(window->image, image);
    EXPECT_EQ(window->zoomNumerator, windowBefore.zoomNumerator);
    EXPECT_EQ(window->zoomDenominator, windowBefore.zoomDenominator);
    EXPECT_EQ(window->zoomedWidth, windowBefore.zoomedWidth);
    EXPECT_EQ(window->zoomedHeight, windowBefore.zoomedHeight);
    EXPECT_EQ(window->visible.left, windowBefore.visible.left);
    EXPECT_EQ(window->visible.top, windowBefore.visible.top);
    EXPECT_EQ(window->visible.right, windowBefore.visible.right);
    EXPECT_EQ(window->visible.bottom, windowBefore.visible.bottom);
}

TEST_F(ImageSizeCommandTest, TenDegreesTurnThePictureThroughTheTiledTransformAndUndoBringsItBack)
{
    // Has to come before the command, because this test checks the pixels the turn produces and
    // not only the request for it.
    InstallTiledTransform();
    // A flat picture: the turned copy is that colour wherever the turned
    // source covers it, the corners it uncovers are the background.
    ImageDescriptorRecord* image = NoiseImage(80, 50, 1);
    WritePlanePixels(image->planes[0], std::vector<uint8_t>(80 * 50 * 3, 90));
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    ImageWindowRecord* window = WindowFor(image);
    turns_.Push([](HWND d) {
        TypeInto(d, kRotateAngleItem, "10");
        Press(d, kRotateClockwiseItem);
        Press(d, IDOK);
    });
    EXPECT_EQ(RunImageSizeCommand(window, kSizeCodeRotateByAngle), 0);
    // The first report is read for the message only when the check fails, and then the list has an
    // entry.
    EXPECT_TRUE(ErrorReports().empty()) << ErrorReports()[0].first;
    const double r = 3.14159265358979 / 18;
    // At 10 degrees: 78.79 + 8.68 = 87.47, so 88 wide; the height is 13.89 + 49.24 = 63.13, so 64.
    const int width = static_cast<int>(std::ceil(80 * std::cos(r) + 50 * std::sin(r) - 1e-6));
    const int height = static_cast<int>(std::ceil(80 * std::sin(r) + 50 * std::cos(r) - 1e-6));
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    const std::vector<uint8_t> turned = ReadPlanePixels(image->planes[0]);
    // Reads the first of a pixel's three bytes, which is enough because the picture has 90 in all
    // of them.
    auto at = [&](int x, int y) { return turned[(static_cast<size_t>(y) * width + x) * 3]; };
    EXPECT_EQ(at(width / 2, height / 2), 90);
    // At half height the turned picture reaches about 40 / cos 10 = 40.6 pixels to either side of
    // the middle at 44, so its edge lies near 3 and column 10 is well inside.
    EXPECT_EQ(at(10, height / 2), 90);
    for (int corner : {0, 1})
        EXPECT_NE(at(corner * (width - 1), corner * (height - 1)), 90) << "corner " << corner;
    EXPECT_NE(at(width - 1, 0), 90);
    EXPECT_EQ(image->changed, 1);

    ShortRect area;
    // One step back must undo the larger canvas together with the pixels, so the size is checked
    // before the contents.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->width, 80);
    EXPECT_EQ(image->height, 50);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

} // namespace
