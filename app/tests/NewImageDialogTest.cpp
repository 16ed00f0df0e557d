// The New Image dialog driven through the dialog kit: its start values in
// the program's units, the units and resolution changing what the fields
// show, the range of the sizes, what OK makes of a record, Cancel, and a
// record that gets no memory.
#include "app/tests/OpeningTestSupport.h"

#include "app/MessageText.h"
#include "app/NewImageDialog.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogProcedure.h"
#include "services/Units.h"

namespace {

// What the dialog's fields and labels show.
struct NewImageShown {
    // Kept as the text on screen, not as numbers, so a test also checks rounding and decimals,
    // such as 8.89 for 640 pixels at 72 per inch.
    std::string width, height, resolution;
    std::string widthUnit, heightUnit, resolutionUnit;
    // Stays 0 when no colour mode button is checked.
    int mode = 0;
    // The position in the units list, or -1 when nothing is selected, which is also what
    // CB_GETCURSEL returns then.
    int units = -1;
    bool operator==(const NewImageShown&) const = default;
};

// googletest prints both sides of a failed comparison through this, so a mismatch shows readable
// fields instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const NewImageShown& s)
{
    return out << s.width << " x " << s.height << " " << s.widthUnit << "/" << s.heightUnit << " at " << s.resolution
               << " " << s.resolutionUnit << " mode " << s.mode << " units " << s.units;
}

std::string NewImageText(HWND dialog, int id)
{
    // Starts empty, so an item that is missing gives an empty string; text past 127 characters is
    // cut.
    char text[128] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

NewImageShown ReadNewImageDialog(HWND dialog)
{
    NewImageShown shown;
    shown.width = NewImageText(dialog, kNewImageWidthItem);
    shown.height = NewImageText(dialog, kNewImageHeightItem);
    shown.resolution = NewImageText(dialog, kNewImageResolutionItem);
    shown.widthUnit = NewImageText(dialog, kNewImageWidthLabel);
    shown.heightUnit = NewImageText(dialog, kNewImageHeightLabel);
    shown.resolutionUnit = NewImageText(dialog, kNewImageResolutionLabel);
    // Relies on the mode buttons having consecutive ids from RGB to bitmap. If several were
    // checked, the last one would win.
    for (int id = kNewImageRgbButton; id <= kNewImageBitmapButton; ++id)
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
            shown.mode = id;
    shown.units = static_cast<int>(SendDlgItemMessage(dialog, kNewImageUnitsItem, CB_GETCURSEL, 0, 0));
    return shown;
}

std::string UnitName(int16_t unit)
{
    char name[80] = "";
    LoadUnitName(name, unit);
    return name;
}

// Picks an entry of the units list as the user would.
void PickUnits(HWND dialog, int index)
{
    HWND list = GetDlgItem(dialog, kNewImageUnitsItem);
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
    // real pick causes has to be sent by hand. Without it the dialog would not relabel or convert
    // its fields.
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kNewImageUnitsItem, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Positions in the units list, counted from 0. They are not the kUnit values, which the program
// and the kept values use.
constexpr int kPixelsEntry = 0;
constexpr int kInchesEntry = 1;
constexpr int kCentimetresEntry = 2;

// The values of the last accepted dialog live outside the fixture and outlast a test, so they are
// reset on both sides of each one. Otherwise a size accepted in one test would be the start value
// of the next.
class NewImageDialogTest : public opening_test::OpeningTest {
protected:
    void SetUp() override
    {
        // The base class makes app_, so it has to run before the units are set.
        OpeningTest::SetUp();
        ResetNewImageValues();
        app_->SetUnits(kUnitInches);
    }
    void TearDown() override
    {
        ResetNewImageValues();
        SetPreferenceUnits(kUnitInches);
        OpeningTest::TearDown();
    }

    // A turn that notes what the dialog shows, then cancels.
    opening_test::ModalScript::Turn NoteAndCancel(std::vector<NewImageShown>* seen)
    {
        // The fields are read before Cancel is pressed, because the dialog is gone afterwards. The
        // vector is held by pointer and must outlive the NewImageDialog call that runs this turn.
        return [this, seen](HWND dialog) {
            seen->push_back(ReadNewImageDialog(dialog));
            script_.Press(dialog, IDCANCEL);
        };
    }
};

TEST_F(NewImageDialogTest, OpensWithTheDefaultsInTheProgramsUnits)
{
    std::vector<NewImageShown> seen;
    script_.Add(NoteAndCancel(&seen));
    EXPECT_EQ(app_->NewImageDialog(nullptr), 0);
    ASSERT_EQ(seen.size(), 1u);
    // The default of 640 x 480 pixels at 72 per inch: 640 / 72 = 8.889 shows as 8.89 and 480 / 72
    // = 6.667 as 6.67.
    const NewImageShown expected{"8.89", "6.67", "72.0", UnitName(kUnitInches), UnitName(kUnitInches),
                                 UnitName(kUnitPixelsPerInch), kNewImageRgbButton, kInchesEntry};
    EXPECT_EQ(seen[0], expected);

    // In pixels the sizes are whole numbers.
    app_->SetUnits(kUnitPixels);
    script_.Add(NoteAndCancel(&seen));
    EXPECT_EQ(app_->NewImageDialog(nullptr), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].width, "640");
    EXPECT_EQ(seen[1].height, "480");
    EXPECT_EQ(seen[1].widthUnit, UnitName(kUnitPixels));
    EXPECT_EQ(seen[1].units, kPixelsEntry);
}

TEST_F(NewImageDialogTest, OtherUnitsRelabelAndConvertTheFields)
{
    std::vector<NewImageShown> seen;
    // All three readings come from one dialog, so each conversion starts from what the previous
    // steps left behind.
    script_.Add([&](HWND dialog) {
        PickUnits(dialog, kPixelsEntry);
        seen.push_back(ReadNewImageDialog(dialog));
        PickUnits(dialog, kCentimetresEntry);
        seen.push_back(ReadNewImageDialog(dialog));
        // A new resolution gives the same pixels other lengths.
        PickUnits(dialog, kInchesEntry);
        // Setting the text is enough to make the dialog recompute the lengths: 640 / 144 = 4.44
        // and 480 / 144 = 3.33 inches.
        SetDlgItemText(dialog, kNewImageResolutionItem, "144");
        seen.push_back(ReadNewImageDialog(dialog));
        script_.Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(app_->NewImageDialog(nullptr), 0);
    ASSERT_EQ(seen.size(), 3u);
    // The resolution is copied from the reading itself, so this comparison covers every field but
    // that one.
    const NewImageShown pixels{"640", "480", seen[0].resolution, UnitName(kUnitPixels), UnitName(kUnitPixels),
                               UnitName(GetResolutionUnitFor(kUnitPixels)), kNewImageRgbButton, kPixelsEntry};
    EXPECT_EQ(seen[0], pixels);
    // The resolution is converted along with the sizes: 640 / 72 * 2.54 = 22.58, 480 / 72 * 2.54 =
    // 16.93 and 72 / 2.54 = 28.35, each shown with one decimal.
    const NewImageShown centimetres{"22.6", "16.9", "28.3", UnitName(kUnitCentimetres), UnitName(kUnitCentimetres),
                                    UnitName(kUnitPixelsPerCentimetre), kNewImageRgbButton, kCentimetresEntry};
    EXPECT_EQ(seen[1], centimetres);
    EXPECT_EQ(seen[2].width, "4.44");
    EXPECT_EQ(seen[2].height, "3.33");
    // Cancelled: nothing was kept.
    EXPECT_EQ(GetNewImageValues().units, 0);
    // The 144 typed above is dropped with the rest, and the default remains.
    EXPECT_EQ(GetNewImageValues().resolution, 72);
}

// The sizes are kept in pixels: a length typed before the resolution
// changes keeps its pixels and shows their new length; a length typed after
// it is read at the new resolution. What the fields show is what OK makes.
TEST_F(NewImageDialogTest, TypedLengthsAndANewResolutionMakeWhatTheFieldsShow)
{
    struct Case {
        // Whether the sizes are typed before the resolution or after it.
        bool sizesFirst;
        const char* resolution;
        const char* width;
        const char* height;
        std::string shownWidth, shownHeight;
        int32_t pixelWidth, pixelHeight, dpi;
    };
    // In the first case 1 inch is read at the starting 72 and becomes 72 pixels, which at 50 per
    // inch show as 72 / 50 = 1.44. In the second the resolution is already 50, so 1 inch is 50
    // pixels and the text stays as typed. At 300, half an inch is likewise 36 pixels (0.12) when
    // typed first and 150 when typed last.
    for (const Case& c : {Case{true, "50", "1", "2", "1.44", "2.88", 72, 144, 50},
                          Case{false, "50", "1", "2", "1", "2", 50, 100, 50},
                          Case{true, "300", "0.5", "1", "0.12", "0.24", 36, 72, 300},
                          Case{false, "300", "0.5", "1", "0.5", "1", 150, 300, 300}}) {
        // OK keeps the resolution too, so without this reset the second case would start at 50
        // instead of 72.
        ResetNewImageValues();
        std::vector<NewImageShown> seen;
        script_.Add([&](HWND dialog) {
            PickUnits(dialog, kInchesEntry);
            if (!c.sizesFirst)
                SetDlgItemText(dialog, kNewImageResolutionItem, c.resolution);
            SetDlgItemText(dialog, kNewImageWidthItem, c.width);
            SetDlgItemText(dialog, kNewImageHeightItem, c.height);
            if (c.sizesFirst)
                SetDlgItemText(dialog, kNewImageResolutionItem, c.resolution);
            seen.push_back(ReadNewImageDialog(dialog));
            script_.Press(dialog, IDOK);
        });
        // With no record to fill, OK still checks and keeps the values and returns 1.
        EXPECT_EQ(app_->NewImageDialog(nullptr), 1) << c.width << " at " << c.resolution;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].width, c.shownWidth) << c.sizesFirst << " " << c.resolution;
        EXPECT_EQ(seen[0].height, c.shownHeight) << c.sizesFirst << " " << c.resolution;
        const NewImageValues& kept = GetNewImageValues();
        EXPECT_EQ(kept.width, c.pixelWidth) << c.sizesFirst << " " << c.resolution;
        EXPECT_EQ(kept.height, c.pixelHeight) << c.sizesFirst << " " << c.resolution;
        EXPECT_EQ(kept.resolution, c.dpi);
        EXPECT_TRUE(script_.Boxes().empty());
    }
}

TEST_F(NewImageDialogTest, SizesOutsideTheRangeAreRefusedWithTheRangeMessage)
{
    // The message takes three arguments: the refused value, then the lowest and the highest size
    // allowed.
    const std::string format = LoadMessageText(kRangeMessageString);
    // One below and one above the allowed 32 to 12287. A refused OK leaves the dialog up, so the
    // three turns of this test all answer the same NewImageDialog call; the message boxes between
    // them use up no turn.
    for (const char* width : {"31", "12288"}) {
        script_.Add([this, width](HWND dialog) {
            PickUnits(dialog, kPixelsEntry);
            SetDlgItemText(dialog, kNewImageWidthItem, width);
            script_.Press(dialog, IDOK);
        });
    }
    script_.Add([this](HWND dialog) {
        // Both ends of the range are accepted. The units are still pixels from the turns before,
        // so they aren't picked again.
        SetDlgItemText(dialog, kNewImageWidthItem, "12287");
        SetDlgItemText(dialog, kNewImageHeightItem, "32");
        script_.Press(dialog, IDOK);
    });
    EXPECT_EQ(app_->NewImageDialog(nullptr), 1);
    ASSERT_EQ(script_.Boxes().size(), 2u);
    EXPECT_EQ(script_.Boxes()[0], FormatMessageText(format.c_str(), {"31", "32", "12287"}));
    EXPECT_EQ(script_.Boxes()[1], FormatMessageText(format.c_str(), {"12288", "32", "12287"}));
    EXPECT_EQ(GetNewImageValues().width, 12287);
    EXPECT_EQ(GetNewImageValues().height, 32);
    EXPECT_EQ(GetNewImageValues().units, kUnitPixels);
    // The program's own units stay as they were.
    EXPECT_EQ(app_->GetUnits(), kUnitInches);
}

TEST_F(NewImageDialogTest, OkMakesTheRecordAndKeepsTheValuesForTheNextImage)
{
    // The plane's pixels come from the engine's tiled memory, so it must be running before OK is
    // pressed and until FreeImage has run.
    ScopedEngineMemory engine(temp_.Path("spill"), 64);
    ASSERT_TRUE(engine.Started());
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    ASSERT_NE(image, nullptr);
    script_.Add([this](HWND dialog) {
        PickUnits(dialog, kPixelsEntry);
        SetDlgItemText(dialog, kNewImageWidthItem, "100");
        SetDlgItemText(dialog, kNewImageHeightItem, "100");
        SetDlgItemText(dialog, kNewImageResolutionItem, "72");
        // The mode must be chosen before OK, which makes the record from the button checked at
        // that moment.
        script_.Press(dialog, kNewImageGreyButton);
        script_.Press(dialog, IDOK);
    });
    EXPECT_EQ(app_->NewImageDialog(image), 1);
    EXPECT_EQ(image->type, kImageTypeGrey);
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(image->width, 100);
    EXPECT_EQ(image->height, 100);
    EXPECT_EQ(image->xResolution, 72);
    EXPECT_EQ(image->yResolution, 72);
    // There are 1440 twips to the inch, so 100 pixels at 72 per inch are 100 / 72 * 1440 = 2000.
    EXPECT_EQ(image->widthTwips, 2000);
    EXPECT_EQ(image->heightTwips, 2000);
    const ImagePlaneDescriptor& plane = image->planes[0];
    // Grey takes one byte a pixel, and the row is not padded.
    EXPECT_EQ(plane.rowBytes, 100);
    EXPECT_EQ(plane.width, 100);
    EXPECT_EQ(plane.height, 100);
    EXPECT_EQ(plane.depth, 8);
    EXPECT_EQ(plane.widthTwips, 2000);
    // Positive once the plane has pixels; a record that never got them holds 0.
    EXPECT_GT(plane.tmmImage, 0);
    EXPECT_TRUE(script_.Boxes().empty());
    FreeImage(image);

    // The next dialog starts from these values.
    std::vector<NewImageShown> seen;
    script_.Add(NoteAndCancel(&seen));
    // The program's units differ from the kept ones on purpose: once a dialog has been accepted,
    // its own units win, and the field shows 100 pixels rather than a length in centimetres.
    app_->SetUnits(kUnitCentimetres);
    EXPECT_EQ(app_->NewImageDialog(nullptr), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].width, "100");
    EXPECT_EQ(seen[0].mode, kNewImageGreyButton);
    EXPECT_EQ(seen[0].units, kPixelsEntry);
}

TEST_F(NewImageDialogTest, EachColourModeGivesItsTypeDepthAndRowLength)
{
    ScopedEngineMemory engine(temp_.Path("spill"), 64);
    ASSERT_TRUE(engine.Started());
    struct Case {
        int16_t mode;
        int16_t type;
        int16_t depth;
        int32_t rowBytes;
    };
    // Row lengths for a width of 100: RGB takes 100 * 3 = 300 bytes, grey 100, and a bitmap 100 /
    // 8 = 12.5, rounded up to 13 whole bytes with no further padding.
    for (const Case& c : {Case{kNewImageRgbButton, kImageTypeRgb, 24, 300}, Case{kNewImageGreyButton, kImageTypeGrey, 8, 100},
                          Case{kNewImageBitmapButton, kImageTypeBitmap, 1, 13}}) {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        ASSERT_NE(image, nullptr);
        NewImageValues values;
        values.colourMode = c.mode;
        values.width = 100;
        values.height = 50;
        values.resolution = 300;
        // Called without the dialog; width and height are given in pixels, and the units of the
        // values are left at their default.
        EXPECT_EQ(FillNewImageRecord(image, values), 1);
        EXPECT_EQ(image->type, c.type) << c.mode;
        EXPECT_EQ(image->depth, c.depth) << c.mode;
        EXPECT_EQ(image->planes[0].rowBytes, c.rowBytes) << c.mode;
        // At 300 per inch, 100 / 300 * 1440 = 480 twips, and 50 / 300 * 1440 = 240.
        EXPECT_EQ(image->widthTwips, 480);
        EXPECT_EQ(image->heightTwips, 240);
        FreeImage(image);
    }
}

TEST_F(NewImageDialogTest, CancelStoresNothing)
{
    // Allocating the descriptor needs no tiled memory; only the pixels do, and Cancel never gets
    // that far.
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    ASSERT_NE(image, nullptr);
    script_.Add([this](HWND dialog) {
        PickUnits(dialog, kPixelsEntry);
        SetDlgItemText(dialog, kNewImageWidthItem, "100");
        script_.Press(dialog, kNewImageBitmapButton);
        script_.Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(app_->NewImageDialog(image), 0);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->planes[0].tmmImage, 0);
    const NewImageValues& kept = GetNewImageValues();
    EXPECT_EQ(kept.width, 640);
    EXPECT_EQ(kept.colourMode, kNewImageRgbButton);
    // 0 means no dialog has been accepted since the reset, so the next one opens in the program's
    // units.
    EXPECT_EQ(kept.units, 0);
    // The record has no pixels, so only the descriptor is freed, where a filled one goes through
    // FreeImage.
    FreeImageDescriptor(image);
}

TEST_F(NewImageDialogTest, ARecordWithoutMemoryIsReportedAndRefused)
{
    // The tiled memory is not running: the plane gets no pixels.
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    ASSERT_NE(image, nullptr);
    script_.Add([this](HWND dialog) { script_.Press(dialog, IDOK); });
    // A failure after OK returns 0, just as Cancel does, so the caller can't tell them apart by
    // the result.
    EXPECT_EQ(app_->NewImageDialog(image), 0);
    // Fatal on purpose: back() on an empty list is undefined. Only the last box is compared, so
    // others may come before it.
    ASSERT_FALSE(script_.Boxes().empty());
    EXPECT_EQ(script_.Boxes().back(), LoadMessageText(kNoMemoryString));
    // The values were accepted all the same.
    EXPECT_EQ(GetNewImageValues().units, kUnitInches);
    FreeImageDescriptor(image);
}

} // namespace
